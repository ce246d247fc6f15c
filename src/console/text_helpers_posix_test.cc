#include "console/text_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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
      {"WC*.*", true},
      {"W?TEXT.DAT", true},
      {"WCTEXT.DA?", true},
      {"WCTEXT.DAT?", true},  // "?" at the end of the extension may match nothing
      {"*TEXT*", true},       // no dot: names without an extension, such as long79
      {"*", true},
      {"*.XYZ", false},
      {"locked.dat", true},  // read-only files are ordinary files
      {"folder", false},     // directories never match
      {"fold*", false},
      {".hidden", false},  // names beginning with "." are hidden
      {".*", false},
      {"*.hidden", false},
      {".", false},
      {"..", false},
      {"LINK.DAT", true},  // a link to an ordinary file is one
      {"link.dat", true},
      {"DANGLING.DAT", false},
      {"DIRLINK.DAT", false},
      {"PIPE.DAT", false},  // special files never match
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
      {long79 + "XYZ", true},  // only the first 79 characters are looked at
      {long80, false},         // cut to 79, it names no file
      {std::string(78, 'M') + "*", true},
      {std::string("WCTEXT.DAT\0", 11), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.name), c.expected) << "name: \"" << c.name << "\"";
  }
}

// The wildcards as a DOS directory search matches them, on the name before
// the last dot and the extension after it: "?" is one character, or none at
// the end of its part; "*" takes the rest of its part, whatever the pattern
// has after it there; a pattern without a dot only finds names without an
// extension, and "*.*" finds every file.
TEST(FileExists, WildcardsMatchAsADosSearchDoes) {
  const struct {
    std::vector<std::string> files;
    std::string pattern;
    bool expected;
  } cases[] = {
      {{"WCTEXT.DAT"}, "WCTEXT?.DAT", true},  // "?" before the dot: one or none
      {{"WCTEXT.DAT"}, "WCTEXT??.DAT", true},
      {{"WCTEXTR.DAT"}, "WCTEXT?.DAT", true},
      {{"WCTEXTRS.DAT"}, "WCTEXT?.DAT", false},
      {{"WCTEXT.DAT"}, "WCTEX?.DAT", true},
      {{"WCTEX.DAT"}, "WCTEX?T.DAT", false},  // not at the end: the T is still wanted
      {{"WCTEXT.DAT"}, "?CTEXT.DAT", true},
      {{"CTEXT.DAT"}, "?CTEXT.DAT", false},  // at the start it is one character
      {{"WCTEXT.DA"}, "WCTEXT.DA?", true},   // "?" at the end of the extension
      {{"WCTEXT.DAT"}, "WCTEXT.DAT?", true},
      {{"WCTEXT"}, "WCTEXT.???", true},  // no extension at all
      {{"WCTEXT"}, "WCTEXT?", true},
      {{"WCTEXT.DAT"}, "WCTEXT.D?", false},
      {{"WCTEXT.DAT"}, "W*T.DAT", true},  // "*" in the middle: the T is never looked at
      {{"WXYZ.DAT"}, "W*T.DAT", true},
      {{"AXYZ.DAT"}, "W*T.DAT", false},
      {{"WCTEXT.DAT"}, "WCTEXT.D*X", true},  // in the middle of the extension
      {{"WCTEXT.DAT"}, "WCTEXT.X*", false},
      {{"WCTEXT.DAT"}, "WC*", false},  // no dot in the pattern: no extension
      {{"WCTEXT"}, "WC*", true},
      {{"WCTEXT.DAT"}, "*", false},
      {{"WCTEXT.DAT"}, "*.*", true},
      {{"NOEXT"}, "*.*", true},
      {{"WCTEXT."}, "*.*", true},
      {{"WCTEXT.DAT"}, "*.", false},
      {{"NOEXT"}, "*.", true},
      {{"wctext.dat"}, "WCTEXT?.D?T", true},  // case-blind as ever
      {{"WCTEXT.DAT.BAK"}, "*.BAK", true},    // the extension is after the last dot
      {{"WCTEXT.DAT.BAK"}, "WCTEXT.*", false},
      {{"WCTEXT.DAT.BAK"}, "WCTEXT.DAT.*", true},
      {{"LONGPROMPTNAME.TEXT"}, "LONGPROMPT?????.TEXT", true},  // parts past 8.3 matched whole
      {{"LONGPROMPTNAME.TEXT"}, "LONGPROMPT*.TE?T", true},
      {{"LONGPROMPTNAME.TEXT"}, "LONGPROMP.TEX", false},
      {{"LONGPROMPTNAME.TEXT"}, "LONGPROMPTNAME.TEXT", true},  // no wildcard: the whole name
      {{"LONGPROMPTNAME.TEXT"}, "longpromptname.text", true},
      {{"WCTEXT.DAT"}, "WCTEXT.DAT ", false},
      {{"WCTEXT.DAT", "TCTEXT.DAT"}, "?CTEXT.DAT", true},
      {{".WCTEXT"}, "*.*", false},  // hidden, as before
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    std::string files;
    for (const std::string& file : c.files) {
      WriteFileBytes(file, "x");
      files += " " + file;
    }
    EXPECT_EQ(FileExists(c.pattern), c.expected)
        << "pattern \"" << c.pattern << "\", files" << files;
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
