#include "rewrite/prompt_module.h"

#include <string>

#include "console/console.h"
#include "console/cpu_detect.h"
#include "console/text_helpers.h"
#include "log/activity_log.h"
#include "runtime/command_line.h"
#include "texts/house_texts.h"

const PromptModule kWctextModule = {"Wctext", 52, {14, 14}};
const PromptModule kTctextModule = {"Tctext", 55, {8, 7}};
const PromptModule kWcftextModule = {"Wcftext", 52, {8, 2}};

// Code page 437 bytes of the status screen's frame.
static constexpr char kDoubleTopLeft = '\xC9';      // ╔
static constexpr char kDoubleHorizontal = '\xCD';   // ═
static constexpr char kDoubleTopRight = '\xBB';     // ╗
static constexpr char kDoubleVertical = '\xBA';     // ║
static constexpr char kDoubleTeeLeft = '\xCC';      // ╠
static constexpr char kDoubleTeeRight = '\xB9';     // ╣
static constexpr char kDoubleBottomLeft = '\xC8';   // ╚
static constexpr char kDoubleBottomRight = '\xBC';  // ╝
static constexpr char kSingleTopLeft = '\xDA';      // ┌
static constexpr char kSingleHorizontal = '\xC4';   // ─
static constexpr char kSingleTopRight = '\xBF';     // ┐
static constexpr char kSingleVertical = '\xB3';     // │
static constexpr char kSingleBottomLeft = '\xC0';   // └
static constexpr char kSingleBottomRight = '\xD9';  // ┘
static constexpr char kFullBlock = '\xDB';          // █

// Every row is 79 characters: the frame stands in columns 1 and 79, and
// column 80 is never written, so writing the row and a line end never wraps.
static constexpr int kRowWidth = 79;
static constexpr int kInnerWidth = kRowWidth - 2;

static const std::string kTitle = "TARV PRO! Version 2.10 Rezudad Izizav Ozadadaz";
static constexpr const char* kFarewell = "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz";

static std::string Run(int count, char ch) {
  return std::string(static_cast<std::size_t>(count), ch);
}

static std::string Rule(char left, char right) {
  return left + Run(kInnerWidth, kDoubleHorizontal) + right;
}

// A framed row: the inside text, filled with blanks to the frame.
static std::string Framed(const std::string& inside) {
  return kDoubleVertical + inside + Blanks(kInnerWidth - static_cast<int>(inside.size())) +
         kDoubleVertical;
}

// The three rows of the File bar: its box and the bar of N blocks, whose
// first cell is column 17.
static std::string BarTop(int width) {
  return Framed(Blanks(14) + kSingleTopLeft + Run(width, kSingleHorizontal) + kSingleTopRight);
}
static std::string BarRow(int width) {
  return Framed(Blanks(9) + "File:" + kSingleVertical + Run(width, kFullBlock) + kSingleVertical);
}
static std::string BarBottom(int width) {
  return Framed(Blanks(14) + kSingleBottomLeft + Run(width, kSingleHorizontal) +
                kSingleBottomRight);
}

static void DrawStatusScreen(const PromptModule& module) {
  const std::string empty = Framed("");
  WriteLine(Rule(kDoubleTopLeft, kDoubleTopRight));                // 1
  WriteLine(empty);                                                // 2
  WriteLine(Framed(Blanks(15) + kTitle));                          // 3
  WriteLine(Framed(Blanks(27) + module.name + " Module Loaded"));  // 4
  WriteLine(Rule(kDoubleTeeLeft, kDoubleTeeRight));                // 5
  WriteLine(empty);                                                // 6
  WriteLine(empty);                                                // 7
  WriteLine(BarTop(module.barWidth));                              // 8
  WriteLine(BarRow(module.barWidth));                              // 9
  WriteLine(BarBottom(module.barWidth));                           // 10
  WriteLine(Framed(Blanks(7) + "Status: Ok"));                     // 11
  for (int row = 12; row <= 19; ++row) WriteLine(empty);           // 12-19
  WriteLine(Rule(kDoubleTeeLeft, kDoubleTeeRight));                // 20
  for (int row = 21; row <= 23; ++row) WriteLine(empty);           // 21-23
  WriteLine(Rule(kDoubleBottomLeft, kDoubleBottomRight));          // 24
}

void RunPromptModule(const PromptModule& module) {
  // The clear takes the colours the front end left; they stay in column 80
  // and row 25, which the status screen never writes.
  ClearScreen();
  SetTextBackground(1);
  SetTextColor(15);
  DrawStatusScreen(module);

  WriteLogLine("! Processing Prompt File: " + ParamStr(1));

  MoveCursor(30, 19);
  WriteText("Detected " + CpuNames[DetectCpu()] + " Cpu.");

  RewritePromptFile(module.cadence);

  // From column 24 the eight backspaces reach column 16, so "Completed!"
  // covers the "Ok" that starts at column 17.
  MoveCursor(24, 11);
  SetTextBackground(1);
  SetTextColor(15);
  WriteText(std::string(8, '\b') + " Completed! ");
  WriteLine();
  WaitMs(2000);

  SetTextBackground(0);
  ClearScreen();
  SetTextColor(7);
  WriteLine(kFarewell);
  WriteLine(kSupportLine);
}
