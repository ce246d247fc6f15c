/*
 * Prepares input files for the end-to-end tests, runs the program on them and works out what it
 * should leave behind. A run goes either headless through RunProcess or into a tmux session, whose
 * handle and start time ProgramInTerminal keeps for later waits and captures, so a start method
 * must come before those. The expected prompt file is computed from the original bytes, which a
 * test therefore has to read before the program rewrites them.
 */
#include "e2e/e2e_fixture.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "texts/house_texts.h"
#include "tools/prompt_file_generator.h"

// A record is one length byte followed by 160 bytes of text, used or not.
static constexpr std::size_t kRecordSize = 161;
static constexpr std::size_t kTextCapacity = 160;

std::string ConfigFileImage(const std::string& bbsName, const std::string& sysOpName,
                            const std::string& reservedText, std::int32_t reservedValue) {
  return ConfigFileBytes(bbsName, sysOpName, reservedText, reservedValue);
}

void WriteConfigFile(const std::string& bbsName, const std::string& sysOpName) {
  // The relative name puts the file in the test process's current directory.
  WriteFileBytes("TARV.CFG", ConfigFileImage(bbsName, sysOpName));
}

void MakePromptFile(const std::string& name, int records, int seed) {
  const ProcessResult made =
      RunProcess({kGeneratorPath, name, std::to_string(records), std::to_string(seed)});
  // A failed ASSERT leaves only this helper; the calling test runs on unless it checks for the
  // failure itself.
  ASSERT_EQ(made.exitCode, 0) << "make_prompt_file " << name << " failed";
}

// One record's text, scanned as the program's replacement does it.
static void ReplaceInText(char* text, std::size_t length, const std::string& from,
                          const std::string& to) {
  const std::size_t m = from.size();
  if (m == 0) return;
  std::size_t matched = 0;  // characters of `from` matched so far
  for (std::size_t i = 0; i < length; ++i) {
    for (;;) {
      char compared = text[i];
      // Only the text is folded to upper case, so a lower-case letter in `from` never matches:
      // "@0e@" in the text matches "@0E@", not the reverse.
      if (compared >= 'a' && compared <= 'z') compared = static_cast<char>(compared - 'a' + 'A');
      if (compared == from[matched]) {
        if (++matched == m) {
          // Overwrites the m characters ending at i, so `to` must hold at least m; ExpectedRewrite
          // ensures equal lengths.
          for (std::size_t k = 0; k < m; ++k) text[i + 1 - m + k] = to[k];
          // Starting afresh after i means a closing character cannot also open the next match:
          // "@0E@0E@" has only its first four characters replaced.
          matched = 0;
        }
        break;
      }
      // A mismatched character is tried again as a first character only when exactly one had
      // matched. So "@@0E@" is found from its second @, but in "@0@0E@" the mismatch comes after
      // two matches, the middle @ is dropped and nothing is replaced. An ordinary substring search
      // would give a different result here.
      const bool retry = matched == 1;
      matched = 0;
      if (!retry) break;
    }
  }
}

std::string ExpectedRewrite(const std::string& fileBytes, const std::string& symbol1,
                            const std::string& symbol2) {
  if (symbol1.size() != symbol2.size()) throw std::invalid_argument("symbols of unequal length");
  std::string result = fileBytes;
  // Stops at the last whole record; a shorter tail is returned unchanged.
  for (std::size_t start = 0; start + kRecordSize <= result.size(); start += kRecordSize) {
    std::size_t length = static_cast<unsigned char>(result[start]);
    // A length byte above 160 is cut to 160 in the result too, so 200 becomes 160 even where no
    // symbol occurs. Text beyond the length is not scanned.
    if (length > kTextCapacity) {
      length = kTextCapacity;
      result[start] = static_cast<char>(kTextCapacity);
    }
    ReplaceInText(&result[start + 1], length, symbol1, symbol2);
  }
  return result;
}

ProcessResult RunProgramHeadless(const std::string& dir, const std::vector<std::string>& args,
                                 const std::string& keysFile) {
  std::vector<std::string> argv = {kProgramPath};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.workDir = dir;
  options.newSession = true;  // no controlling terminal: the headless console
  options.standardInput = keysFile;
  options.timeoutMs = 60000;
  return RunProcess(argv, options);
}

std::string LogText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string BannerLine() { return std::string("TARV PRO Version 2.10 ") + kBannerNotice; }

