#include "config/config_mode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "log/activity_log.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "texts/house_texts.h"

// Builds a length byte, the text and dots up to the capacity, so a text of 14 characters in 32
// takes 33 bytes with 18 dots. The text must fit, because the unsigned subtraction would wrap.
static std::string ModeField(const std::string& text, std::size_t capacity) {
  std::string field(1, static_cast<char>(text.size()));
  field += text;
  field.append(capacity - text.size(), '.');
  return field;
}

// A configuration file the tests start from, dots behind every text.
static const std::string kLoaded = ModeField("Old Board Name", 32) + ModeField("Old SysOp", 32) +
                                   ModeField("RES", 12) + std::string("\x07\x00\x00\x00", 4);

static const std::string kHorizontal15(15, '\xC4');
static const std::string kLogSeparator = std::string(65, '-') + "\r\n";

class ConfigModeTest : public testing::Test {
 protected:
  void SetUp() override { device_ = &StartScriptedConsole(); }

  HaltOutcome Run(const std::string& keys) {
    // The keys are queued before the mode starts. An outcome without an exit code means that
    // RunConfiguration returned normally, after the save and the log lines.
    AddKeyScript(*device_, keys);
    return RunUntilHalt([] { RunConfiguration(); });
  }

  // Colours of a stretch of one row.
  static void ExpectAttributes(int row, int from, int to, std::uint8_t attribute) {
    // Columns count from 1 and both ends are included. The attribute holds the background in its
    // high four bits and the foreground in the low four: 0x1F is white (15) on blue (1).
    for (int column = from; column <= to; ++column) {
      EXPECT_EQ(ScreenAttribute(column, row), attribute) << "column " << column << " row " << row;
    }
  }

  ScopedTempDir dir_;
  // Points at the console that SetUp started, which the fixture does not own. Tests that start
  // another console use the reference returned by that call.
  ScriptedConsoleDevice* device_ = nullptr;
};

TEST_F(ConfigModeTest, MainScreenRowsAndColours) {
  // The menu sets only the background before it clears, so the cleared cells take this colour. Row
  // 9's text ends at column 43, and the check up to column 45 below relies on the two cells behind
  // it being 0x07.
  SetTextColor(7);
  DrawConfigMainMenu();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 10);
  EXPECT_EQ(ScreenRowTrimmed(1), "");
  EXPECT_EQ(ScreenRowTrimmed(2), std::string(25, ' ') + "TARV PRO v2.10 Configuration");
  ExpectAttributes(2, 26, 53, 0x0F);
  EXPECT_EQ(ScreenRowTrimmed(3), "");
  EXPECT_EQ(ScreenRowTrimmed(4), std::string(22, ' ') + kConfigNotice);
  ExpectAttributes(4, 23, 22 + static_cast<int>(std::string(kConfigNotice).size()), 0x0B);
  EXPECT_EQ(ScreenRowTrimmed(5), "");
  EXPECT_EQ(ScreenRowTrimmed(6), std::string(33, ' ') + "Main Menu");
  ExpectAttributes(6, 34, 42, 0x0B);
  EXPECT_EQ(ScreenRowTrimmed(7), std::string(30, ' ') + kHorizontal15);
  ExpectAttributes(7, 31, 45, 0x0C);
  EXPECT_EQ(ScreenRowTrimmed(8), std::string(30, ' ') + "[G]eneral Setup");
  EXPECT_EQ(ScreenRowTrimmed(9), std::string(30, ' ') + "[Q]uit & Save");
  // The blanks before each item keep the colour the row above left.
  ExpectAttributes(8, 1, 30, 0x0C);
  // The item on row 8 ends in colour 7, which is still set when the blanks of row 9 are written.
  ExpectAttributes(9, 1, 30, 0x07);
  for (int row : {8, 9}) {
    ExpectAttributes(row, 31, 31, 0x07);
    ExpectAttributes(row, 32, 32, 0x0F);
    ExpectAttributes(row, 33, 45, 0x07);
  }
  for (int row = 10; row <= 25; ++row) EXPECT_EQ(ScreenRowTrimmed(row), "") << "row " << row;
}

