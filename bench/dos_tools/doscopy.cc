// The DOS benchmark's floor: what any rewrite of a file through DOS costs at
// least. Copies the file into a new one 256 KiB at a time with DOS's own
// read and write, commits the copy to the disk, erases the file and renames
// the copy to its name, as the program replaces a prompt file on DOS.
//   DOSCOPY <file>
#include <dos.h>
#include <fcntl.h>

#include <cstdio>

namespace {

constexpr unsigned kBlock = 256 * 1024;
constexpr const char* kCopyName = "DOSCOPY.TMP";
unsigned char block[kBlock];

int Fail(const char* what) {
  std::fprintf(stderr, "DOSCOPY: %s failed\r\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: DOSCOPY <file>\r\n", stderr);
    return 2;
  }
  int in = -1;
  int out = -1;
  if (_dos_open(argv[1], O_RDONLY, &in) != 0) return Fail("open");
  if (_dos_creat(kCopyName, _A_NORMAL, &out) != 0) return Fail("create");
  for (;;) {
    unsigned got = 0;
    if (_dos_read(in, block, kBlock, &got) != 0) return Fail("read");
    if (got == 0) break;
    unsigned wrote = 0;
    if (_dos_write(out, block, got, &wrote) != 0 || wrote != got) return Fail("write");
    if (got < kBlock) break;
  }
  if (_dos_commit(out) != 0) return Fail("commit");
  if (_dos_close(out) != 0 || _dos_close(in) != 0) return Fail("close");
  if (std::remove(argv[1]) != 0) return Fail("erase");
  if (std::rename(kCopyName, argv[1]) != 0) return Fail("rename");
  return 0;
}
