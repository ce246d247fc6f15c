// The screen on each kind of terminal a SysOp uses: what the program sends
// (read back byte for byte from the pane) under each TERM and locale, with
// tmux told its terminal takes UTF-8 and without.
#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace {

struct KindCase {
  const char* name;
  std::vector<std::string> environment;
  bool utf8;                       // tmux -u
  std::vector<std::string> sent;   // byte strings that must be in the output
  std::vector<std::string> never;  // byte strings that must not
  bool asciiOnly;                  // no byte above 127 at all
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

struct TerminalKindsInTerminal : ProgramInTerminal, testing::WithParamInterface<KindCase> {};

// A whole prompt-file run: the banner before the first clear, the status
// screen with its frames and blocks, the farewell.
TEST_P(TerminalKindsInTerminal, SendsTheScreensInTheTerminalsOwnCharactersAndColours) {
  const KindCase& c = GetParam();
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 40, 5);
  const std::string expected = ExpectedRewrite(ReadFileBytes("WCTEXT.DAT"), "@0E@", "@07@");
  TerminalSetup terminal;
  terminal.environment = c.environment;
  terminal.utf8 = c.utf8;
  terminal.recordOutput = true;
  StartProgramIn(terminal, {"WCTEXT.DAT", "@0E@", "@07@"});
  ASSERT_EQ(ExitCodeOrFail(), 0);
  const std::string output = RecordedOutput(session);
  for (const std::string& bytes : c.sent) {
    EXPECT_NE(output.find(bytes), std::string::npos)
        << "never sent: " << testing::PrintToString(bytes) << "\n"
        << testing::PrintToString(output.substr(0, 600));
  }
  for (const std::string& bytes : c.never) {
    EXPECT_EQ(output.find(bytes), std::string::npos)
        << "sent: " << testing::PrintToString(bytes) << "\n"
        << testing::PrintToString(output.substr(0, 600));
  }
  if (c.asciiOnly) {
    for (char ch : output) {
      ASSERT_LT(static_cast<unsigned char>(ch), 128u)
          << testing::PrintToString(output.substr(0, 600));
    }
  }
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), expected);
}

const std::string kBoxUtf8 = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90";  // ╔══
const std::string kBoxCp437 = "\xC9\xCD\xCD";
const std::string kWhiteOnBlue16 = "\x1b[0;97;44m";
const std::string kWhiteOnBlue8 = "\x1b[0;1;37;44m";
// The banner, ordinary text, in the terminal's own colours.
const std::string kBanner = "\x1b[0;39;49mTARV PRO Version 2.10";
const std::string kKeypadOn = "\x1b[?1h\x1b=";
const std::string kKeypadOff = "\x1b[?1l\x1b>";
const std::string kProbe = "\x1b[6n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminalKindsInTerminal,
    testing::Values(KindCase{"Utf8Xterm",
                             {"TERM=xterm-256color", "LC_ALL=en_US.UTF-8"},
                             true,
                             {kBoxUtf8, kWhiteOnBlue16, kBanner, kKeypadOn, kKeypadOff},
                             {kProbe, ";40mTARV", ";37;49mTARV"},
                             false},
                    // No codeset named: the terminal is asked, and tmux takes UTF-8
                    // whether its own terminal does or not.
                    KindCase{"LocaleCAskedAndUtf8",
                             {"TERM=screen", "LC_ALL=C"},
                             false,
                             {kProbe, kBoxUtf8, kWhiteOnBlue8, kBanner},
                             {kWhiteOnBlue16},
                             false},
                    KindCase{"NoLocaleAskedAndUtf8",
                             {"TERM=tmux-256color"},
                             true,
                             {kProbe, kBoxUtf8, kWhiteOnBlue16},
                             {},
                             false},
                    // Latin-1: the frames in the line-drawing set (SO ... SI) once it is
                    // enabled, the blocks too.
                    KindCase{"Latin1LineDrawing",
                             {"TERM=screen", "LC_ALL=en_US.ISO-8859-1"},
                             false,
                             {"\x1b(B\x1b)0", "\x0elqqqq", "qk\x0f", "x\x0f         File:\x0ex",
                              "0000", kWhiteOnBlue8},
                             {kProbe},
                             true},
                    // No line-drawing set and no colours: plain ASCII frames.
                    KindCase{"Latin1AsciiMonochrome",
                             {"TERM=sun", "LC_ALL=fr_FR.ISO-8859-1"},
                             true,
                             {"+-----", "|         File:|", "####", "Status: Completed!"},
                             {"\x1b[0;", "\x0e"},
                             true},
                    // Code page 437 terminals get the code page itself. Both wrap as
                    // soon as the last column is written: ansi gets the bottom-right
                    // cell inserted (ich), pcansi, which cannot insert, gets it erased.
                    KindCase{"Cp437ByName",
                             {"TERM=ansi", "LC_ALL=en_US.UTF-8"},
                             true,
                             {kBoxCp437, "File:\xB3", "\xDB\xDB\xDB", kWhiteOnBlue8, "\x1b[1@"},
                             {"\xE2\x95", kProbe},
                             false},
                    KindCase{"Cp437Pcansi",
                             {"TERM=pcansi", "LC_ALL=en_US.UTF-8"},
                             true,
                             {kBoxCp437, kWhiteOnBlue8, "\x1b[K"},
                             {"\x1b[1@", kProbe},
                             false},
                    KindCase{"Cp437ByLocale",
                             {"TERM=xterm-256color", "LC_ALL=en_US.IBM437"},
                             true,
                             {kBoxCp437, kWhiteOnBlue16},
                             {"\xE2\x95"},
                             false},
                    // No terminfo entry (SyncTERM's is not in ncurses): colours as xterm.
                    KindCase{"MissingEntryAsXterm",
                             {"TERM=syncterm", "LC_ALL=C"},
                             true,
                             {kBoxCp437, kWhiteOnBlue16, kKeypadOn},
                             {"\xE2\x95"},
                             false},
                    KindCase{"Monochrome",
                             {"TERM=xterm-mono", "LC_ALL=en_US.UTF-8"},
                             true,
                             {kBoxUtf8},
                             {"\x1b[0;"},
                             false},
                    // No cursor addressing: the screens as plain text, no escapes.
                    KindCase{"DumbAscii",
                             {"TERM=dumb", "LC_ALL=C"},
                             true,
                             {"\nTARV PRO Version 2.10", "+-----", "|         File:|", "####",
                              "Status: Completed!", "\nThank you for using TARV PRO!"},
                             {"\x1b"},
                             true},
                    KindCase{"DumbUtf8",
                             {"TERM=dumb", "LC_ALL=en_US.UTF-8"},
                             true,
                             {kBoxUtf8, "Status: Completed!"},
                             {"\x1b"},
                             false}),
    [](const testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

}  // namespace