TEST_F(ConfigModeTest, GeneralSetupRowsAndColours) {
  WriteFileBytes(kConfigFileName, kLoaded);
  LoadOrCreateConfig();
  // Q makes GeneralSetup return without another redraw, so its screen can be examined afterwards.
  device_->AddKeys("Q");
  GeneralSetup();
  EXPECT_EQ(ScreenRowTrimmed(1), "General Setup");
  ExpectAttributes(1, 1, 13, 0x0F);
  EXPECT_EQ(ScreenRowTrimmed(2), std::string(13, '\xC4'));
  ExpectAttributes(2, 1, 13, 0x0C);
  EXPECT_EQ(ScreenRowTrimmed(3), "[1] BBS Name  : Old Board Name");
  EXPECT_EQ(ScreenRowTrimmed(4), "");
  EXPECT_EQ(ScreenRowTrimmed(5), "[2] BBS SysOp : Old SysOp");
  for (int row : {3, 5}) {
    ExpectAttributes(row, 1, 1, 0x07);
    ExpectAttributes(row, 2, 2, 0x0F);
    ExpectAttributes(row, 3, 14, 0x07);
    ExpectAttributes(row, 15, 16, 0x0F);  // the colon and the blank behind it
    // Nine columns are as many as "Old SysOp" fills; of the longer board name this covers the
    // first nine characters.
    ExpectAttributes(row, 17, 25, 0x0F);  // the name
  }
  EXPECT_EQ(ScreenRowTrimmed(6), "");
  EXPECT_EQ(ScreenRowTrimmed(7), "Your Choice [1, 2, Quit]");
  ExpectAttributes(7, 1, 13, 0x07);   // "Your Choice ["
  ExpectAttributes(7, 14, 14, 0x0F);  // 1
  ExpectAttributes(7, 15, 16, 0x07);
  ExpectAttributes(7, 17, 17, 0x0F);  // 2
  ExpectAttributes(7, 18, 19, 0x07);
  ExpectAttributes(7, 20, 23, 0x0C);  // Quit
  ExpectAttributes(7, 24, 25, 0x07);  // "] "
  // The prompt has 25 characters with its last blank, and the Q that was read is not echoed.
  EXPECT_EQ(CursorColumn(), 26) << "the cursor stays behind the prompt";
  EXPECT_EQ(CursorRow(), 7);
}

TEST_F(ConfigModeTest, EditSetupFieldEntries) {
  struct Case {
    const char* label;
    std::int16_t item;
    std::string keys;
    std::string bbsName, sysOpName;
  };
  // The pair \x1b\x01 is the Escape key in these scripts. A single blank counts as a name because
  // only an empty entry is discarded, and "Boar", Backspace, "t" gives "Boat".
  const std::vector<Case> cases = {
      {"Escape keeps the name", 1, "New\x1b\x01", "Board", "Op"},
      {"Enter on the empty field keeps it", 1, "\r", "Board", "Op"},
      {"one blank is a name", 1, " \r", " ", "Op"},
      {"item 2 sets the SysOp name", 2, "Mary Ann\r", "Board", "Mary Ann"},
      {"40 characters keep 32", 1, std::string(40, 'n') + "\r", std::string(32, 'n'), "Op"},
      {"Backspace corrects", 1, "Boar\bt\r", "Boat", "Op"},
      {"letters keep their case", 1, "quiet bbs\r", "quiet bbs", "Op"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh console and fresh names keep one case's keys and result out of the next.
    ScriptedConsoleDevice& device = StartScriptedConsole();
    TheConfig().BbsName = "Board";
    TheConfig().SysOpName = "Op";
    AddKeyScript(device, c.keys);
    HaltOutcome outcome = RunUntilHalt([&] { EditSetupField(c.item); });
    ASSERT_FALSE(outcome.exitCode.has_value());
    EXPECT_EQ(TheConfig().BbsName, c.bbsName);
    EXPECT_EQ(TheConfig().SysOpName, c.sysOpName);
  }
}

TEST_F(ConfigModeTest, EditSetupFieldPaintsItsRowWhiteOnBlue) {
  for (int item : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "item " << item);
    StartScriptedConsole().AddKeys("\r");
    EditSetupField(static_cast<std::int16_t>(item));
    int row = item == 1 ? 3 : 5;
    // The field is 32 columns wide from column 16, so it ends at 47; columns 15 and 48 show that
    // the blue does not spill over.
    ExpectAttributes(row, 16, 47, 0x1F);
    ExpectAttributes(row, 15, 15, 0x07);
    ExpectAttributes(row, 48, 48, 0x07);
    EXPECT_EQ(CursorColumn(), 16);
    EXPECT_EQ(CursorRow(), row);
  }
}

