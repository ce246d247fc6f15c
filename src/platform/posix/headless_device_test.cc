#include "platform/headless_device.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen_device.h"
#include "screen/cp437.h"
#include "screen/screen_model.h"

namespace {

// A pipe standing in for standard output (or input).
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    readEnd = fds[0];
    writeEnd = fds[1];
    fcntl(readEnd, F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (readEnd >= 0) close(readEnd);
    readEnd = -1;
  }
  void CloseWrite() {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
  }
  std::string Take() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(readEnd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }
  int readEnd = -1;
  int writeEnd = -1;
};

void Store(ScreenModel& screen, int column, int row, std::string_view text) {
  ModelStoreCells(screen, column, row, 0x1F, reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size());
}

TEST(HeadlessDevice, TheStreamBeforeTheFirstClearIsPlainText) {
  struct Case {
    const char* what;
    std::function<void(HeadlessDevice&)> act;
    const char* output;
  };
  const Case cases[] = {
      {"a line",
       [](HeadlessDevice& d) {
         d.Glyph('O', 7);
         d.Glyph('k', 7);
         d.Control(13);
         d.Control(10);
       },
       "Ok\n"},
      {"backspace and return write nothing",
       [](HeadlessDevice& d) {
         d.Glyph('a', 7);
         d.Control(8);
         d.Glyph('b', 7);
         d.Control(13);
         d.Glyph('c', 7);
       },
       "abc"},
      {"a wrap is a line end",
       [](HeadlessDevice& d) {
         d.Glyph('x', 7);
         d.Wrap();
         d.Glyph('y', 7);
       },
       "x\ny"},
      {"control bytes as glyphs",
       [](HeadlessDevice& d) {
         d.Glyph(0x1b, 7);
         d.Glyph(7, 7);
         d.Glyph(0, 7);
         d.Glyph(10, 7);
       },
       "←• ◙"},
      {"box drawing",
       [](HeadlessDevice& d) {
         d.Glyph(0xC9, 0x1F);
         d.Glyph(0xCD, 0x1F);
         d.Glyph(0xDB, 8);
       },
       "╔═█"},
      {"beeps and tones are silent",
       [](HeadlessDevice& d) {
         d.Beep();
         d.ToneOn(500);
         d.ToneOff();
       },
       ""},
  };
  for (const Case& c : cases) {
    Pipe out;
    HeadlessDevice device(out.writeEnd, -1);
    ScreenModel screen;
    c.act(device);
    EXPECT_EQ(out.Take(), "") << c.what << ": written before the flush";
    device.Flush(screen);
    EXPECT_EQ(out.Take(), c.output) << c.what;
    device.Finish(screen);
    EXPECT_EQ(out.Take(), "") << c.what << ": the end of a stream adds nothing";
  }
}

TEST(HeadlessDevice, EachScreenIsWrittenAsASnapshotWhenItGoes) {
  struct Case {
    const char* what;
    std::function<void(ScreenModel&)> draw;
    const char* snapshot;
  };
  const Case cases[] = {
      {"blank screen writes nothing", [](ScreenModel&) {}, ""},
      {"trailing blanks and rows cut",
       [](ScreenModel& s) {
         Store(s, 1, 1, "Status: Ok   ");
         Store(s, 5, 3, "x");
       },
       "Status: Ok\n\n    x\n"},
      {"box and blocks",
       [](ScreenModel& s) {
         Store(s, 1, 1, "\xC9\xCD\xBB");
         Store(s, 1, 2, "\xBA\xDB\xBA");
       },
       "╔═╗\n║█║\n"},
      {"byte 0 is a blank, 255 is not",
       [](ScreenModel& s) {
         Store(s, 1, 1, std::string("a\0b\0", 4));
         Store(s, 1, 2, "c\xFF");
       },
       "a b\nc\u00A0\n"},
      {"the last row and column", [](ScreenModel& s) { Store(s, 80, 25, "Z"); },
       "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
       "                                                                               Z\n"},
      {"controls in cells are glyphs", [](ScreenModel& s) { Store(s, 1, 1, "\x1b[2J\x07\x0d"); },
       "←[2J•♪\n"},
  };
  for (const Case& c : cases) {
    Pipe out;
    HeadlessDevice device(out.writeEnd, -1);
    ScreenModel screen;
    device.Glyph('$', 7);
    device.Cleared(screen);  // the first clear: the stream so far, no snapshot
    ModelClear(screen);
    EXPECT_EQ(out.Take(), "$") << c.what;
    c.draw(screen);
    device.Glyph('q', 7);  // from now on the model alone shows
    device.Flush(screen);
    EXPECT_EQ(out.Take(), "") << c.what;
    device.Cleared(screen);
    EXPECT_EQ(out.Take(), c.snapshot) << c.what << " (at a clear)";
    device.Finish(screen);
    EXPECT_EQ(out.Take(), c.snapshot) << c.what << " (at the end)";
    device.Finish(screen);
    EXPECT_EQ(out.Take(), "") << c.what << " (second end)";
  }
}

