// Prompt-file runs of the Wctext module in a real terminal, a prompt file
// typed in lower case, an empty prompt file, and a file so long that the
// progress mark runs off the File bar, wraps and scrolls the screen.
#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"
#include "texts/house_texts.h"

static std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

static const std::string kLeave = "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz";

// The whole status display as it stands after "Completed!": every row's
// characters and colours. markColumn 0: the mark was never drawn.
static void ExpectStatusDisplay(const CapturedScreen& screen, const std::string& moduleName,
                                int barWidth, int markColumn) {
  SCOPED_TRACE(ScreenPicture(screen));
  const std::string inside(77, ' ');
  const std::string bar = Repeat("─", barWidth);
  const std::string rest(static_cast<std::size_t>(61 - barWidth), ' ');
  std::vector<std::string> rows = {
      "╔" + Repeat("═", 77) + "╗",
      "║" + inside + "║",
      "║" + std::string(15, ' ') + "TARV PRO! Version 2.10 Rezudad Izizav Ozadadaz" +
          std::string(16, ' ') + "║",
      "║" + std::string(27, ' ') + moduleName + " Module Loaded" +
          std::string(77 - 27 - moduleName.size() - 14, ' ') + "║",
      "╠" + Repeat("═", 77) + "╣",
      "║" + inside + "║",
      "║" + inside + "║",
      "║" + std::string(14, ' ') + "┌" + bar + "┐" + rest + "║",
      "",  // the File bar, below
      "║" + std::string(14, ' ') + "└" + bar + "┘" + rest + "║",
      "║       Status: Completed!" + std::string(52, ' ') + "║",
  };
  for (int row = 12; row <= 19; ++row) rows.push_back("║" + inside + "║");
  rows[18] = "║" + std::string(28, ' ') + "Detected 80486 Cpu." + std::string(30, ' ') + "║";
  rows.push_back("╠" + Repeat("═", 77) + "╣");
  for (int row = 21; row <= 23; ++row) rows.push_back("║" + inside + "║");
  rows.push_back("╚" + Repeat("═", 77) + "╝");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (!rows[i].empty()) {
      EXPECT_EQ(CapturedText(screen, row, 1, 79), rows[i]) << "row " << row;
    }
    if (row != 9) {
      EXPECT_EQ(ColorRuns(screen, row, 1, 79), "15/1*79") << "row " << row;
    }
  }
  EXPECT_EQ(CapturedText(screen, 19, 30, 48), "Detected 80486 Cpu.");
  EXPECT_EQ(CapturedRowTrimmed(screen, 25), "");

  const int barEnd = 16 + barWidth;
  EXPECT_EQ(CapturedText(screen, 9, 1, 16), "║         File:│");
  EXPECT_EQ(CapturedText(screen, 9, barEnd + 1, 79), "│" + rest + "║");
  if (markColumn == 0) {
    EXPECT_EQ(CapturedText(screen, 9, 17, barEnd), Repeat("█", barWidth));
    EXPECT_EQ(ColorRuns(screen, 9, 1, 79), "15/1*79");
    return;
  }
  // The cells the mark has left are blanked in dark grey on black; the mark
  // stands in the same colours; the rest of the bar is untouched.
  EXPECT_EQ(CapturedText(screen, 9, 17, barEnd),
            std::string(static_cast<std::size_t>(markColumn - 17), ' ') +
                Repeat("█", barEnd - markColumn + 1));
  EXPECT_EQ(ColorRuns(screen, 9, 1, 79), "15/1*16, 8/0*" + std::to_string(markColumn - 16) +
                                             ", 15/1*" + std::to_string(79 - markColumn));
}

