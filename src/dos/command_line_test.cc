/*
 * Checks how a command line becomes numbered arguments, feeding it either as one raw text or as an
 * argv array. Both setters replace the line that ParamCount and ParamStr then read, so each case
 * sets its own before asking. Any character up to code 32 separates, quotes group nothing, and
 * text past 127 characters is dropped.
 */
#include "dos/command_line.h"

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
  // The limit counts separators too: 120 letters and a blank leave room for six of the nine that
  // follow, and after 126 letters the blank is the 127th, so the b is lost.
  const SplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"WCTEXT.DAT @0E@ @07@", {"WCTEXT.DAT", "@0E@", "@07@"}},
      {"  lead  and   trail  ", {"lead", "and", "trail"}},
      {"tab\tand\x01" "ctrl\x1f" "sep", {"tab", "and", "ctrl", "sep"}},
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
  // The cut falls inside the second argument, so "never" must not show up at all.
  const char* argv[] = {"zezera21", first.c_str(), "", second.c_str(), "never"};
  SetCommandLine(5, argv);
  // 100 + blank + blank (the empty argument) + 25 characters of the second.
  ASSERT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), first);
  EXPECT_EQ(ParamStr(2), std::string(25, 's'));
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
  // Index 0 gives an empty string, not the program's name.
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