TEST_F(ConfigModeTest, OtherItemNumbersReadNothing) {
  // The values lie on either side of the valid items 1 and 2.
  for (int item : {0, 3, -1}) {
    StartScriptedConsole();  // no keys: a read would be the break
    TheConfig().BbsName = "Board";
    HaltOutcome outcome = RunUntilHalt([&] { EditSetupField(static_cast<std::int16_t>(item)); });
    EXPECT_FALSE(outcome.exitCode.has_value()) << "item " << item;
    EXPECT_EQ(TheConfig().BbsName, "Board");
  }
}

TEST_F(ConfigModeTest, ChangeOneNameThenQuitSavesAndLogs) {
  WriteFileBytes(kConfigFileName, kLoaded);
  // G opens the setup, 1 enters the new board name, 2 starts a SysOp name that Escape drops, and
  // the two Qs leave the setup and then the main menu.
  HaltOutcome outcome = Run("G1New BBS\r2Nobody\x1b\x01QQ");
  ASSERT_FALSE(outcome.exitCode.has_value());

  std::string expected = kLoaded;
  expected[0] = 7;
  // "New BBS" replaces "Old Boa", so the field reads "New BBSrd Name" with length 7.
  expected.replace(1, 7, "New BBS");  // the old name's tail stays behind the length
  EXPECT_EQ(ReadFileBytes(kConfigFileName), expected);
  EXPECT_EQ(ReadFileBytes(kLogFileName),
            kLogSeparator + "* TARV PRO! Now Configured to: New BBS\r\n");

  EXPECT_EQ(ScreenRowTrimmed(1), "TARV PRO! v2.10 is now configured to your BBS.");
  ExpectAttributes(1, 1, 80, 0x07);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(ScreenRowTrimmed(row), "") << "row " << row;
  ExpectAttributes(25, 1, 80, 0x07);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
  ASSERT_FALSE(device_->waits.empty());
  EXPECT_EQ(device_->waits.front(), 2000);
}

TEST_F(ConfigModeTest, QuitAtOnceRewritesTheLoadedNames) {
  // The loaded file has 83 + 11 bytes, and the save keeps the first 83. Quitting without an edit
  // still saves and logs.
  WriteFileBytes(kConfigFileName, kLoaded + "extra bytes");
  ASSERT_FALSE(Run("Q").exitCode.has_value());
  EXPECT_EQ(ReadFileBytes(kConfigFileName), kLoaded);
  EXPECT_EQ(ReadFileBytes(kLogFileName),
            kLogSeparator + "* TARV PRO! Now Configured to: Old Board Name\r\n");
}

TEST_F(ConfigModeTest, LogAppendsToAnExistingLog) {
  WriteFileBytes(kConfigFileName, kLoaded);
  WriteFileBytes(kLogFileName, "earlier line\r\n");
  ASSERT_FALSE(Run("q").exitCode.has_value());
  EXPECT_EQ(ReadFileBytes(kLogFileName), "earlier line\r\n" + kLogSeparator +
                                             "* TARV PRO! Now Configured to: Old Board Name\r\n");
}

TEST_F(ConfigModeTest, LowerCaseKeysAndRedraws) {
  WriteFileBytes(kConfigFileName, kLoaded);
  // d and s redraw the main screen; x, Escape and Enter are dropped; g opens
  // General Setup, where 2 edits the SysOp name and q returns.
  HaltOutcome outcome = Run("dsx\x1b\x01\rgx\r2Bob\rqq");
  ASSERT_FALSE(outcome.exitCode.has_value());
  EXPECT_EQ(device_->clears, 4 + 2 + 1) << "four main screens, two setup screens, the last clear";
  std::string bytes = ReadFileBytes(kConfigFileName);
  EXPECT_EQ(bytes.substr(33, 4),
            "\x03"
            "Bob");
  EXPECT_EQ(bytes.substr(0, 15), kLoaded.substr(0, 15));
}