// The farewell on a cleared screen, in light grey.
static void ExpectFarewell(const CapturedScreen& farewell) {
  SCOPED_TRACE(ScreenPicture(farewell));
  EXPECT_EQ(CapturedRowTrimmed(farewell, 1), kLeave);
  EXPECT_EQ(CapturedRowTrimmed(farewell, 2), kSupportLine);
  for (int row = 3; row <= 25; ++row)
    EXPECT_EQ(CapturedRowTrimmed(farewell, row), "") << "row " << row;
  EXPECT_EQ(ColorRuns(farewell, 1, 1, static_cast<int>(kLeave.size())),
            "7/0*" + std::to_string(kLeave.size()));
}

// Compares record by record, so a failure names the first record that differs.
static void ExpectSameRecords(const std::string& actual, const std::string& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t at = 0; at < actual.size(); at += 161) {
    ASSERT_EQ(actual.substr(at, 161), expected.substr(at, 161)) << "record " << at / 161 + 1;
  }
}

static std::vector<std::string> RunLog(int hyphens, const std::string& typedName) {
  return {std::string(static_cast<std::size_t>(hyphens), '-'),
          "! Processing Prompt File: " + typedName,
          "^ Prompt file edited according to commands: @0E@, @07@",
          "% Prompt file successfully closed and saved."};
}

struct WctextCase {
  int records;
  int markColumn;
};

struct WctextRunInTerminal : ProgramInTerminal, testing::WithParamInterface<WctextCase> {};

// Wctext moves the mark only in the last state of its cycle of 14: it stays
// on column 17 for records 1 to 13 and moves one column with every 14th.
TEST_P(WctextRunInTerminal, ShowsTheWholeDisplayWithTheMarkThenTheFarewellAndLogsTheRun) {
  const WctextCase& c = GetParam();
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", c.records, 21);
  const std::string expected = ExpectedRewrite(ReadFileBytes("WCTEXT.DAT"), "@0E@", "@07@");
  StartProgram({"WCTEXT.DAT", "@0E@", "@07@"});

  ExpectStatusDisplay(ScreenWith("Completed!"), "Wctext", 52, c.markColumn);
  ExpectFarewell(ScreenWith(kSupportLine));
  EXPECT_EQ(ExitCodeOrFail(), 0);
  ExpectSameRecords(ReadFileBytes("WCTEXT.DAT"), expected);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(RunLog(67, "WCTEXT.DAT")));
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCTEXT.DAT"}));
}

INSTANTIATE_TEST_SUITE_P(Cadence, WctextRunInTerminal,
                         testing::Values(WctextCase{13, 17}, WctextCase{14, 18},
                                         WctextCase{30, 19}),
                         [](const testing::TestParamInfo<WctextCase>& param) {
                           return std::to_string(param.param.records) + "Records";
                         });

using PromptRunInTerminal = ProgramInTerminal;

// The name is matched in capitals but used as typed: in the log and for the
// rewritten file. WCTEXTR.DAT runs the Wctext module behind a separator of 66.
TEST_F(PromptRunInTerminal, LowerCaseWctextrNameRunsWctextAndKeepsTheTypedName) {
  WriteConfigFile();
  MakePromptFile("wctextr.dat", 20, 8);
  const std::string expected = ExpectedRewrite(ReadFileBytes("wctextr.dat"), "@0E@", "@07@");
  StartProgram({"wctextr.dat", "@0E@", "@07@"});

  ExpectStatusDisplay(ScreenWith("Completed!"), "Wctext", 52, 18);
  ExpectFarewell(ScreenWith(kSupportLine));
  EXPECT_EQ(ExitCodeOrFail(), 0);
  ExpectSameRecords(ReadFileBytes("wctextr.dat"), expected);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(RunLog(66, "wctextr.dat")));
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "wctextr.dat"}));
}

// No record, no step of the mark: the File bar stays whole, and the file is
// replaced by an empty one of the same name.
TEST_F(PromptRunInTerminal, EmptyPromptFileShowsTheWholeDisplayAndLeavesTheBarWhole) {
  WriteConfigFile();
  WriteFileBytes("TCTEXT.DAT", "");
  StartProgram({"TCTEXT.DAT", "@0E@", "@07@"});

  ExpectStatusDisplay(ScreenWith("Completed!"), "Tctext", 55, 0);
  ExpectFarewell(ScreenWith(kSupportLine));
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), "");
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(RunLog(66, "TCTEXT.DAT")));
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "TCTEXT.DAT"}));
}