TEST(HeadlessDevice, NothingButGlyphsAndLineEnds) {
  Pipe out;
  HeadlessDevice device(out.writeEnd, -1);
  ScreenModel screen;
  for (unsigned b = 0; b < 256; ++b) {
    device.Glyph(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b));
    device.Control(static_cast<std::uint8_t>(b));
  }
  device.Cleared(screen);
  for (unsigned b = 0; b < 256; ++b) {
    std::uint8_t ch = static_cast<std::uint8_t>(b);
    ModelStoreCells(screen, 1, 1, ch, &ch, 1);
    ModelStoreCells(screen, static_cast<int>(b % 80) + 1, static_cast<int>(b / 80) + 2, ch, &ch, 1);
  }
  device.Finish(screen);
  std::string written = out.Take();
  ASSERT_FALSE(written.empty());
  for (char c : written) {
    unsigned char b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 || b == '\n') << "byte " << int{b};
    EXPECT_NE(b, 0x7F);
  }
}

TEST(HeadlessDevice, KeysComeFromInputAndItsEndIsFinal) {
  Pipe in;
  HeadlessDevice device(-1, in.readEnd);
  EXPECT_EQ(device.ReadByte(20), kReadTimeout);
  ASSERT_EQ(write(in.writeEnd, "a\x1b", 2), 2);
  EXPECT_EQ(device.ReadByte(-1), 'a');
  EXPECT_EQ(device.ReadByte(0), 0x1b);
  ASSERT_EQ(write(in.writeEnd, "bc", 2), 2);
  in.CloseWrite();
  EXPECT_EQ(device.ReadByte(-1), 'b');
  device.DiscardInput();  // "c" was read already: gone
  EXPECT_EQ(device.ReadByte(-1), kReadEndOfInput);
  EXPECT_EQ(device.ReadByte(-1), kReadEndOfInput);

  HeadlessDevice noInput(-1, -1);
  EXPECT_EQ(noInput.ReadByte(-1), kReadEndOfInput);
  int null = open("/dev/null", O_RDONLY);
  HeadlessDevice nullInput(-1, null);
  EXPECT_EQ(nullInput.ReadByte(-1), kReadEndOfInput);
  close(null);
  EXPECT_EQ(nullInput.StartAttribute(), 0x07);
}

TEST(HeadlessDevice, KeysWaitingInTheInputSurviveADiscard) {
  // A script's further answers are not type-ahead to throw away.
  Pipe in;
  HeadlessDevice device(-1, in.readEnd);
  device.DiscardInput();
  ASSERT_EQ(write(in.writeEnd, "y", 1), 1);
  device.DiscardInput();
  EXPECT_EQ(device.ReadByte(100), 'y');
}

