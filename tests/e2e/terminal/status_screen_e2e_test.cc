// The status display of a prompt-file run as the terminal shows it, read in
// the two seconds that "Completed!" stands, and the farewell that follows.
#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"
#include "texts/house_texts.h"

struct StatusCase {
  const char* fileName;
  const char* moduleName;
  int barWidth;
  int records;
  int markColumn;  // where the progress mark stands after the last record
};

static std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct StatusScreenInTerminal : ProgramInTerminal, testing::WithParamInterface<StatusCase> {};

TEST_P(StatusScreenInTerminal, ShowsTheBoxedDisplayInWhiteOnBlueThenTheFarewell) {
  const StatusCase& c = GetParam();
  WriteConfigFile();
  MakePromptFile(c.fileName, c.records, 11);
  StartProgram({c.fileName, "@0E@", "@07@"});
  const CapturedScreen screen = ScreenWith("Completed!");
  SCOPED_TRACE(ScreenPicture(screen));

  const std::string bar = Repeat("─", c.barWidth);
  const std::string inside = std::string(77, ' ');
  const std::vector<std::string> expectedRows = {
      "╔" + Repeat("═", 77) + "╗",
      "║" + inside + "║",
      "║" + std::string(15, ' ') + "TARV PRO! Version 2.10 Rezudad Izizav Ozadadaz" +
          std::string(16, ' ') + "║",
      "║" + std::string(27, ' ') + c.moduleName + " Module Loaded" +
          std::string(77 - 27 - std::string(c.moduleName).size() - 14, ' ') + "║",
      "╠" + Repeat("═", 77) + "╣",
      "║" + inside + "║",
      "║" + inside + "║",
      "║" + std::string(14, ' ') + "┌" + bar + "┐" + std::string(61 - c.barWidth, ' ') + "║",
      "",  // the File bar, checked cell by cell below
      "║" + std::string(14, ' ') + "└" + bar + "┘" + std::string(61 - c.barWidth, ' ') + "║",
      "║       Status: Completed!" + std::string(52, ' ') + "║",
  };
  for (std::size_t i = 0; i < expectedRows.size(); ++i) {
    if (expectedRows[i].empty()) continue;
    EXPECT_EQ(CapturedText(screen, static_cast<int>(i) + 1, 1, 79), expectedRows[i])
        << "row " << i + 1;
  }
  for (int row = 12; row <= 23; ++row) {
    std::string expected = row == 20 ? "╠" + Repeat("═", 77) + "╣" : "║" + inside + "║";
    if (row == 19)
      expected = "║" + std::string(28, ' ') + "Detected 80486 Cpu." + std::string(30, ' ') + "║";
    EXPECT_EQ(CapturedText(screen, row, 1, 79), expected) << "row " << row;
  }
  EXPECT_EQ(CapturedText(screen, 24, 1, 79), "╚" + Repeat("═", 77) + "╝");
  EXPECT_EQ(CapturedRowTrimmed(screen, 25), "");

  // Every row of the box is white on blue, except where the progress mark
  // has eaten into the File bar: the cells it left are blanked in dark grey
  // on black, the mark itself stands in dark grey on black.
  for (int row = 1; row <= 24; ++row) {
    if (row == 9) continue;
    EXPECT_EQ(ColorRuns(screen, row, 1, 79), "15/1*79") << "row " << row;
  }
  const int barEnd = 16 + c.barWidth;
  EXPECT_EQ(CapturedText(screen, 9, 1, 16), "║         File:│");
  EXPECT_EQ(CapturedText(screen, 9, 17, barEnd),
            std::string(static_cast<std::size_t>(c.markColumn - 17), ' ') + "█" +
                Repeat("█", barEnd - c.markColumn));
  EXPECT_EQ(CapturedText(screen, 9, barEnd + 1, 79), "│" + std::string(61 - c.barWidth, ' ') + "║");
  std::string colours = "15/1*16, 8/0*" + std::to_string(c.markColumn - 16);
  if (barEnd > c.markColumn) colours += ", 15/1*" + std::to_string(79 - c.markColumn);
  EXPECT_EQ(ColorRuns(screen, 9, 1, 79), colours);

  const CapturedScreen farewell = ScreenWith(kSupportLine);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(CapturedRowTrimmed(farewell, 1),
            "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz")
      << ScreenPicture(farewell);
  EXPECT_EQ(CapturedRowTrimmed(farewell, 2), kSupportLine);
  for (int row = 3; row <= 25; ++row)
    EXPECT_EQ(CapturedRowTrimmed(farewell, row), "") << "row " << row;
  EXPECT_EQ(ColorRuns(farewell, 1, 1, 53), "7/0*53");
}

// Wcftext advances the mark in states 2 to 8 of its cycle of 8, so ten
// records move it 8 cells; Tctext advances in states 7 and 8, so eight
// records move it 2 cells, on a bar of 55 whose closing edge is column 72.
INSTANTIATE_TEST_SUITE_P(Modules, StatusScreenInTerminal,
                         testing::Values(StatusCase{"WCFTEXT.DAT", "Wcftext", 52, 10, 25},
                                         StatusCase{"TCTEXTR.DAT", "Tctext", 55, 8, 19}),
                         [](const testing::TestParamInfo<StatusCase>& param) {
                           return std::string(param.param.moduleName);
                         });
