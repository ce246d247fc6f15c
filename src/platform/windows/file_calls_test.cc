// The DOS file layer over the Windows calls: error numbers, the read-only
// attribute, sharing, hidden files and the atomic replacement.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "runtime/binary_file.h"
#include "runtime/text_file.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

namespace {

// The halt message prints this place as four hex digits on each side of the colon, so the output
// checked below ends in 0006:0042.
constexpr ErrorPlace kPlace{kSegmentDos, 0x0042};

// Global so that the lambdas given to StopCode can use it without a capture. Tests share it, and
// the fixture must leave it closed and reset for the next one.
BinaryFile gFile;

struct WindowsFileCalls : testing::Test {
  ScopedTempDir dir;
  // A destructor's body runs before its members are destroyed, so a file a test left open is
  // closed before dir goes. The close runs under RunUntilHalt because it may halt too.
  ~WindowsFileCalls() override {
    if (gFile.fd >= 0) RunUntilHalt([] { CloseBinary(gFile, kPlace); });
    gFile = BinaryFile{};
  }
};

DWORD Attributes(const std::string& name) { return GetFileAttributesA(name.c_str()); }

// A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test goes on
// with the old attributes and the failure on record.
void Mark(const std::string& name, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), attributes)) << name;
}

// Gives -1 when the body runs to its end without a halt, so a call that wrongly succeeds fails the
// comparison with any of the codes expected here.
int StopCode(const std::function<void()>& body) {
  HaltOutcome outcome = RunUntilHalt(body);
  return outcome.exitCode.value_or(-1);
}

TEST_F(WindowsFileCalls, MissingFileAndMissingFolderAreErrors2And3) {
  EXPECT_EQ(StopCode([] { OpenBinary(gFile, "WCTEXT.DAT", kPlace); }), 2);
  EXPECT_EQ(StopCode([] { OpenBinary(gFile, "nodir\\WCTEXT.DAT", kPlace); }), 3);
  // A create needs no file at the name, so only the missing folder can stop it.
  EXPECT_EQ(StopCode([] { CreateTemporaryBinary(gFile, "nodir\\TARVPRO.TMP", kPlace); }), 3);
  // The same stop as the first one, read through its message: exit code 2 is printed with three
  // digits, as 002.
  HaltOutcome outcome = RunUntilHalt([] { OpenBinary(gFile, "WCTEXT.DAT", kPlace); });
  EXPECT_EQ(outcome.standardOutput, "Runtime error 002 at 0006:0042.\n");
}

