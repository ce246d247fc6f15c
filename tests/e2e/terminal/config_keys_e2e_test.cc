// Keys in the configuration mode as a terminal sends them: the main screen's
// redraw keys and the cursor keys taken by their scan codes, a name typed
// past the field's end, a cursor key and an accented letter inside the field.
#include <gtest/gtest.h>

#include "e2e/config_screens.h"

static const std::string kClosing = "TARV PRO! v2.10 is now configured to your BBS.";

struct ConfigKeysInTerminal : ConfigModeScreens {
  void SetUp() override {
    WriteFileBytes("TARV.CFG", ConfigFileImage("Harbour Light BBS", "Test SysOp", "RESERVED", 7));
    StartProgram({"/c"});
  }
  // Q on the General Setup screen, Q on the main screen, then the closing
  // message and the end.
  void QuitAndSave() {
    SendText(session, "q");
    MainScreen();
    SendText(session, "q");
    ScreenWith(kClosing);
    EXPECT_EQ(ExitCodeOrFail(), 0);
  }
};

// D and S (either case) only draw the main screen again; neither they nor
// Enter or other keys end the mode, save or log. Home and PgDn come as a zero
// and their scan codes 71 and 81, the codes of G and Q.
TEST_F(ConfigKeysInTerminal, RedrawKeysKeepWaitingAndScanCodesActAsLetters) {
  MainScreen();
  SendText(session, "DSds");
  SendText(session, "x1 ");
  SendKeys(session, {"Enter"});
  // Nothing visible follows these keys: the screen must stay as it is. A
  // fault shows within the half second (a correct run never fails here).
  CapturedScreen screen;
  EXPECT_FALSE(WaitForScreen(
      session,
      [&](const CapturedScreen& s) { return !IsMainScreen(s) || ExitCode(session).has_value(); },
      &screen, 500))
      << ScreenPicture(screen);
  for (int row = 10; row <= 25; ++row)
    EXPECT_EQ(CapturedRowTrimmed(screen, row), "") << "row " << row;
  EXPECT_EQ(ExitCode(session), std::nullopt);
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});

  SendKeys(session, {"Home"});
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : Test SysOp");
  SendKeys(session, {"PgDn"});
  MainScreen();
  SendKeys(session, {"PgDn"});
  screen = ScreenWith(kClosing);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), kClosing) << ScreenPicture(screen);

  // PgDn saved as Q does: the same names, the reserved parts passed through.
  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, "Harbour Light BBS", "Test SysOp", "RESERVED", 7}));
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(65, '-'), "* TARV PRO! Now Configured to: Harbour Light BBS"}));
}

// The field takes 32 characters and refuses the rest, while Backspace still
// works on the full field; the saved name and the screen hold the first 32.
TEST_F(ConfigKeysInTerminal, FortyCharactersTypedKeepTheFirst32) {
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  ASSERT_EQ(typed.size(), 40u);
  const std::string kept = typed.substr(0, 32);
  MainScreen();
  SendText(session, "g");
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : Test SysOp");
  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, typed);
  ScreenWhere("the full field",
              [&](const CapturedScreen& s) { return CapturedText(s, 3, 16, 47) == kept; });
  SendKeys(session, {"BSpace"});
  // Once the Backspace has blanked the 32nd cell, all 40 characters have been
  // read: the field shows 31 of them, and nothing stands behind the field.
  const CapturedScreen field =
      ScreenWhere("the full field after a Backspace", [&](const CapturedScreen& s) {
        return CapturedText(s, 3, 16, 47) == kept.substr(0, 31) + " ";
      });
  EXPECT_EQ(ColorRuns(field, 3, 16, 47), "15/1*32") << ScreenPicture(field);
  EXPECT_EQ(CapturedText(field, 3, 48, 80), std::string(33, ' ')) << ScreenPicture(field);
  EXPECT_EQ(CapturedCellAt(field, 48, 3).background, 0);

  SendText(session, kept.substr(31) + "XYZ");
  SendKeys(session, {"Enter"});
  const CapturedScreen screen =
      SetupScreenWith("[1] BBS Name  : " + kept, "[2] BBS SysOp : Test SysOp");
  EXPECT_EQ(ColorRuns(screen, 3, 17, 48), "15/0*32") << ScreenPicture(screen);
  QuitAndSave();

  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, kept, "Test SysOp", "RESERVED", 7}));
  const std::string logLine = "* TARV PRO! Now Configured to: " + kept;
  EXPECT_EQ(logLine.size(), 63u);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText({std::string(65, '-'), logLine}));
}

// A cursor key reaches the field as a zero and its scan code, and both are
// typed: the Left arrow adds a NUL (an empty-looking cell) and "K". A letter
// typed in UTF-8 is stored as its code page 437 byte and shown as itself.
TEST_F(ConfigKeysInTerminal, FieldStoresACursorKeyAsNulAndKAndAnAccentAsItsPcByte) {
  MainScreen();
  SendText(session, "G");
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : Test SysOp");
  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, "A");
  SendKeys(session, {"Left"});
  SendText(session, "B");
  ScreenWhere("A, NUL, K and B in the field",
              [](const CapturedScreen& s) { return CapturedText(s, 3, 16, 19) == "A KB"; });
  SendKeys(session, {"Enter"});
  CapturedScreen screen = SetupScreenWith("[1] BBS Name  : A KB", "[2] BBS SysOp : Test SysOp");
  EXPECT_EQ(ColorRuns(screen, 3, 17, 20), "15/0*4") << ScreenPicture(screen);

  SendText(session, "2");
  FieldOpenOnRow(5);
  SendText(session, "José");
  SendKeys(session, {"Enter"});
  screen = SetupScreenWith("[1] BBS Name  : A KB", "[2] BBS SysOp : José");
  EXPECT_EQ(CapturedCellAt(screen, 20, 5).glyph, "é") << ScreenPicture(screen);
  QuitAndSave();

  const std::string bbsName("A\0KB", 4);
  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, bbsName, "Jos\x82", "RESERVED", 7}));
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(65, '-'), "* TARV PRO! Now Configured to: " + bbsName}));
}

// Pictures of control codes typed at a UTF-8 terminal are those codes, as a
// PC keyboard with the section sign types 15h: the field takes the section
// sign, the pilcrow and the house, shows them, and the file holds 15h, 14h
// and 7Fh. The heart types nothing: it is not Ctrl-C, and the run goes on.
TEST_F(ConfigKeysInTerminal, SectionSignAndPilcrowTypedAreTheirPcCodes) {
  MainScreen();
  SendText(session, "g");
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : Test SysOp");
  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, "§1 ¶2 ♥⌂");
  ScreenWhere("the pictures in the field",
              [](const CapturedScreen& s) { return CapturedText(s, 3, 16, 22) == "§1 ¶2 ⌂"; });
  SendKeys(session, {"Enter"});
  SetupScreenWith("[1] BBS Name  : §1 ¶2 ⌂", "[2] BBS SysOp : Test SysOp");
  QuitAndSave();

  const std::string bbsName =
      "\x15"
      "1 \x14"
      "2 \x7f";
  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, bbsName, "Test SysOp", "RESERVED", 7}));
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(65, '-'), "* TARV PRO! Now Configured to: " + bbsName}));
}
