// Arguments typed in UTF-8 on today's terminals, as the prompt files hold
// them: accented letters and box characters become their code page 437
// bytes, a character outside the code page keeps the argument as typed, and
// a code page 437 terminal's arguments are never converted.
#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace {

// One 161-byte prompt record holding text.
std::string Record(const std::string& text) {
  std::string record(161, '\0');
  record[0] = static_cast<char>(text.size());
  record.replace(1, text.size(), text);
  return record;
}

struct ArgumentCase {
  const char* name;
  std::string term;
  std::string symbol1;  // as typed (UTF-8)
  std::string symbol2;
  std::string before;  // a record's text in the prompt file
  std::string after;
  std::string logged;  // the symbols as the log line quotes them
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

struct Utf8ArgumentsInTerminal : ProgramInTerminal, testing::WithParamInterface<ArgumentCase> {};

TEST_P(Utf8ArgumentsInTerminal, MatchAndWriteTheCodePageBytesAndLogThem) {
  const ArgumentCase& c = GetParam();
  WriteConfigFile();
  const std::string untouched = Record("@0E@Plain text stays");
  WriteFileBytes("WCTEXT.DAT", Record(c.before) + untouched);
  TerminalSetup terminal;
  terminal.environment = {"TERM=" + c.term, "LC_ALL=en_US.UTF-8"};
  StartProgramIn(terminal, {"WCTEXT.DAT", c.symbol1, c.symbol2});
  ScreenWith("Completed!");
  ASSERT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), Record(c.after) + untouched);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(67, '-'), "! Processing Prompt File: WCTEXT.DAT",
                     "^ Prompt file edited according to commands: " + c.logged,
                     "% Prompt file successfully closed and saved."}));
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, Utf8ArgumentsInTerminal,
    testing::Values(
        // é is 82h in the code page; matched as such, never as C3 A9.
        ArgumentCase{"AccentedSymbol1", "xterm-256color", "\xC3\xA9", "e",
                     "caf\x82 and caf\xC3\xA9", "cafe and caf\xC3\xA9", "\x82, e"},
        ArgumentCase{"AccentedSymbol2", "xterm-256color", "#", "\xC3\xA9", "A#B#",
                     "A\x82"
                     "B\x82",
                     "#, \x82"},
        // Box characters: ╔═ is C9 CD; ─│ is C4 B3.
        ArgumentCase{"BoxCharacters", "xterm-256color", "\xE2\x95\x94\xE2\x95\x90",
                     "\xE2\x94\x80\xE2\x94\x82", "[\xC9\xCD]", "[\xC4\xB3]", "\xC9\xCD, \xC4\xB3"},
        // The euro sign is not in the code page: both symbols stay as typed,
        // and the three bytes of symbol 1 match three bytes of the file.
        ArgumentCase{"OutsideTheCodePage", "xterm-256color", "5\xE2\x82\xAC",
                     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "price 5\xE2\x82\xAC",
                     "price \x82\x82\x82\x82", "5\xE2\x82\xAC, \x82\x82\x82\x82"},
        // A code page 437 terminal: the bytes as they come, C3 A9 being two
        // of its characters (├ and ⌐).
        ArgumentCase{"Cp437TerminalTakesThemAsTyped", "ansi", "\xC3\xA9", "ab",
                     "caf\x82 and caf\xC3\xA9", "caf\x82 and cafab", "\xC3\xA9, ab"}),
    [](const testing::TestParamInfo<ArgumentCase>& param) {
      return std::string(param.param.name);
    });

// The name in the missing-file report shows as typed, through the code page
// and back.
TEST_F(ProgramInTerminal, MissingFileReportShowsAnAccentedNameAsTyped) {
  WriteConfigFile();
  StartProgram({"CAF\xC3\x89.DAT", "a", "b"});
  const CapturedScreen screen = ScreenWith("named from the command line:");
  EXPECT_TRUE(ScreenContains(screen, "named from the command line: CAF\xC3\x89.DAT"))
      << ScreenPicture(screen);
  EXPECT_EQ(ExitCodeOrFail(), 0);
}

}  // namespace
