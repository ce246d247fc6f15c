// The power-loss record itself: that it catches a replacement made without
// a sync, which is what the program's own runs are held against.
#include <gtest/gtest.h>

#include <string>

#include "runtime/binary_file.h"
#include "support/power_loss.h"
#include "support/temp_dir.h"

namespace {

constexpr ErrorPlace kPlace{kSegmentDos, 0x0077};

void Replace(const std::string& bytes, bool sync) {
  BinaryFile file;
  CreateTemporaryBinary(file, "NEW.TMP", kPlace);
  WriteBinary(file, bytes.data(), bytes.size(), kPlace);
  if (sync) SyncBinary(file, kPlace);
  ReplaceFileAtomically(file, "DATA.DAT", kPlace);
  CloseBinary(file, kPlace);
}

TEST(PowerLossRecorder, FindsTheReplacementWhoseDataWasNotSynced) {
  const struct {
    bool sync;
    bool wholeAtEveryCut;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sync ? "synced" : "not synced");
    ScopedTempDir dir;
    WriteFileBytes("DATA.DAT", "old data");
    const std::string fresh(200000, 'n');
    PowerLossRecorder recorder;
    Replace(fresh, c.sync);
    EXPECT_EQ(ReadFileBytes("DATA.DAT"), fresh);
    bool whole = true;
    for (std::size_t cut = 0; cut <= recorder.Events(); ++cut) {
      for (const RebootedDirectory& way : recorder.AfterCut(cut)) {
        auto it = way.files.find("DATA.DAT");
        if (it == way.files.end() || (it->second != "old data" && it->second != fresh))
          whole = false;
      }
    }
    EXPECT_EQ(whole, c.wholeAtEveryCut);
  }
}

// A cut undoes what the directory's last sync did not cover, and drops or
// tears what the file's last sync did not cover.
TEST(PowerLossRecorder, DropsWhatWasNotDurable) {
  ScopedTempDir dir;
  PowerLossRecorder recorder;
  BinaryFile file;
  CreateTemporaryBinary(file, "A.TMP", kPlace);
  const std::string bytes(3 * 65536 + 10, 'a');
  WriteBinary(file, bytes.data(), bytes.size(), kPlace);
  CloseBinary(file, kPlace);
  ASSERT_EQ(recorder.Events(), 2u);  // the create, one write at the close
  EXPECT_EQ(recorder.Event(1), "create A.TMP");
  const std::vector<RebootedDirectory> ways = recorder.AfterCut(2);
  ASSERT_GE(ways.size(), 3u);
  EXPECT_TRUE(ways[0].files.empty()) << ways[0].how;        // the create undone
  EXPECT_EQ(ways[1].files.at("A.TMP"), "") << ways[1].how;  // made, but no data
  EXPECT_EQ(recorder.AsLeft().at("A.TMP"), bytes);
}

}  // namespace
