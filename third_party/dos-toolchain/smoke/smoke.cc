// The DOS toolchain's own test: what a C++ DOS program needs of the
// compiler, libstdc++, DJGPP's libc and the DPMI host, each check named by
// what would fail without it. Run from SMOKE.BAT in DOSBox.
//   SMOKE PUSHKEY   stores a key in the BIOS keyboard buffer (for ALL)
//   SMOKE ALL       every check; exit code = the number of failures
//   SMOKE STDIN     reads standard input's first line; exit 0 if "hello"
//   SMOKE EXIT n    exits with code n
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <locale>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <conio.h>
#include <dpmi.h>
#include <go32.h>
#include <pc.h>
#include <sys/farptr.h>

namespace {

int Failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++Failures;
}

// libstdc++'s case tables over DJGPP's, which have an EOF slot first.
void CheckCtype() {
  const auto& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
  bool same = true;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    same = same && ctype.toupper(ch) == static_cast<char>(std::toupper(c)) &&
           ctype.tolower(ch) == static_cast<char>(std::tolower(c));
  }
  Check(same && ctype.toupper('a') == 'A' && ctype.tolower('Z') == 'z',
        "std::ctype<char> cases equal the C library's");
}

[[gnu::noinline]] void Throw(int depth) {
  if (depth == 0) throw std::runtime_error("deep");
  Throw(depth - 1);
}

// The unwinder: libgcc's, through the frames' .eh_frame.
void CheckExceptions() {
  std::string what;
  try {
    Throw(5);
  } catch (const std::exception& e) {
    what = e.what();
  }
  Check(what == "deep", "an exception thrown five calls down is caught");
}

// shared_ptr's atomic access takes a lock from libstdc++'s lock pool.
void CheckSharedPtr() {
  auto shared = std::make_shared<std::string>("pool");
  std::weak_ptr<std::string> weak = shared;
  auto loaded = std::atomic_load(&shared);
  Check(loaded && *loaded == "pool" && shared.use_count() == 2 && weak.lock(),
        "shared_ptr, weak_ptr and atomic_load");
}

void CheckStrings() {
  std::vector<std::string> fruit = {"pear", "apple", "fig"};
  std::sort(fruit.begin(), fruit.end());
  std::ostringstream out;
  out << fruit.front() << ' ' << 2.5 << ' ' << std::to_string(-123456);
  char number[16];
  std::snprintf(number, sizeof number, "%.3f", 3.14159);
  Check(out.str() == "apple 2.5 -123456" && std::strcmp(number, "3.142") == 0,
        "strings, streams and printf of doubles");
}

// Extended memory from the DPMI host, beyond what DOS itself has.
void CheckMemory() {
  std::vector<unsigned char> big(4u << 20);
  std::iota(big.begin(), big.end(), static_cast<unsigned char>(0));
  unsigned long sum = std::accumulate(big.begin(), big.end(), 0ul);
  Check(sum == 255ul * 128 * (big.size() / 256), "4 MB allocated, written and read");
}

// The timer: steady_clock moves on, at about the right speed.
void CheckClock() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(200)) {
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  Check(ms >= 200 && ms < 2000, "steady_clock: a 200 ms wait");
}

// Binary files: bytes DOS text mode would change, kept; a rename.
void CheckFiles() {
  const std::string bytes("\r\n\x1a\0\xdb end", 9);
  std::remove("SMOKE.TMP");
  std::remove("SMOKE.DAT");
  std::FILE* file = std::fopen("SMOKE.TMP", "wb");
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = file && std::fclose(file) == 0 && ok;
  ok = ok && std::rename("SMOKE.TMP", "SMOKE.DAT") == 0;
  std::string back(32, '\0');
  file = ok ? std::fopen("SMOKE.DAT", "rb") : nullptr;
  if (file) {
    back.resize(std::fread(&back[0], 1, back.size(), file));
    std::fclose(file);
  }
  Check(ok && back == bytes && std::remove("SMOKE.DAT") == 0, "a binary file written, renamed and read back");
}

// The text screen at B800h through a far pointer, and conio.
void CheckScreen() {
  const unsigned row24 = 0xB8000 + 24 * 160;
  _farpokew(_dos_ds, row24, 0x1F00 | 'T');
  gotoxy(2, 25);
  textattr(0x4E);
  cputs("ok");
  Check(_farpeekw(_dos_ds, row24) == (0x1F00 | 'T') && _farpeekw(_dos_ds, row24 + 2) == (0x4E00 | 'o'),
        "the screen at B800h, written and read back");
}

// The key SMOKE PUSHKEY stored, from the BIOS keyboard (int 16h).
void CheckKey() {
  const bool waiting = kbhit();
  const int key = waiting ? getkey() : -1;  // never wait: a lost key fails, it does not hang
  Check(key == 'Y' && !kbhit(), "the key stored by an earlier run, read through the BIOS");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // every line out before a hang
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "PUSHKEY") {
    __dpmi_regs regs{};
    regs.h.ah = 0x05;
    regs.x.cx = (0x15 << 8) | 'Y';
    __dpmi_int(0x16, &regs);
    return regs.h.al;  // 0: stored
  }
  if (mode == "EXIT" && argc > 2) return std::atoi(argv[2]);
  if (mode == "STDIN") {
    char line[64] = {};
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    line[std::strcspn(line, "\r\n")] = '\0';
    std::printf("read \"%s\"\n", line);
    return std::strcmp(line, "hello") == 0 ? 0 : 1;
  }
  if (mode != "ALL") return 99;
  std::printf("GCC %s, C++ %ld\n", __VERSION__, static_cast<long>(__cplusplus));
  CheckCtype();
  CheckExceptions();
  CheckSharedPtr();
  CheckStrings();
  CheckMemory();
  CheckClock();
  CheckFiles();
  CheckScreen();
  CheckKey();
  std::printf("%d failure(s)\n", Failures);
  return Failures;
}