TEST_F(ConfigModeTest, HomeAndPageDownAreTheirScanCodes) {
  WriteFileBytes(kConfigFileName, kLoaded);
  // Home is 0 and 71 ("G"), PgDn 0 and 81 ("Q").
  HaltOutcome outcome = Run("\x1b[H\x1b[6~\x1b[6~");
  ASSERT_FALSE(outcome.exitCode.has_value());
  EXPECT_EQ(device_->clears, 2 + 1 + 1);
  EXPECT_EQ(ReadFileBytes(kLogFileName),
            kLogSeparator + "* TARV PRO! Now Configured to: Old Board Name\r\n");
}

TEST_F(ConfigModeTest, FortyCharactersKeepThirtyTwo) {
  ASSERT_FALSE(Run("G1" + std::string(40, 'W') + "\rQQ").exitCode.has_value());
  std::string bytes = ReadFileBytes(kConfigFileName);
  ASSERT_EQ(bytes.size(), 83u);
  EXPECT_EQ(bytes[0], 32);
  EXPECT_EQ(bytes.substr(1, 32), std::string(32, 'W'));
  // No file existed, so the load created the defaults, and the SysOp name keeps its 9 characters.
  EXPECT_EQ(bytes.substr(33, 10), "\x09The SysOp");
  std::string log = ReadFileBytes(kLogFileName);
  const std::string line = "* TARV PRO! Now Configured to: " + std::string(32, 'W');
  EXPECT_EQ(line.size(), 63u);
  EXPECT_EQ(log, kLogSeparator + line + "\r\n");
}

TEST_F(ConfigModeTest, StartWithoutFileCreatesTheDefaultsBeforeTheMenu) {
  // The input ends at the General Setup prompt: the break key.
  HaltOutcome outcome = Run("G");
  EXPECT_EQ(outcome.exitCode, 255);
  std::string bytes = ReadFileBytes(kConfigFileName);
  ASSERT_EQ(bytes.size(), 83u);
  EXPECT_EQ(bytes.substr(1, static_cast<unsigned char>(bytes[0])), kPlaceholderBbsName);
  EXPECT_EQ(ScreenRowTrimmed(3), std::string("[1] BBS Name  : ") + kPlaceholderBbsName);
  EXPECT_EQ(ScreenRowTrimmed(5), "[2] BBS SysOp : The SysOp");
  // The break comes before the mode leaves its menu loop, and the log is opened only after that
  // loop.
  EXPECT_FALSE(PathExists(kLogFileName));
}

TEST_F(ConfigModeTest, BreakAtTheMainScreenLeavesTheFileAsLoaded) {
  WriteFileBytes(kConfigFileName, kLoaded);
  // The last Q leaves only the setup, so the input ends at the main menu. Both edits are in memory
  // by then, but the save comes after the menu loop and is never reached.
  HaltOutcome outcome = Run("G1Changed\r2Other\rQ");
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(ScreenRowTrimmed(8), std::string(30, ' ') + "[G]eneral Setup") << "at the main screen";
  EXPECT_EQ(ReadFileBytes(kConfigFileName), kLoaded);
  EXPECT_FALSE(PathExists(kLogFileName));
}

TEST_F(ConfigModeTest, UnopenableFileStopsBeforeAnyMenu) {
  WriteFileBytes(kConfigFileName, kLoaded);
  ASSERT_EQ(chmod(kConfigFileName, 0444), 0);
  HaltOutcome outcome = Run("Q");
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0003:0001.\n");
  EXPECT_EQ(ScreenRowTrimmed(2), "Configuration Option Selected!");
  // The load stops the program after the two-second wait and before the first screen is drawn, so
  // the opening line is still on row 2.
  EXPECT_EQ(device_->clears, 0);
  EXPECT_EQ(device_->waits, std::vector<int>{2000});
  EXPECT_FALSE(PathExists(kLogFileName));
}