// A reader of the output sees each question's screen before the program
// waits for its answer, and the text is the same whether the answer was
// there already or came later: a screen is written at a question, at its
// clear and at the end, each time only when the model changed since the
// screen's last snapshot (a new screen after a clear has none, so it is
// written even when its text repeats the one before).
TEST(HeadlessDevice, TheScreenIsWrittenAtEachQuestionWhateverTheKeysTiming) {
  for (bool keyAlreadyThere : {true, false}) {
    SCOPED_TRACE(keyAlreadyThere ? "key there already" : "key typed later");
    Pipe out;
    Pipe in;
    fcntl(in.readEnd, F_SETFL, 0);
    HeadlessDevice device(out.writeEnd, in.readEnd);
    ScreenModel screen;
    device.Cleared(screen);
    ModelClear(screen);
    Store(screen, 1, 1, "Menu");
    device.Flush(screen);
    EXPECT_EQ(out.Take(), "");

    if (keyAlreadyThere) {
      ASSERT_EQ(write(in.writeEnd, "a", 1), 1);
    }
    device.Question(screen);
    EXPECT_EQ(out.Take(), "Menu\n");
    std::thread typist([&] {
      if (keyAlreadyThere) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(write(in.writeEnd, "a", 1), 1);
    });
    EXPECT_EQ(device.ReadByte(-1), 'a');
    typist.join();

    // Key reads that are no question (a field's) write nothing; the screen
    // they changed is written at the next question, once.
    Store(screen, 1, 2, "Typed");
    ASSERT_EQ(write(in.writeEnd, "b", 1), 1);
    EXPECT_EQ(device.ReadByte(-1), 'b');
    EXPECT_EQ(out.Take(), "");
    device.Question(screen);
    device.Question(screen);
    EXPECT_EQ(out.Take(), "Menu\nTyped\n");

    // Unchanged: the clear does not write it again.
    device.Cleared(screen);
    EXPECT_EQ(out.Take(), "");

    // A changed screen and no question: only the end shows it.
    ModelClear(screen);
    Store(screen, 1, 1, "Next");
    device.Flush(screen);
    EXPECT_EQ(device.ReadByte(20), kReadTimeout);
    EXPECT_EQ(out.Take(), "");
    device.Finish(screen);
    EXPECT_EQ(out.Take(), "Next\n");
  }
}

// Keys from a pipe are whole PC keys, the same however the bytes arrive: all
// at once, or one at a time with pauses longer than a terminal's escape
// timeout. A UTF-8 character split between two writes waits for its rest.
TEST(HeadlessDevice, PipedBytesAreKeysWhateverTheirTiming) {
  const std::string bytes("g\x1bq\x7f\x82\xC3\xA9\xE2\x82\xAC\0H\xC3", 13);
  const std::vector<int> expected = {
      'g', 27, 'q', 0x7F, 0x82, 0x82, 0xE2, 0x82, 0xAC, kScanCodeKey + 'H', 0xC3, kReadEndOfInput};
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(oneByOne ? "one byte at a time" : "all at once");
    Pipe in;
    fcntl(in.readEnd, F_SETFL, 0);
    HeadlessDevice device(-1, in.readEnd);
    EXPECT_TRUE(device.ReadsPcKeys());
    std::thread typist([&] {
      if (!oneByOne) {
        EXPECT_EQ(write(in.writeEnd, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
      } else {
        for (char b : bytes) {
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
          EXPECT_EQ(write(in.writeEnd, &b, 1), 1);
        }
      }
      in.CloseWrite();
    });
    std::vector<int> keys;
    for (std::size_t i = 0; i < expected.size(); ++i) keys.push_back(device.ReadByte(-1));
    typist.join();
    EXPECT_EQ(keys, expected);
  }
}

// A terminal as standard input (no controlling terminal to open) still
// sends a terminal's bytes, which the console decodes as before.
TEST(HeadlessDevice, KeysFromATerminalStayTheTerminalsBytes) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    HeadlessDevice device(-1, slave);
    EXPECT_FALSE(device.ReadsPcKeys());
    ASSERT_EQ(write(master, "\x1b[A\n", 4), 4);
    std::vector<int> bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(device.ReadByte(1000));
    EXPECT_EQ(bytes, (std::vector<int>{0x1B, '[', 'A', '\n'}));
  }
  close(slave);
  close(master);
}

}  // namespace
