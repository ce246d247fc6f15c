/*
 * Plays a key script to the console and reads the resulting screen back from its model, cell by
 * cell.
 */
#include "support/scripted_console.h"

#include <algorithm>
#include <memory>

#include "console/console.h"

int ScriptedConsoleDevice::ReadByte(int) {
  if (next_ >= keys_.size()) return kReadEndOfInput;
  std::size_t at = next_++;
  // The index moves past a pause too, so it times out once and its filler byte is never returned.
  if (std::find(pauses_.begin(), pauses_.end(), at) != pauses_.end()) return kReadTimeout;
  return static_cast<std::uint8_t>(keys_[at]);
}

void AddKeyScript(ScriptedConsoleDevice& device, const std::string& keys) {
  std::string piece;
  for (char ch : keys) {
    if (ch == '\x01') {
      device.AddKeys(piece);
      device.AddPause();
      piece.clear();
    } else {
      piece += ch;
    }
  }
  device.AddKeys(piece);
}

ScriptedConsoleDevice& StartScriptedConsole() {
  static std::unique_ptr<ScriptedConsoleDevice> device;
  // The assignment below destroys the old device, so the console is shut down first.
  ShutdownConsole();
  device = std::make_unique<ScriptedConsoleDevice>();
  ConsoleScreen() = ScreenModel{};
  InitConsole(device.get());
  return *device;
}

std::string ScreenRow(int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(CellAt(ConsoleScreen(), column, row).character);
  }
  return text;
}

std::string ScreenRowTrimmed(int row) {
  std::string text = ScreenRow(row);
  // A blank row gives npos, and npos + 1 wraps to 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint8_t ScreenAttribute(int column, int row) {
  return CellAt(ConsoleScreen(), column, row).attribute;
}
