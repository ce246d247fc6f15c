#include "rewrite/prompt_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/text_helpers.h"
#include "log/activity_log.h"
#include "runtime/command_line.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "texts/house_texts.h"
#include "tools/prompt_file_generator.h"

// Keeps the screen as it was before every clear (the second clear of a run
// is the farewell's, so that copy is the finished status display) and notes
// the state of the screen at every timed wait.
class StatusObservingDevice : public ScriptedConsoleDevice {
 public:
  struct WaitSeen {
    int milliseconds;
    int clearsBefore;
    std::string statusRow;
  };
  void Cleared(const ScreenModel& screen) override {
    ScriptedConsoleDevice::Cleared(screen);
    beforeClear.push_back(screen);
  }
  void SleepMs(int milliseconds) override {
    ScriptedConsoleDevice::SleepMs(milliseconds);
    seen.push_back({milliseconds, clears, ScreenRow(11)});
  }
  std::vector<ScreenModel> beforeClear;
  std::vector<WaitSeen> seen;
};

static StatusObservingDevice& StartStatusConsole() {
  static std::unique_ptr<StatusObservingDevice> device;
  ShutdownConsole();
  device = std::make_unique<StatusObservingDevice>();
  ConsoleScreen() = ScreenModel{};
  InitConsole(device.get());
  return *device;
}

// Screen cells shown as UTF-8, so a failing row reads like the screen.
static std::string Glyph(std::uint8_t ch) {
  switch (ch) {
    case 0xC9: return "╔";
    case 0xCD: return "═";
    case 0xBB: return "╗";
    case 0xBA: return "║";
    case 0xCC: return "╠";
    case 0xB9: return "╣";
    case 0xC8: return "╚";
    case 0xBC: return "╝";
    case 0xDA: return "┌";
    case 0xC4: return "─";
    case 0xBF: return "┐";
    case 0xB3: return "│";
    case 0xC0: return "└";
    case 0xD9: return "┘";
    case 0xDB: return "█";
    default: break;
  }
  if (ch >= 32 && ch < 127) return std::string(1, static_cast<char>(ch));
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", ch);
  return hex;
}

static std::string RowText(const ScreenModel& screen, int row, int first = 1, int last = 80) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += Glyph(CellAt(screen, column, row).character);
  return text;
}

// Two hex digits per cell.
static std::string RowAttributes(const ScreenModel& screen, int row, int first = 1, int last = 80) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", CellAt(screen, column, row).attribute);
    text += hex;
  }
  return text;
}

