#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  for (int i = 1; i <= ParamCount(); ++i) args.push_back(ParamStr(i));
  return args;
}

struct SplitCase {
  std::string line;
  std::vector<std::string> expected;
};

TEST(CommandLine, SplitsIntoRunsAboveCode32) {
  const std::string x127(127, 'x');
  const SplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"WCTEXT.DAT @0E@ @07@", {"WCTEXT.DAT", "@0E@", "@07@"}},
      {"  lead  and   trail  ", {"lead", "and", "trail"}},
      {"tab\tand\x01"
       "ctrl\x1f"
       "sep",
       {"tab", "and", "ctrl", "sep"}},
      {"\"quoted words\" stay 'apart'", {"\"quoted", "words\"", "stay", "'apart'"}},
      {"\x80\xff \xe1x", {"\x80\xff", "\xe1x"}},
      {"/C", {"/C"}},
      {x127 + "cut", {x127}},
      {std::string(120, 'a') + " bcdefghij", {std::string(120, 'a'), "bcdefg"}},
      {std::string(126, 'a') + " b", {std::string(126, 'a')}},
  };
  for (const SplitCase& c : cases) {
    SetCommandLineText(c.line);
    EXPECT_EQ(Arguments(), c.expected) << "line: \"" << c.line << "\"";
    EXPECT_EQ(ParamCount(), static_cast<int>(c.expected.size())) << "line: \"" << c.line << "\"";
  }
}

TEST(CommandLine, ArgumentsAreJoinedBySingleBlanksThenCut) {
  std::string first(100, 'f');
  std::string second(40, 's');
  const char* argv[] = {"zezera21", first.c_str(), "", second.c_str(), "never"};
  SetCommandLine(5, argv);
  // 100 + blank + blank (the empty argument) + 25 characters of the second.
  ASSERT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), first);
  EXPECT_EQ(ParamStr(2), std::string(25, 's'));
}

// Stands for the terminal's conversion: every "e" with an accent (two
// bytes, C3 A9) becomes one byte, 82h.
std::string ShortenAccents(std::string_view argument) {
  std::string result;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument.substr(i, 2) == "\xC3\xA9") {
      result += '\x82';
      ++i;
    } else {
      result += argument[i];
    }
  }
  return result;
}

TEST(CommandLine, ArgumentsAreConvertedBeforeTheCutAndTheSplit) {
  // 63 two-byte characters, a blank and 63 more: 127 characters, 253 bytes.
  std::string accents;
  for (int i = 0; i < 63; ++i) accents += "\xC3\xA9";
  const std::string both = accents + " " + accents;
  const char* argv[] = {"zezera21", both.c_str(), "lost"};
  SetCommandLine(3, argv, ShortenAccents);
  ASSERT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), std::string(63, '\x82'));
  EXPECT_EQ(ParamStr(2), std::string(63, '\x82'));
  // Counted in bytes, the first argument alone fills the line.
  SetCommandLine(3, argv);
  ASSERT_EQ(ParamCount(), 1);
  EXPECT_EQ(ParamStr(1), accents);
}

TEST(CommandLine, ProgramNameIsNotAnArgumentAndBlanksInsideSplit) {
  const char* argv[] = {"/usr/bin/zezera21", "wctext.dat", "@0E@ @07@"};
  SetCommandLine(3, argv);
  ASSERT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(1), "wctext.dat");
  EXPECT_EQ(ParamStr(2), "@0E@");
  EXPECT_EQ(ParamStr(3), "@07@");
}

TEST(CommandLine, ParamStrOutsideTheCountIsEmpty) {
  SetCommandLineText("one two");
  EXPECT_EQ(ParamStr(0), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(1000), "");
  const char* argv[] = {"zezera21"};
  SetCommandLine(1, argv);
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
}

}  // namespace
