#include "platform/windows/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/wide_text.h"
#include "runtime/command_line.h"
#include "screen/cp437.h"

namespace {

TEST(CommandTail, IsEverythingAfterTheProgramsName) {
  const struct {
    const wchar_t* line;
    const wchar_t* tail;
  } cases[] = {
      {L"zezera21.exe WCTEXT.DAT @0E@ @07@", L" WCTEXT.DAT @0E@ @07@"},
      {L"\"C:\\Wildcat BBS\\zezera21.exe\" /C", L" /C"},
      {L"zezera21\t/h", L"\t/h"},
      {L"zezera21.exe", L""},
      {L"", L""},
      // Quotes after the name are the user's text, kept as typed.
      {L"z.exe \"two words\" x", L" \"two words\" x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(CommandTail(c.line)), c.tail)
        << std::string(c.line, c.line + wcslen(c.line));
  }
}

TEST(CommandTail, SplitsAsDosDoesWithQuotesMeaningNothing) {
  SetCommandLineText(JoinedTail(L"z.exe  \"WCTEXT.DAT\"\t@0E@ @07@ "));
  ASSERT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(1), "\"WCTEXT.DAT\"");
  EXPECT_EQ(ParamStr(2), "@0E@");
  EXPECT_EQ(ParamStr(3), "@07@");
}

// An argument whose every character code page 437 has is taken in the code
// page; any other argument is its UTF-8 bytes, whole, exactly as the Linux
// build takes it from a UTF-8 terminal. No character ever becomes "?".
TEST(CommandTail, ArgumentsAreTheCodePagesOrTheirUtf8Bytes) {
  const struct {
    const wchar_t* argument;
    std::string expected;
  } cases[] = {
      {L"caf\u00e9", "caf\x82"},
      {L"\u2554\u2588", "\xC9\xDB"},
      {L"\u20ac", "\xE2\x82\xAC"},                      // euro sign
      {L"\u2603", "\xE2\x98\x83"},                      // snowman
      {L"WCTEXT\u20ac.DAT", "WCTEXT\xE2\x82\xAC.DAT"},  // no wildcard "WCTEXT?.DAT"
      {L"caf\u00e9\u2603", "caf\xC3\xA9\xE2\x98\x83"},  // the e acute stays UTF-8 too
      {L"\u4e2d", "\xE4\xB8\xAD"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair, one character
      {L"a\xD83D", "a\xED\xA0\xBD"},        // half a pair, not a character
      {L"@0E@", "@0E@"},
      {L"?", "?"},
  };
  for (const auto& c : cases) {
    const std::wstring line = std::wstring(L"zezera21.exe X ") + c.argument + L" Y";
    SetCommandLineText(JoinedTail(line));
    std::string shown = "argument of UTF-16 units";  // the failing input
    for (const wchar_t* unit = c.argument; *unit != 0; ++unit) {
      shown += ' ';
      shown += std::to_string(static_cast<unsigned>(*unit));
    }
    ASSERT_EQ(ParamCount(), 3) << shown;
    EXPECT_EQ(std::string(ParamStr(2)), c.expected) << shown;
    // The Linux build, given the same argument as UTF-8, takes the same bytes.
    EXPECT_EQ(ArgumentToCp437(Utf8FromWide(c.argument)), c.expected) << shown;
  }
}

// The 127 characters are counted from the first argument, as the Linux
// build counts its arguments joined by single blanks; blanks between the
// arguments count as one, as they do there.
TEST(CommandTail, IsCutAt127CharactersAsOnLinux) {
  for (std::size_t length : {110u, 112u, 113u, 114u, 115u, 116u, 130u}) {
    const std::string symbol(length, 'S');
    const char* linuxArgv[] = {"zezera21", "WCTEXT.DAT", symbol.c_str(), "XYZ"};
    SetCommandLine(4, linuxArgv, ArgumentToCp437);
    std::vector<std::string> onLinux;
    for (int i = 1; i <= ParamCount(); ++i) onLinux.push_back(ParamStr(i));

    for (const wchar_t* blanks : {L" ", L"   ", L"\t"}) {
      const std::wstring line = std::wstring(L"zezera21.exe") + blanks + L"WCTEXT.DAT" + blanks +
                                std::wstring(length, L'S') + blanks + L"XYZ";
      SetCommandLineText(JoinedTail(line));
      std::vector<std::string> onWindows;
      for (int i = 1; i <= ParamCount(); ++i) onWindows.push_back(ParamStr(i));
      EXPECT_EQ(onWindows, onLinux) << "symbol 1 of " << length;
    }
  }
  // The figures themselves: with 112 characters the line is 127 long and
  // whole; one more and the last argument loses its last character.
  SetCommandLineText(JoinedTail(L"z.exe WCTEXT.DAT " + std::wstring(112, L'S') + L" XYZ"));
  EXPECT_EQ(ParamStr(3), "XYZ");
  SetCommandLineText(JoinedTail(L"z.exe WCTEXT.DAT " + std::wstring(113, L'S') + L" XYZ"));
  EXPECT_EQ(ParamStr(3), "XY");
  // A character the code page lacks counts as its UTF-8 bytes, on both.
  SetCommandLineText(JoinedTail(L"z.exe WCTEXT.DAT " + std::wstring(110, L'S') + L"\u20ac XYZ"));
  EXPECT_EQ(ParamStr(2), std::string(110, 'S') + "\xE2\x82\xAC");
  EXPECT_EQ(ParamStr(3), "XY");
}

TEST(WideText, CodePage437BytesBecomeTheirGlyphs) {
  EXPECT_EQ(WideFromCp437("WCTEXT.DAT"), L"WCTEXT.DAT");
  EXPECT_EQ(WideFromCp437("\x82\xC9\xDB"), L"\u00e9\u2554\u2588");
  EXPECT_EQ(Utf8FromWide(L"\u00e9\u2554\u2588"), "\xC3\xA9\xE2\x95\x94\xE2\x96\x88");
}

}  // namespace