void ProgramInTerminal::StartProgram(const std::vector<std::string>& args, int rows,
                                     const std::string& mark) {
  TerminalSetup terminal;
  terminal.rows = rows;
  terminal.markAfterExit = mark;
  StartProgramIn(terminal, args);
}

void ProgramInTerminal::StartProgramIn(const TerminalSetup& terminal,
                                       const std::vector<std::string>& args) {
  TmuxLaunch launch;
  // The launcher's words, if there are any, go before the program, which then becomes their
  // argument.
  launch.command = launcher;
  launch.command.push_back(program);
  launch.command.insert(launch.command.end(), args.begin(), args.end());
  launch.workDir = dir.path();
  launch.columns = terminal.columns;
  launch.rows = terminal.rows;
  launch.environment = terminal.environment;
  launch.utf8 = terminal.utf8;
  launch.recordOutput = terminal.recordOutput;
  launch.markAfterExit = terminal.markAfterExit;
  // Taken before the session starts, so ElapsedMs includes tmux's own start-up.
  startedMs = MonotonicMs();
  StartTmuxSession(session, launch);
}

CapturedScreen ProgramInTerminal::ScreenWith(const std::string& text) {
  CapturedScreen screen;
  const bool found = WaitForText(session, text, &screen);
  // A missing text is a non-fatal failure: the test goes on with the last screen captured.
  EXPECT_TRUE(found) << "never shown: \"" << text << "\"\n" << ScreenPicture(screen);
  return screen;
}

int ProgramInTerminal::ExitCodeOrFail() {
  const std::optional<int> code = WaitForExit(session);
  if (!code) {
    ADD_FAILURE() << "the program did not end\n" << ScreenPicture(CaptureScreen(session));
    return -1;
  }
  return *code;
}

long long ProgramInTerminal::ElapsedMs() const { return MonotonicMs() - startedMs; }

CapturedScreen CaptureWithHistory(TmuxSession& session) {
  ProcessOptions options;
  options.unsetVariables = {"TMUX", "TMUX_PANE"};
  const ProcessResult captured =
      RunProcess({"tmux", "-u", "-f", "/dev/null", "-L", session.socket, "capture-pane", "-p", "-e",
                  "-N", "-S", "-", "-t", "e2e"},
                 options);
  if (captured.exitCode != 0) throw std::runtime_error("tmux capture-pane -S - failed");
  const std::string& text = captured.standardOutput;
  // With the history included the row count varies, so it is taken from the newlines in the
  // capture.
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return ParseCapture(text, session.columns, lines);
}

bool ModeIsOn(const std::string& sttyOutput, const std::string& mode) {
  std::string cleaned = sttyOutput;
  std::replace(cleaned.begin(), cleaned.end(), ';', ' ');
  std::istringstream words(cleaned);
  std::string word;
  while (words >> word) {
    // Whole words are compared, so "-echo", a mode switched off, does not count as "echo".
    if (word == mode) return true;
  }
  return false;
}

// Reads the meaningful parts of the configuration file's 83-byte layout.
ConfigFields ReadConfigFields(const std::string& bytes) {
  ConfigFields fields;
  fields.size = bytes.size();
  // A short file yields only its size, the other fields keeping their defaults, so no offset below
  // reads past the end.
  if (bytes.size() < 83) return fields;
  auto text = [&](std::size_t offset, std::size_t capacity) {
    // Capping the length byte keeps a damaged one from pulling in the next field's bytes.
    const std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), capacity);
    return bytes.substr(offset + 1, length);
  };
  fields.bbsName = text(0, 32);
  fields.sysOpName = text(33, 32);
  fields.reservedText = text(66, 12);
  std::uint32_t value = 0;
  // Least significant byte first in the file: the loop goes from offset 82 down to 79, so 07 00 00
  // 00 gives 7.
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[79 + static_cast<std::size_t>(i)]);
  fields.reservedValue = static_cast<std::int32_t>(value);
  return fields;
}

bool operator==(const ConfigFields& a, const ConfigFields& b) {
  return a.size == b.size && a.bbsName == b.bbsName && a.sysOpName == b.sysOpName &&
         a.reservedText == b.reservedText && a.reservedValue == b.reservedValue;
}

void PrintTo(const ConfigFields& f, std::ostream* out) {
  // Printed as escaped strings: names may hold a NUL or code page bytes.
  *out << "{" << f.size << " bytes, " << testing::PrintToString(f.bbsName) << ", "
       << testing::PrintToString(f.sysOpName) << ", " << testing::PrintToString(f.reservedText)
       << ", " << f.reservedValue << "}";
}