TEST_F(WindowsFileCalls, ReadOnlyAttributeRefusesOpenAndCreateWithError5) {
  WriteFileBytes("WCTEXT.DAT", "prompt");
  Mark("WCTEXT.DAT", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(StopCode([] { OpenBinary(gFile, "WCTEXT.DAT", kPlace); }), 5);
  EXPECT_EQ(StopCode([] { CreateTemporaryBinary(gFile, "WCTEXT.DAT", kPlace); }), 5);
  // Cleared again because Windows refuses to delete a read-only file. The bytes compared next show
  // that the refused create did not empty the file first.
  Mark("WCTEXT.DAT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "prompt");
}

TEST_F(WindowsFileCalls, FileAnotherProgramHoldsIsASharingViolationGivenAs5) {
  WriteFileBytes("WCTEXT.DAT", "prompt");
  // A share mode of 0 shuts out every other open while this handle lives, even one from the same
  // process. Windows reports that as a sharing violation, its error 32, and the program must give
  // 5.
  HANDLE held = CreateFileA("WCTEXT.DAT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(StopCode([] { OpenBinary(gFile, "WCTEXT.DAT", kPlace); }), 5);
  CloseHandle(held);
}

TEST_F(WindowsFileCalls, ReadsWritesAndSeesTheEnd) {
  WriteFileBytes("WCTEXT.DAT", "0123456789");
  OpenBinary(gFile, "wctext.dat", kPlace);  // the file system ignores letter case
  char buffer[8] = {};
  EXPECT_FALSE(AtEndOfFile(gFile, kPlace));
  // Ten bytes read in blocks of eight give 8 and then 2: a short read at the end returns its count
  // and does not halt.
  EXPECT_EQ(ReadBinary(gFile, buffer, 8, kPlace), 8u);
  EXPECT_EQ(ReadBinary(gFile, buffer, 8, kPlace), 2u);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  // The position stands at 10 after the reads, so these two bytes extend the file to 12 and
  // overwrite nothing.
  EXPECT_EQ(WriteBinary(gFile, "ab", 2, kPlace), 2u);
  SyncBinary(gFile, kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "0123456789ab");
  // The second close must find gFile already marked as closed by the first one, and halts with
  // 103.
  EXPECT_EQ(StopCode([] { CloseBinary(gFile, kPlace); }), 103);
}

TEST_F(WindowsFileCalls, CreateReplacesAHiddenLeftoverWithAFreshFile) {
  WriteFileBytes("TARVPRO.TMP", "stale");
  Mark("TARVPRO.TMP", FILE_ATTRIBUTE_HIDDEN);
  // Windows denies a CREATE_ALWAYS over a hidden file when the call does not name the hidden
  // attribute too, so a plain truncating create would halt here with error 5.
  CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "");
  EXPECT_EQ(Attributes("TARVPRO.TMP") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Leaves gFile open on purpose: the replacement works on the open file and checks it against the
// name. The caller closes it afterwards.
void WriteTemporary(const std::string& bytes) {
  CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace);
  WriteBinary(gFile, bytes.data(), bytes.size(), kPlace);
  SyncBinary(gFile, kPlace);
}

// Hidden and system stay as the old file had them; the archive mark is set
// whatever the old file had, so a backup by the mark takes the new file.
TEST_F(WindowsFileCalls, ReplacementTakesThePromptFilesPlaceAndMarks) {
  // Only these marks are compared, since a file can carry others, such as the compressed mark its
  // folder hands down. Read-only is in the mask though no row wants it, so a new file that came
  // out read-only would fail.
  constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_READONLY;
  // The wanted marks are the old hidden and system bits plus archive. An old file with hidden
  // alone, 0x2, gives 0x2 | 0x20 = 0x22.
  const struct {
    DWORD old;
    DWORD wanted;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "old marks " << std::hex << c.old);
    WriteFileBytes("WCTEXT.DAT", "old");
    Mark("WCTEXT.DAT", c.old);
    WriteTemporary("new");
    // Must come before the rename, which puts the new file at this name and takes the old file's
    // marks away with it.
    MatchModeAndOwner(gFile, "WCTEXT.DAT", kPlace);
    ReplaceFileAtomically(gFile, "WCTEXT.DAT", kPlace);
    CloseBinary(gFile, kPlace);
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "new");
    EXPECT_EQ(Attributes("WCTEXT.DAT") & kMarks, c.wanted);
    // No attributes means no such name: the temporary file was moved, not copied.
    EXPECT_EQ(Attributes("TARVPRO.TMP"), INVALID_FILE_ATTRIBUTES);
    Mark("WCTEXT.DAT", FILE_ATTRIBUTE_NORMAL);
    // The next row then starts with a new prompt file, whose marks are its own and not left over
    // from this round.
    ASSERT_TRUE(DeleteFileA("WCTEXT.DAT"));
  }
  // Without a prompt file the temporary file simply takes the name.
  WriteTemporary("first");
  // No file has this name, so there are no marks to take over. That counts as success, not as
  // error 2.
  MatchModeAndOwner(gFile, "TCTEXT.DAT", kPlace);
  ReplaceFileAtomically(gFile, "TCTEXT.DAT", kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), "first");
}

// Someone who may write the folder moves the open temporary file away and
// puts another file at its name: that one never becomes the prompt file.
TEST_F(WindowsFileCalls, ReplacementRefusesAFileSwappedInAtTheTemporaryName) {
  WriteFileBytes("WCTEXT.DAT", "old");
  WriteTemporary("new");
  // Windows lets an open file be renamed only if its handle shares deletion, so this also shows
  // how gFile was opened.
  ASSERT_TRUE(MoveFileA("TARVPRO.TMP", "ELSEWHERE.TMP"));
  WriteFileBytes("TARVPRO.TMP", "planted");
  // The name now leads to a file with another file index than the one open in gFile, and the
  // replacement stops before its rename. That is why the prompt file still reads "old".
  EXPECT_EQ(StopCode([] { ReplaceFileAtomically(gFile, "WCTEXT.DAT", kPlace); }), 5);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "old");
}