// Where the console's rules put the mark's trail: a backspace stops at
// column 1, a character in column 80 sends the cursor to the next row, a move
// down from row 25 scrolls the screen up. What the trail never reached is
// '?', still the status display (or scrolled away).
struct TrailModel {
  std::vector<std::string> rows = std::vector<std::string>(25, std::string(80, '?'));
  int column = 18;  // where the pass starts, one right of the bar's first cell
  int row = 9;
  int scrolls = 0;

  void Down() {
    if (++row <= 25) return;
    rows.erase(rows.begin());
    rows.push_back(std::string(80, ' '));  // blank, in the mark's black background
    row = 25;
    ++scrolls;
  }
  void Put(char kind) {
    rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = kind;
    if (++column > 80) {
      column = 1;
      Down();
    }
  }
  void Step(bool advance) {
    if (column > 1) --column;
    if (advance) Put(' ');
    Put('#');
  }
};

// Wcftext advances in states 2 to 8 of 8: 3000 records move the mark 2625
// times, through the rest of the screen and on, scrolling it. Every row the
// mark has crossed keeps a block in column 80 (the backspace cannot reach
// back over the row's start).
TEST_F(PromptRunInTerminal, ThousandsOfRecordsRunTheMarkPastTheBarAndScrollTheScreen) {
  constexpr int kRecords = 3000;
  WriteConfigFile();
  MakePromptFile("WCFTEXT.DAT", kRecords, 13);
  const std::string expected = ExpectedRewrite(ReadFileBytes("WCFTEXT.DAT"), "@0E@", "@07@");

  TrailModel model;
  for (int k = 1; k <= kRecords; ++k) model.Step((k - 1) % 8 + 1 >= 2);
  ASSERT_GT(model.scrolls, 0) << "the run is too short to wrap and scroll";
  // "Completed!" is written over whatever row 11 then holds, from column 16.
  const std::string completed = " Completed! ";

  StartProgram({"WCFTEXT.DAT", "@0E@", "@07@"});
  CapturedScreen screen = ScreenWith("Completed!");
  // The screen is compared as a whole once its last frame has arrived.
  std::string differences;
  auto matches = [&](const CapturedScreen& shown) {
    differences.clear();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const CapturedCell& cell = CapturedCellAt(shown, column, row);
        const char kind =
            model.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        std::string glyph;
        int foreground = -1;
        int background = 0;
        if (row == 11 && column >= 16 && column < 16 + static_cast<int>(completed.size())) {
          glyph = std::string(1, completed[static_cast<std::size_t>(column - 16)]);
          foreground = 15;
          background = 1;
        } else if (kind == '#') {
          glyph = "█";
          foreground = 8;
        } else if (kind == ' ') {
          glyph = " ";  // a blank's foreground is not shown, so not compared
        } else {
          continue;
        }
        const bool same = cell.glyph == glyph && cell.background == background &&
                          (foreground < 0 || cell.foreground == foreground);
        if (!same && differences.size() < 2000) {
          differences += "column " + std::to_string(column) + " row " + std::to_string(row) +
                         ": \"" + cell.glyph + "\" " + std::to_string(cell.foreground) + "/" +
                         std::to_string(cell.background) + ", expected \"" + glyph + "\"\n";
        }
      }
    }
    return differences.empty();
  };
  if (!matches(screen)) {
    EXPECT_TRUE(WaitForScreen(session, matches, &screen, 1500))
        << differences << ScreenPicture(screen);
  }

  ExpectFarewell(ScreenWith(kSupportLine));
  EXPECT_EQ(ExitCodeOrFail(), 0);
  ExpectSameRecords(ReadFileBytes("WCFTEXT.DAT"), expected);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(RunLog(66, "WCFTEXT.DAT")));
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCFTEXT.DAT"}));
}
