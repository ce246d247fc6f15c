#include "platform/windows/command_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/command_line.h"
#include "platform/windows/wide_text.h"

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
    EXPECT_EQ(std::wstring(CommandTail(c.line)), c.tail) << std::string(c.line, c.line + wcslen(c.line));
  }
}

TEST(CommandTail, SplitsAsDosDoesWithQuotesMeaningNothing) {
  SetCommandLineText(Cp437FromWide(CommandTail(L"z.exe  \"WCTEXT.DAT\"\t@0E@ @07@ ")));
  ASSERT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(1), "\"WCTEXT.DAT\"");
  EXPECT_EQ(ParamStr(2), "@0E@");
  EXPECT_EQ(ParamStr(3), "@07@");
}

TEST(CommandTail, ComesAsCodePage437CutAt127Characters) {
  // e acute is 82h in code page 437; a character the code page lacks is "?".
  SetCommandLineText(Cp437FromWide(CommandTail(L"z.exe caf\u00e9 \u4e2d \U0001F600")));
  ASSERT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(1), "caf\x82");
  EXPECT_EQ(ParamStr(2), "?");
  EXPECT_EQ(ParamStr(3), "?");

  // The blank after the name is the tail's first character, as DOS keeps it.
  std::wstring line = L"z.exe " + std::wstring(125, L'a') + L"bcd";
  SetCommandLineText(Cp437FromWide(CommandTail(line)));
  ASSERT_EQ(ParamCount(), 1);
  EXPECT_EQ(ParamStr(1).size(), 126u);
  EXPECT_EQ(std::string(ParamStr(1)).substr(124), "ab");
}

TEST(WideText, CodePage437BytesBecomeTheirGlyphs) {
  EXPECT_EQ(WideFromCp437("WCTEXT.DAT"), L"WCTEXT.DAT");
  EXPECT_EQ(WideFromCp437("\x82\xC9\xDB"), L"\u00e9\u2554\u2588");
  EXPECT_EQ(Cp437FromWide(L"\u00e9\u2554\u2588"), "\x82\xC9\xDB");
}

}  // namespace