TEST_F(WindowsFileCalls, TemporaryFileIsMadeAfreshOverAStaleOne) {
  // Longer than "fresh", so any bytes kept from the old file would show in the comparison.
  WriteFileBytes("TARVPRO.TMP", "stale from a stopped run");
  Mark("TARVPRO.TMP", FILE_ATTRIBUTE_HIDDEN);
  WriteTemporary("fresh");
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "fresh");
  EXPECT_EQ(Attributes("TARVPRO.TMP") & FILE_ATTRIBUTE_HIDDEN, 0u);
  // A read-only file or a folder at the name is refused, and left.
  Mark("TARVPRO.TMP", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(StopCode([] { CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace); }), 5);
  // DeleteFileA fails on a read-only file, and the file must be gone before a folder can take its
  // name.
  Mark("TARVPRO.TMP", FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(DeleteFileA("TARVPRO.TMP"));
  ASSERT_TRUE(CreateDirectoryA("TARVPRO.TMP", nullptr));
  EXPECT_EQ(StopCode([] { CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace); }), 5);
}

TEST_F(WindowsFileCalls, OwnFilesAreOnlyPlainFiles) {
  ASSERT_TRUE(CreateDirectoryA("TARV.CFG", nullptr));
  EXPECT_EQ(StopCode([] { OpenOwnBinary(gFile, "TARV.CFG", kPlace); }), 5);
  TextFile log;
  ASSERT_TRUE(CreateDirectoryA("TARVLOG.LOG", nullptr));
  EXPECT_EQ(StopCode([&] { AppendText(log, "TARVLOG.LOG", kPlace); }), 5);
  EXPECT_EQ(StopCode([&] { RewriteText(log, "TARVLOG.LOG", kPlace); }), 5);
  // A device name is no file of the program's own either.
  EXPECT_EQ(StopCode([] { OpenOwnBinary(gFile, "NUL", kPlace); }), 5);
}

// Every line goes to the log's end as it is at that moment, so lines another
// program added meanwhile stay.
TEST_F(WindowsFileCalls, AppendedLinesGoToTheEndWhateverElseWasAdded) {
  WriteFileBytes("TARVLOG.LOG", "first\r\n");
  TextFile log;
  // Opened while the log holds 7 bytes. If the writes kept to that position, "mine" would land on
  // top of the other program's line.
  AppendText(log, "TARVLOG.LOG", kPlace);
  // Another run adds its line meanwhile, as runs in one folder do.
  HANDLE other = CreateFileA("TARVLOG.LOG", FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << "the log is shared with other runs";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(other, "other\r\n", 7, &written, nullptr));
  CloseHandle(other);
  WriteTextLine(log, "mine", kPlace);
  CloseText(log, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "first\r\nother\r\nmine\r\n");
}

TEST_F(WindowsFileCalls, AppendingCutsAtTheEndOfFileMark) {
  // The length is given as 12: six bytes of line, the 1Ah mark and five bytes after it.
  WriteFileBytes("TARVLOG.LOG", std::string("line\r\n\x1a junk", 12));
  TextFile log;
  // The mark sits at offset 6, and the log is cut there before anything is added. Otherwise the
  // new line would stand behind the mark, where a DOS reader stops.
  AppendText(log, "TARVLOG.LOG", kPlace);
  WriteTextLine(log, "next", kPlace);
  CloseText(log, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "line\r\nnext\r\n");
  // The same variable is opened again after its close, and this time the old lines go.
  RewriteText(log, "TARVLOG.LOG", kPlace);
  WriteTextLine(log, "fresh", kPlace);
  CloseText(log, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "fresh\r\n");
}

}  // namespace
