#include "console/text_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/directory_search.h"
#include "support/temp_dir.h"

namespace {

TEST(UpperCaseText, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCaseText("wctext.dat"), "WCTEXT.DAT");
  EXPECT_EQ(UpperCaseText("WcFText.Dat"), "WCFTEXT.DAT");
  EXPECT_EQ(UpperCaseText("@0e@ {a-z} `z`"), "@0E@ {A-Z} `Z`");
  // Code page 437 accented letters (e with acute, a with umlaut) stay.
  EXPECT_EQ(UpperCaseText("\x82\x84\xe1\x7f"), "\x82\x84\xe1\x7f");
  EXPECT_EQ(UpperCaseText(std::string("a\0b", 3)), std::string("A\0B", 3));
  EXPECT_EQ(UpperCaseText(""), "");
}

TEST(FileExists, SearchFindsOnlyOrdinaryFiles) {
  ScopedTempDir dir;
  const std::string long79(79, 'L');
  const std::string long80(80, 'M');
  WriteFileBytes("WCTEXT.DAT", "x");
  WriteFileBytes("TARV.CFG", "x");
  WriteFileBytes(".hidden", "x");
  WriteFileBytes(long79, "x");
  WriteFileBytes(long80, "x");
  mkdir("folder", 0755);
  mkdir("bbs", 0755);
  WriteFileBytes("bbs/TCTEXT.DAT", "x");
  mkdir("empty", 0755);
  mkdir("onlydirs", 0755);
  mkdir("onlydirs/SUB.DAT", 0755);
  WriteFileBytes("locked.dat", "x");
  chmod("locked.dat", 0444);
  ASSERT_EQ(symlink("WCTEXT.DAT", "LINK.DAT"), 0);
  ASSERT_EQ(symlink("nowhere", "DANGLING.DAT"), 0);
  ASSERT_EQ(symlink("folder", "DIRLINK.DAT"), 0);
  ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);

  const struct {
    std::string name;
    bool expected;
  } cases[] = {
      {"WCTEXT.DAT", true},
      {"wctext.dat", true},
      {"WcText.Dat", true},
      {"WCTEXT.DA", false},
      {"WCTEXT.DATX", false},
      {"*.DAT", true},
      {"*.cfg", true},
      {"WC*", true},
      {"W?TEXT.DAT", true},
      {"WCTEXT.DA?", true},
      {"WCTEXT.DAT?", false},
      {"*TEXT*", true},
      {"*", true},
      {"*.XYZ", false},
      {"locked.dat", true},      // read-only files are ordinary files
      {"folder", false},         // directories never match
      {"fold*", false},
      {".hidden", false},        // names beginning with "." are hidden
      {".*", false},
      {"*hidden", false},
      {".", false},
      {"..", false},
      {"LINK.DAT", true},        // a link to an ordinary file is one
      {"link.dat", true},
      {"DANGLING.DAT", false},
      {"DIRLINK.DAT", false},
      {"PIPE.DAT", false},       // special files never match
      {"bbs/TCTEXT.DAT", true},
      {"bbs/tctext.dat", true},
      {"bbs/*.DAT", true},
      {"./WCTEXT.DAT", true},
      {"bbs/WCTEXT.DAT", false},
      {"missing/WCTEXT.DAT", false},
      {"empty/*", false},
      {"onlydirs/*.DAT", false},
      {"bbs/", false},
      {"WCTEXT.DAT/", false},
      {"", false},
      {long79, true},
      {long79 + "XYZ", true},    // only the first 79 characters are looked at
      {long80, false},           // cut to 79, it names no file
      {std::string(78, 'M') + "*", true},
      {std::string("WCTEXT.DAT\0", 11), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.name), c.expected) << "name: \"" << c.name << "\"";
  }
}

TEST(FileExists, AbsolutePathsAndFilesTakenForDirectories) {
  ScopedTempDir dir;
  WriteFileBytes("WCTEXT.DAT", "x");
  EXPECT_TRUE(FileExists(dir.path() + "/WCTEXT.DAT"));
  EXPECT_TRUE(FileExists(dir.path() + "/wc*.dat"));
  EXPECT_FALSE(FileExists("/"));
  WriteFileBytes("plain", "x");
  EXPECT_FALSE(FileExists("plain/*"));
}

}  // namespace
