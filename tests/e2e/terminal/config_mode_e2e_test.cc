// The configuration mode driven by keys in a real terminal: a first start
// without a configuration file, a change of the BBS name, an entry given up
// with Escape, the saved file and the log; and Ctrl-C on the main screen.
#include <gtest/gtest.h>

#include "e2e/config_screens.h"
#include "texts/house_texts.h"

struct ConfigModeInTerminal : ConfigModeScreens {};

TEST_F(ConfigModeInTerminal, FirstStartCreatesTheFileThenSavesTheNewBbsName) {
  StartProgram({});
  const CapturedScreen announced = ScreenWith("Configuration Option Selected!");
  EXPECT_EQ(CapturedRowTrimmed(announced, 2), BannerLine()) << ScreenPicture(announced);
  EXPECT_EQ(CapturedRowTrimmed(announced, 4), "Configuration file missing, creating a new one.");
  EXPECT_EQ(CapturedRowTrimmed(announced, 6), "Configuration Option Selected!");

  // The main screen: the file already holds the defaults.
  CapturedScreen screen = MainScreen();
  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, kPlaceholderBbsName, "The SysOp", kDefaultReservedText, 0}));
  {
    SCOPED_TRACE(ScreenPicture(screen));
    EXPECT_EQ(CapturedRowTrimmed(screen, 1), "");
    EXPECT_EQ(CapturedRowTrimmed(screen, 2), std::string(25, ' ') + "TARV PRO v2.10 Configuration");
    EXPECT_EQ(ColorRuns(screen, 2, 26, 53), "15/0*28");
    EXPECT_EQ(CapturedRowTrimmed(screen, 4), std::string(22, ' ') + kConfigNotice);
    EXPECT_EQ(ColorRuns(screen, 4, 23, 23), "11/0*1");
    EXPECT_EQ(CapturedRowTrimmed(screen, 6), std::string(33, ' ') + "Main Menu");
    EXPECT_EQ(ColorRuns(screen, 6, 34, 42), "11/0*9");
    std::string line;
    for (int i = 0; i < 15; ++i) line += "─";
    EXPECT_EQ(CapturedRowTrimmed(screen, 7), std::string(30, ' ') + line);
    EXPECT_EQ(ColorRuns(screen, 7, 31, 45), "12/0*15");
    EXPECT_EQ(CapturedRowTrimmed(screen, 8), std::string(30, ' ') + "[G]eneral Setup");
    EXPECT_EQ(ColorRuns(screen, 8, 31, 45), "7/0*1, 15/0*1, 7/0*13");
    EXPECT_EQ(ColorRuns(screen, 9, 31, 43), "7/0*1, 15/0*1, 7/0*11");
    for (int row = 10; row <= 25; ++row)
      EXPECT_EQ(CapturedRowTrimmed(screen, row), "") << "row " << row;
  }

  SendText(session, "g");  // keys count in either case
  screen = SetupScreenWith(std::string("[1] BBS Name  : ") + kPlaceholderBbsName,
                           "[2] BBS SysOp : The SysOp");
  {
    SCOPED_TRACE(ScreenPicture(screen));
    EXPECT_EQ(ColorRuns(screen, 1, 1, 13), "15/0*13");
    std::string line;
    for (int i = 0; i < 13; ++i) line += "─";
    EXPECT_EQ(CapturedRowTrimmed(screen, 2), line);
    EXPECT_EQ(ColorRuns(screen, 2, 1, 13), "12/0*13");
    const int nameLength = static_cast<int>(std::string(kPlaceholderBbsName).size());
    EXPECT_EQ(ColorRuns(screen, 3, 1, 16 + nameLength),
              "7/0*1, 15/0*1, 7/0*12, 15/0*" + std::to_string(2 + nameLength));
    EXPECT_EQ(ColorRuns(screen, 5, 1, 25), "7/0*1, 15/0*1, 7/0*12, 15/0*11");
    EXPECT_EQ(CapturedRowText(screen, 7).substr(0, 25), "Your Choice [1, 2, Quit] ");
    EXPECT_EQ(ColorRuns(screen, 7, 1, 25), "7/0*13, 15/0*1, 7/0*2, 15/0*1, 7/0*2, 12/0*4, 7/0*2");
  }

  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, "Harbour Light BBS");
  SendKeys(session, {"Enter"});
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : The SysOp");

  // An entry given up with Escape keeps the old name.
  SendText(session, "2");
  FieldOpenOnRow(5);
  SendText(session, "Nobody");
  SendKeys(session, {"Escape"});
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : The SysOp");

  SendText(session, "q");
  MainScreen();
  SendText(session, "Q");
  screen = ScreenWith("TARV PRO! v2.10 is now configured to your BBS.");
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), "TARV PRO! v2.10 is now configured to your BBS.")
      << ScreenPicture(screen);
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(CapturedRowTrimmed(screen, row), "") << "row " << row;

  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, "Harbour Light BBS", "The SysOp", kDefaultReservedText, 0}));
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(65, '-'), "* TARV PRO! Now Configured to: Harbour Light BBS"}));
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG"}));
}

// Ctrl-C ends the mode at once: the name changed in the menus is lost, the
// file stays byte for byte as it was, nothing is logged.
TEST_F(ConfigModeInTerminal, CtrlCOnTheMainScreenLeavesTheFileAsItWas) {
  std::string image = ConfigFileImage("Old Harbour BBS", "Keeper", "RESERVED", 0x01020304);
  image[40] = 'x';  // a stale byte behind the SysOp name
  WriteFileBytes("TARV.CFG", image);
  StartProgram({"/c"}, 25, kShellMark);
  MainScreen();
  SendText(session, "G");
  SetupScreenWith("[1] BBS Name  : Old Harbour BBS", "[2] BBS SysOp : Keeper");
  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, "New Name");
  SendKeys(session, {"Enter"});
  SetupScreenWith("[1] BBS Name  : New Name", "[2] BBS SysOp : Keeper");
  SendText(session, "Q");
  MainScreen();
  SendKeys(session, {"C-c"});
  EXPECT_EQ(ExitCodeOrFail(), 255);

  const CapturedScreen screen = ScreenWith(kShellMark);
  // The caret and C land where the cursor waited for the key, row 10 (in the
  // black on black set there); the shell goes on below in its usual colours.
  EXPECT_EQ(CapturedText(screen, 10, 1, 2), "^C") << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowTrimmed(screen, 11), kShellMark) << ScreenPicture(screen);
  EXPECT_EQ(ColorRuns(screen, 11, 1, 7), "7/0*7");
  EXPECT_EQ(ReadFileBytes("TARV.CFG"), image);
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
  const std::string modes = TerminalModesAfterExit(session);
  EXPECT_TRUE(ModeIsOn(modes, "icanon")) << modes;
  EXPECT_TRUE(ModeIsOn(modes, "echo")) << modes;
}
