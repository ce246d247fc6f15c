// The configuration mode's screens as a real terminal shows them, for the
// end-to-end tests of that mode: waiting for the main screen, the General
// Setup screen and the open input field.
#pragma once

#include <functional>
#include <string>

#include "e2e/e2e_fixture.h"

struct ConfigModeScreens : ProgramInTerminal {
  // Waits until the screen satisfies the condition; fails and shows it if not.
  CapturedScreen ScreenWhere(const char* what,
                             const std::function<bool(const CapturedScreen&)>& condition) {
    CapturedScreen screen;
    const bool met = WaitForScreen(session, condition, &screen);
    EXPECT_TRUE(met) << "never shown: " << what << "\n" << ScreenPicture(screen);
    return screen;
  }
  static bool IsMainScreen(const CapturedScreen& s) {
    return CapturedRowTrimmed(s, 2) == std::string(25, ' ') + "TARV PRO v2.10 Configuration" &&
           CapturedRowTrimmed(s, 6) == std::string(33, ' ') + "Main Menu" &&
           CapturedRowTrimmed(s, 8) == std::string(30, ' ') + "[G]eneral Setup" &&
           CapturedRowTrimmed(s, 9) == std::string(30, ' ') + "[Q]uit & Save";
  }
  CapturedScreen MainScreen() { return ScreenWhere("the main screen", IsMainScreen); }
  CapturedScreen SetupScreenWith(const std::string& row3, const std::string& row5) {
    return ScreenWhere("the General Setup screen", [&](const CapturedScreen& s) {
      return CapturedRowTrimmed(s, 1) == "General Setup" && CapturedRowTrimmed(s, 3) == row3 &&
             CapturedRowTrimmed(s, 5) == row5 &&
             CapturedRowTrimmed(s, 7) == "Your Choice [1, 2, Quit]";
    });
  }
  CapturedScreen FieldOpenOnRow(int row) {
    return ScreenWhere("the input field", [row](const CapturedScreen& s) {
      return ColorRuns(s, row, 16, 47) == "15/1*32";
    });
  }
};
