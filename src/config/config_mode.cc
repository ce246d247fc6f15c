#include "config/config_mode.h"

#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "console/color_write.h"
#include "console/console.h"
#include "console/input_field.h"
#include "console/text_helpers.h"
#include "log/activity_log.h"
#include "texts/house_texts.h"

static constexpr char kHorizontalLine = '\xC4';  // code page 437 box drawing

static constexpr int kBlack = 0;
static constexpr int kBlue = 1;
static constexpr int kLightGrey = 7;
static constexpr int kLightCyan = 11;
static constexpr int kLightRed = 12;
static constexpr int kWhite = 15;

// Reads keys, upper-cased (a-z only), until one of the accepted ones comes;
// the others are dropped without echo. A key without a character arrives as
// 0 and then its scan code, and each is looked up on its own.
static char ReadAcceptedKey(std::string_view accepted) {
  ShowQuestion();
  for (;;) {
    std::uint8_t key = ReadKey();
    char upper = UpperCaseText(std::string(1, static_cast<char>(key)))[0];
    if (upper != '\0' && accepted.find(upper) != std::string_view::npos) return upper;
  }
}

void RunConfiguration() {
  WriteLine();
  WriteLine("Configuration Option Selected!");
  WaitMs(2000);

  LoadOrCreateConfig();

  for (;;) {
    DrawConfigMainMenu();
    // Black on black, so the cursor rests unseen at column 1 of row 10.
    SetTextColor(kBlack);
    SetTextBackground(kBlack);
    WriteText(" \b");
    char key = ReadAcceptedKey("DGQS");
    SetTextColor(kLightGrey);
    if (key == 'G') GeneralSetup();
    if (key == 'Q') break;
  }

  SaveConfig();

  OpenLog();
  WriteLogLine(std::string(65, '-'));
  WriteLogLine("* TARV PRO! Now Configured to: " + TheConfig().BbsName);
  CloseLog();

  SetTextColor(kLightGrey);
  SetTextBackground(kBlack);
  ClearScreen();
  WriteLine("TARV PRO! v2.10 is now configured to your BBS.");
}

void DrawConfigMainMenu() {
  SetTextBackground(kBlack);
  ClearScreen();
  WriteLine();
  SetTextColor(kWhite);
  WriteLine(Blanks(25) + "TARV PRO v2.10 Configuration");
  WriteLine();
  SetTextColor(kLightCyan);
  WriteLine(Blanks(22) + kConfigNotice);
  WriteLine();
  WriteLine(Blanks(33) + "Main Menu");
  SetTextColor(kLightRed);
  WriteLine(Blanks(30) + std::string(15, kHorizontalLine));
  // The blanks before each item show in the colour the line above left.
  WriteColorCoded(Blanks(30) + "@7[@FG@7]@7eneral Setup");
  WriteLine();
  WriteColorCoded(Blanks(30) + "@7[@FQ@7]@7uit & Save");
  WriteLine();
}

void GeneralSetup() {
  for (;;) {
    SetTextBackground(kBlack);
    SetTextColor(kWhite);
    ClearScreen();
    WriteLine("General Setup");
    SetTextColor(kLightRed);
    WriteLine(std::string(13, kHorizontalLine));
    WriteColorCoded("@7[@F1@7]@7 BBS Name  @F: @F");
    WriteLine(TheConfig().BbsName);
    WriteLine();
    WriteColorCoded("@7[@F2@7]@7 BBS SysOp @F: @F");
    WriteLine(TheConfig().SysOpName);
    WriteLine();
    WriteColorCoded("@7Your Choice [@F1@7, @F2@7, @CQuit@7] ");

    char key = ReadAcceptedKey("12Q");
    if (key == 'Q') return;
    EditSetupField(key == '1' ? 1 : 2);
  }
}

void EditSetupField(std::int16_t item) {
  std::int16_t row;
  if (item == 1) {
    row = 3;
  } else if (item == 2) {
    row = 5;
  } else {
    return;
  }
  // The field starts on the blank behind the label's colon and is as wide as
  // a name may be long.
  ShortText entered = ReadField(16, row, kWhite, kBlue, kWhite, kBlue, 32, 1, 0, " ");
  // Escape, or Enter on an empty field, keeps the name: it is never emptied.
  if (entered.empty()) return;
  ShortText& name = item == 1 ? TheConfig().BbsName : TheConfig().SysOpName;
  name = ClipText(entered, 32);
}