static std::string Repeat(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

struct ModuleCase {
  const PromptModule* module;
  const char* moduleName;
  int barWidth;
  const char* typedName;  // argument 1 as typed, and the file's name on disk
  int records;
  int markColumn;  // 0: the mark is never drawn
};

// Columns 1 to 79 of the finished status display.
static std::vector<std::string> ExpectedStatusRows(const ModuleCase& c) {
  const int n = c.barWidth;
  const std::string empty = "║" + Blanks(77) + "║";
  std::string bar;
  if (c.markColumn == 0) {
    bar = Repeat("█", n);
  } else {
    const int blanked = c.markColumn - 17;
    bar = Blanks(blanked) + "█" + Repeat("█", n - blanked - 1);
  }
  const std::string loaded = std::string(c.moduleName) + " Module Loaded";
  std::vector<std::string> rows = {
      "╔" + Repeat("═", 77) + "╗",
      empty,
      "║" + Blanks(15) + "TARV PRO! Version 2.10 Rezudad Izizav Ozadadaz" + Blanks(16) + "║",
      "║" + Blanks(27) + loaded + Blanks(77 - 27 - static_cast<int>(loaded.size())) + "║",
      "╠" + Repeat("═", 77) + "╣",
      empty,
      empty,
      "║" + Blanks(14) + "┌" + Repeat("─", n) + "┐" + Blanks(61 - n) + "║",
      "║" + Blanks(9) + "File:│" + bar + "│" + Blanks(61 - n) + "║",
      "║" + Blanks(14) + "└" + Repeat("─", n) + "┘" + Blanks(61 - n) + "║",
      "║" + Blanks(7) + "Status: Completed!" + Blanks(52) + "║",
  };
  for (int row = 12; row <= 18; ++row) rows.push_back(empty);
  rows.push_back("║" + Blanks(28) + "Detected 80486 Cpu." + Blanks(30) + "║");
  rows.push_back("╠" + Repeat("═", 77) + "╣");
  for (int row = 21; row <= 23; ++row) rows.push_back(empty);
  rows.push_back("╚" + Repeat("═", 77) + "╝");
  return rows;
}

// The attributes of columns 1 to 79: white on blue, except the cells the
// mark has passed over and the mark itself (dark grey on black).
static std::string ExpectedAttributes(const ModuleCase& c, int row) {
  std::string text;
  for (int column = 1; column <= 79; ++column) {
    const bool marked = row == 9 && c.markColumn != 0 && column >= 17 && column <= c.markColumn;
    text += marked ? "08" : "1F";
  }
  return text;
}

// The colours in force when the module starts: the front end's light grey
// on a background left from start-up, chosen non-black here so the clear's
// colours can be told from any the module sets.
static constexpr std::uint8_t kEntryAttribute = 0x37;

static void RunModuleOnFile(const ModuleCase& c) {
  WriteFileBytes(c.typedName, PromptFileBytes(static_cast<std::size_t>(c.records), 7));
  SetCommandLineText(std::string(c.typedName) + " @0E@ @07@");
  SetTextBackground(3);
  SetTextColor(7);
  OpenLog();
  RunPromptModule(*c.module);
  CloseLog();
}

static void PrintTo(const ModuleCase& c, std::ostream* out) {
  *out << c.moduleName << " on " << c.typedName << ", " << c.records << " records";
}

class PromptModuleTest : public testing::TestWithParam<ModuleCase> {};

TEST_P(PromptModuleTest, StatusDisplayMarkCompletionAndFarewell) {
  const ModuleCase& c = GetParam();
  ScopedTempDir dir;
  StatusObservingDevice& device = StartStatusConsole();

  HaltOutcome outcome = RunUntilHalt([&] { RunModuleOnFile(c); });
  ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;

  // Two clears: the one at the start and the farewell's.
  ASSERT_EQ(device.beforeClear.size(), 2u);
  const ScreenModel& status = device.beforeClear[1];
  const std::vector<std::string> expected = ExpectedStatusRows(c);
  for (int row = 1; row <= 24; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(RowText(status, row, 1, 79), expected[static_cast<std::size_t>(row - 1)]);
    EXPECT_EQ(RowAttributes(status, row, 1, 79), ExpectedAttributes(c, row));
    // Column 80 keeps the blank of the first clear.
    EXPECT_EQ(RowText(status, row, 80, 80), " ");
    EXPECT_EQ(CellAt(status, 80, row).attribute, kEntryAttribute);
  }
  EXPECT_EQ(RowText(status, 25), Blanks(80));
  EXPECT_EQ(RowAttributes(status, 25), Repeat("37", 80));
  EXPECT_EQ(RowText(status, 19, 30, 48), "Detected 80486 Cpu.");
  EXPECT_EQ(RowText(status, 11, 17, 26), "Completed!");

  // The one wait, 2000 ms, with "Completed!" showing and before the farewell.
  int waited = 0;
  for (const auto& wait : device.seen) {
    waited += wait.milliseconds;
    EXPECT_EQ(wait.clearsBefore, 1);
    EXPECT_EQ(wait.statusRow.substr(16, 10), "Completed!");
  }
  EXPECT_EQ(waited, 2000);

  // The farewell on a screen cleared to black.
  const std::string farewell = "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz";
  const std::string support = kSupportLine;
  EXPECT_EQ(ScreenRow(1), farewell + Blanks(80 - static_cast<int>(farewell.size())));
  EXPECT_EQ(ScreenRow(2), support + Blanks(80 - static_cast<int>(support.size())));
  const ScreenModel& farewellScreen = ConsoleScreen();
  EXPECT_EQ(RowAttributes(farewellScreen, 1, 1, static_cast<int>(farewell.size())),
            Repeat("07", static_cast<int>(farewell.size())));
  EXPECT_EQ(RowAttributes(farewellScreen, 2, 1, static_cast<int>(support.size())),
            Repeat("07", static_cast<int>(support.size())));
  for (int row = 3; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(RowText(farewellScreen, row), Blanks(80));
    EXPECT_EQ(RowAttributes(farewellScreen, row), Repeat("0F", 80));  // cleared in white on black
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);

  // The processing line, with the name as typed, is the module's only line.
  EXPECT_EQ(ReadFileBytes(kLogFileName),
            "! Processing Prompt File: " + std::string(c.typedName) + "\r\n");
  // The prompt file was replaced under its own name; nothing else is left.
  EXPECT_EQ(ReadFileBytes(c.typedName).size(), static_cast<std::size_t>(c.records) * 161);
  std::vector<std::string> left = {c.typedName, kLogFileName};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(DirectoryEntries(), left);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, PromptModuleTest,
    testing::Values(
        // Empty files: the whole screen, "Completed!" and the farewell, no mark.
        ModuleCase{&kWctextModule, "Wctext", 52, "WCTEXT.DAT", 0, 0},
        ModuleCase{&kTctextModule, "Tctext", 55, "TCTEXT.DAT", 0, 0},
        ModuleCase{&kWcftextModule, "Wcftext", 52, "WCFTEXT.DAT", 0, 0},
        // Wctext: one advance per 14 records.
        ModuleCase{&kWctextModule, "Wctext", 52, "wctextr.dat", 13, 17},
        ModuleCase{&kWctextModule, "Wctext", 52, "WCTEXT.DAT", 14, 18},
        ModuleCase{&kWctextModule, "Wctext", 52, "WCTEXTR.DAT", 29, 19},
        // Tctext: advances in states 7 and 8 of 8.
        ModuleCase{&kTctextModule, "Tctext", 55, "TCTEXT.DAT", 6, 17},
        ModuleCase{&kTctextModule, "Tctext", 55, "TCTEXTR.DAT", 7, 18},
        ModuleCase{&kTctextModule, "Tctext", 55, "TCTEXT.DAT", 9, 19},
        ModuleCase{&kTctextModule, "Tctext", 55, "TcText.Dat", 200, 67},
        // Wcftext: advances in states 2 to 8 of 8.
        ModuleCase{&kWcftextModule, "Wcftext", 52, "WCFTEXT.DAT", 1, 17},
        ModuleCase{&kWcftextModule, "Wcftext", 52, "WCFTEXT.DAT", 3, 19},
        ModuleCase{&kWcftextModule, "Wcftext", 52, "WCFTEXTR.DAT", 10, 25},
        ModuleCase{&kWcftextModule, "Wcftext", 52, "WCFTEXT.DAT", 56, 66}),
    [](const testing::TestParamInfo<ModuleCase>& row) {
      return std::string(row.param.moduleName) + "_" + std::to_string(row.param.records) +
             "Records";
    });

// A large prompt file: the mark runs far past the bar, the console wraps it
// and scrolls the status display away, and the run still completes.
TEST(PromptModule, ManyThousandRecordsRunPastTheBarToTheEnd) {
  ScopedTempDir dir;
  StatusObservingDevice& device = StartStatusConsole();
  const ModuleCase c{&kWcftextModule, "Wcftext", 52, "WCFTEXT.DAT", 20000, 0};

  HaltOutcome outcome = RunUntilHalt([&] { RunModuleOnFile(c); });
  ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;

  ASSERT_EQ(device.beforeClear.size(), 2u);
  const ScreenModel& status = device.beforeClear[1];
  // The frame has scrolled off the top; the bottom row holds the mark's trail
  // (blanks and the block in dark grey on black).
  EXPECT_NE(RowText(status, 1, 1, 1), "╔");
  bool markOnBottomRow = false;
  for (int column = 1; column <= 80; ++column) {
    const Cell& cell = CellAt(status, column, 25);
    EXPECT_EQ(cell.attribute, 0x08) << "column " << column;
    if (cell.character == 0xDB) markOnBottomRow = true;
  }
  EXPECT_TRUE(markOnBottomRow) << RowText(status, 25);
  // "Completed!" is still written over row 11.
  EXPECT_EQ(RowText(status, 11, 17, 26), "Completed!");
  EXPECT_EQ(RowAttributes(status, 11, 16, 27), Repeat("1F", 12));

  EXPECT_EQ(ScreenRowTrimmed(1), "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz");
  EXPECT_EQ(ReadFileBytes(c.typedName).size(), 20000u * 161);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}
