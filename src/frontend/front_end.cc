/*
 * Shows the banner, then walks a fixed series of tests on the command line and the directory, and
 * the first that applies decides the run. Later tests rely on earlier ones: the table lookup is
 * reached only with a configuration file present, at least three arguments and an existing file.
 * The two paths that log open the log first and close it last, around their own work.
 */
#include "frontend/front_end.h"

#include <array>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/config_mode.h"
#include "console/console.h"
#include "console/text_helpers.h"
#include "frontend/extended_help.h"
#include "frontend/usage_text.h"
#include "log/activity_log.h"
#include "platform/directory_search.h"
#include "rewrite/prompt_module.h"
#include "runtime/command_line.h"
#include "runtime/short_text.h"
#include "texts/house_texts.h"

static constexpr int kFrontEndColor = 7;
static constexpr int kBannerWaitMs = 2000;
static constexpr int kConfigMissingWaitMs = 2000;
static constexpr int kMissingFileToneHz = 500;
static constexpr int kMissingFileToneMs = 500;

// The prompt files the program edits, tested in this order, with the log's
// separator length and the module each one runs.
struct PromptFileChoice {
  // Must be in upper case, since it is compared with the upper-cased first argument.
  std::string_view name;
  std::size_t separatorLength;
  const PromptModule* module;
};

static const std::array<PromptFileChoice, 6> kPromptFileChoices = {{
    {"WCTEXT.DAT", 67, &kWctextModule},
    {"WCTEXTR.DAT", 66, &kWctextModule},
    {"TCTEXT.DAT", 66, &kTctextModule},
    {"TCTEXTR.DAT", 66, &kTctextModule},
    {"WCFTEXT.DAT", 66, &kWcftextModule},
    {"WCFTEXTR.DAT", 66, &kWcftextModule},
}};

static constexpr std::size_t kMissingFileSeparatorLength = 66;

static void ShowUsage() {
  WriteLine("");
  for (std::string_view line : kSyntaxLines) WriteLine(line);
}

// The log is opened before anything is shown, so a log that cannot be opened
// stops the program before the message and the tone.
static void ReportMissingFile(const ShortText& typedName) {
  OpenLog();
  WriteLine("");
  // The tone sounds for the whole wait, so the message appears only after it ends.
  ToneOn(kMissingFileToneHz);
  WaitMs(kMissingFileToneMs);
  ToneOff();
  WriteLine("TARV PRO! *CANNOT* find the file you have");
  WriteLine("named from the command line: " + typedName);
  WriteLine("");
  WriteLogLine(std::string(kMissingFileSeparatorLength, '-'));
  WriteLogLine("! TARV PRO! Cannot find the file you specified on the command line");
  CloseLog();
}

static void RunPromptFile(const PromptFileChoice& choice) {
  OpenLog();
  WriteLogLine(std::string(choice.separatorLength, '-'));
  // A stop inside the module never gets back here, so the two lines below are written only after
  // it returns.
  RunPromptModule(*choice.module);
  WriteLogLine("^ Prompt file edited according to commands: " + ParamStr(2) + ", " + ParamStr(3));
  WriteLogLine("% Prompt file successfully closed and saved.");
  CloseLog();
}

void RunFrontEnd() {
  SetTextColor(kFrontEndColor);
  WriteLine("");
  WriteLine(std::string("TARV PRO Version 2.10 ") + kBannerNotice);
  WaitMs(kBannerWaitMs);

  // Upper case serves the comparisons only; file tests and the report use the name as typed.
  const ShortText choice = UpperCaseText(ParamStr(1));
  // No return is needed, because the help ends the program itself.
  if (choice == "/H") ShowExtendedHelp();
  if (choice == "/C") {
    RunConfiguration();
    return;
  }
  // Comes before the argument count, so even an empty command line leads to configuration when the
  // file is missing.
  if (!FileExists(kConfigFileName)) {
    WriteLine("");
    WriteLine("Configuration file missing, creating a new one.");
    WaitMs(kConfigMissingWaitMs);
    RunConfiguration();
    return;
  }
  if (ParamCount() < 3) {
    ShowUsage();
    return;
  }
  const ShortText typedName = ParamStr(1);
  if (!FileExists(typedName)) {
    ReportMissingFile(typedName);
    return;
  }
  // The whole argument must match: ./WCTEXT.DAT passes the existence test but equals no row, while
  // wctext.dat matches the first.
  for (const PromptFileChoice& row : kPromptFileChoices) {
    if (choice == row.name) {
      RunPromptFile(row);
      return;
    }
  }
  // An existing file that is none of the prompt files: nothing to do.
}
