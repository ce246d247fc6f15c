#include "platform/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

TEST(ResolveFileName, FindsTheSpellingOnDisk) {
  ScopedTempDir dir;
  mkdir("sub", 0755);
  for (const char* name : {"WCTEXT.DAT", "Mixed.Cfg", "sub/TCTEXT.DAT", "lower.log", "b.dat",
                           "B.DAT", "\x82t\x82.txt"}) {
    WriteFileBytes(name, "x");
  }
  const struct {
    std::string typed;
    std::string expected;
  } cases[] = {
      {"WCTEXT.DAT", "WCTEXT.DAT"},  // exists as typed
      {"wctext.dat", "WCTEXT.DAT"},  // only the case differs
      {"WcText.Dat", "WCTEXT.DAT"},
      {"MIXED.CFG", "Mixed.Cfg"},
      {"LOWER.LOG", "lower.log"},
      {"b.dat", "b.dat"},                    // as typed wins over another spelling
      {"b.DAT", "B.DAT"},                    // first in byte order: "B.DAT" < "b.dat"
      {"sub/tctext.dat", "sub/TCTEXT.DAT"},  // the directory part is kept as typed
      {"./wctext.dat", "./WCTEXT.DAT"},
      {"missing.dat", "missing.dat"},  // nothing there: as typed
      {"nodir/wctext.dat", "nodir/wctext.dat"},
      {"wctext.da", "wctext.da"},          // a prefix is another name
      {"\x82T\x82.TXT", "\x82t\x82.txt"},  // letters fold, the bytes above 127 stay
      {"\x90t\x90.txt", "\x90t\x90.txt"},  // an accented capital is not the same byte
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveFileName(c.typed), c.expected) << "typed: \"" << c.typed << "\"";
  }
}

}  // namespace
