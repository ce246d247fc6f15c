// DOS's calls through DJGPP's C library (_dos_*) and, for those it lacks,
// int 21h through the DPMI host (__dpmi_int), with names and data passed in
// the transfer buffer below 1 MiB.
#include "platform/dos/dos_calls.h"

#include <dos.h>
#include <dpmi.h>
#include <go32.h>
#include <sys/movedata.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/error_from_dos_call.h"
#include "platform/error_numbers.h"

namespace {

static_assert(sizeof(_find_t) <= sizeof(DosSearch::area), "the search record fits");

// The critical-error handler, a few bytes of real-mode code in DOS memory:
//   mov cs:[10h], di     ; the device's code
//   mov byte cs:[12h], 1 ; noted
//   mov al, 3            ; fail the call
//   iret
constexpr unsigned char kHandlerCode[] = {0x2E, 0x89, 0x3E, 0x10, 0x00, 0x2E, 0xC6,
                                          0x06, 0x12, 0x00, 0x01, 0xB0, 0x03, 0xCF};
constexpr unsigned kHandlerCodeAt = 0x10;
constexpr unsigned kHandlerNotedAt = 0x12;
// The handler's segment (0: none installed).
unsigned long gHandlerLinear = 0;

// The program's error number for a call that set the carry flag.
int Failed(int dosError) { return DosErrorNumber(dosError, TakeCriticalErrorCode()); }

// Runs int 21h; 0, or the error number when the carry flag is set.
int Int21(__dpmi_regs& regs) {
  regs.x.ss = regs.x.sp = 0;  // the host's own real-mode stack
  __dpmi_int(0x21, &regs);
  if ((regs.x.flags & 1) != 0) return Failed(regs.x.ax);
  TakeCriticalErrorCode();
  return 0;
}

// A result of the C library's _dos_* calls: DOS's number, or 0.
int Result(unsigned dosError) {
  if (dosError != 0) return Failed(static_cast<int>(dosError));
  TakeCriticalErrorCode();
  return 0;
}

// Puts a name into the transfer buffer at offset at, ending with a zero.
// False when it does not fit (or holds a zero of its own).
bool NameToTransferBuffer(const std::string& name, unsigned at) {
  if (name.find('\0') != std::string::npos || name.size() + 1 + at > 512) return false;
  dosmemput(name.c_str(), name.size() + 1, __tb + at);
  return true;
}

// DOS reads and writes at most 64 KiB less one byte at once.
constexpr std::size_t kLargestTransfer = 0xFE00;

}  // namespace

int DosOpen(const std::string& name, unsigned mode, int& handle) {
  if (name.find('\0') != std::string::npos) return kErrorFileNotFound;
  return Result(_dos_open(name.c_str(), mode, &handle));
}

int DosCreateNew(const std::string& name, int& handle) {
  if (name.find('\0') != std::string::npos) return kErrorPathNotFound;
  return Result(_dos_creatnew(name.c_str(), 0, &handle));
}

int DosRead(int handle, void* data, std::size_t count, std::size_t& got) {
  got = 0;
  unsigned done = 0;
  const auto ask = static_cast<unsigned>(std::min(count, kLargestTransfer));
  if (const int err = Result(_dos_read(handle, data, ask, &done))) return err;
  got = done;
  return 0;
}

int DosWrite(int handle, const void* data, std::size_t count, std::size_t& done) {
  done = 0;
  if (count == 0) {
    __dpmi_regs regs{};
    regs.h.ah = 0x40;
    regs.x.bx = static_cast<unsigned short>(handle);
    regs.x.cx = 0;
    return Int21(regs);
  }
  const char* bytes = static_cast<const char*>(data);
  while (done < count) {
    unsigned wrote = 0;
    const auto ask = static_cast<unsigned>(std::min(count - done, kLargestTransfer));
    if (const int err = Result(_dos_write(handle, bytes + done, ask, &wrote))) return err;
    done += wrote;
    if (wrote < ask) break;  // the disk is full
  }
  return 0;
}

int DosSeek(int handle, int from, std::int64_t offset, std::int64_t& position) {
  __dpmi_regs regs{};
  regs.h.ah = 0x42;
  regs.h.al = static_cast<unsigned char>(from);
  regs.x.bx = static_cast<unsigned short>(handle);
  const auto at = static_cast<std::uint32_t>(offset);
  regs.x.cx = static_cast<unsigned short>(at >> 16);
  regs.x.dx = static_cast<unsigned short>(at & 0xFFFF);
  if (const int err = Int21(regs)) return err;
  position = (static_cast<std::int64_t>(regs.x.dx) << 16) | regs.x.ax;
  return 0;
}

int DosCommit(int handle) {
  __dpmi_regs regs{};
  regs.h.ah = 0x68;
  regs.x.bx = static_cast<unsigned short>(handle);
  __dpmi_int(0x21, &regs);
  if ((regs.x.flags & 1) == 0) {
    TakeCriticalErrorCode();
    return 0;
  }
  if (regs.x.ax != 1) return Failed(regs.x.ax);
  // DOS before 3.3 has no commit: closing a duplicate writes the same out.
  TakeCriticalErrorCode();
  __dpmi_regs dup{};
  dup.h.ah = 0x45;
  dup.x.bx = static_cast<unsigned short>(handle);
  if (const int err = Int21(dup)) return err;
  return DosClose(dup.x.ax);
}

int DosClose(int handle) { return Result(_dos_close(handle)); }

int DosDelete(const std::string& name) {
  if (!NameToTransferBuffer(name, 0)) return kErrorFileNotFound;
  __dpmi_regs regs{};
  regs.h.ah = 0x41;
  regs.x.ds = static_cast<unsigned short>(__tb >> 4);
  regs.x.dx = static_cast<unsigned short>(__tb & 0x0F);
  return Int21(regs);
}

int DosRename(const std::string& from, const std::string& to) {
  if (!NameToTransferBuffer(from, 0) || !NameToTransferBuffer(to, 256)) return kErrorFileNotFound;
  __dpmi_regs regs{};
  regs.h.ah = 0x56;
  regs.x.ds = static_cast<unsigned short>(__tb >> 4);
  regs.x.dx = static_cast<unsigned short>(__tb & 0x0F);
  regs.x.es = regs.x.ds;
  regs.x.di = static_cast<unsigned short>(regs.x.dx + 256);
  return Int21(regs);
}

int DosGetAttributes(const std::string& name, unsigned& attributes) {
  if (name.find('\0') != std::string::npos) return kErrorFileNotFound;
  return Result(_dos_getfileattr(name.c_str(), &attributes));
}

int DosSetAttributes(const std::string& name, unsigned attributes) {
  if (name.find('\0') != std::string::npos) return kErrorFileNotFound;
  return Result(_dos_setfileattr(name.c_str(), attributes));
}

int DosDeviceInformation(int handle, unsigned& information) {
  __dpmi_regs regs{};
  regs.x.ax = 0x4400;
  regs.x.bx = static_cast<unsigned short>(handle);
  if (const int err = Int21(regs)) return err;
  information = regs.x.dx;
  return 0;
}

int DosForceDuplicate(int handle, int onto) {
  __dpmi_regs regs{};
  regs.h.ah = 0x46;
  regs.x.bx = static_cast<unsigned short>(handle);
  regs.x.cx = static_cast<unsigned short>(onto);
  return Int21(regs);
}

void DosFlushAllBuffers() {
  __dpmi_regs regs{};
  regs.h.ah = 0x0D;
  Int21(regs);
}

bool ShareInstalled() {
  __dpmi_regs regs{};
  regs.x.ax = 0x1000;
  __dpmi_int(0x2F, &regs);
  return regs.h.al == 0xFF;
}

namespace {

void TakeFound(const _find_t& entry, DosFoundEntry& found) {
  found.attributes = entry.attrib;
  found.name.assign(entry.name, strnlen(entry.name, sizeof entry.name));
}

}  // namespace

int DosFindFirst(const std::string& pattern, unsigned attributes, DosSearch& search,
                 DosFoundEntry& found) {
  if (pattern.find('\0') != std::string::npos) return kErrorFileNotFound;
  auto* entry = reinterpret_cast<_find_t*>(search.area);
  if (const int err = Result(_dos_findfirst(pattern.c_str(), attributes, entry))) return err;
  TakeFound(*entry, found);
  return 0;
}

int DosFindNext(DosSearch& search, DosFoundEntry& found) {
  auto* entry = reinterpret_cast<_find_t*>(search.area);
  if (const int err = Result(_dos_findnext(entry))) return err;
  TakeFound(*entry, found);
  return 0;
}

void InstallCriticalErrorHandler() {
  if (gHandlerLinear != 0) return;
  int selector = 0;
  const int segment = __dpmi_allocate_dos_memory(2, &selector);  // 32 bytes
  if (segment == -1) return;  // no DOS memory: DOS's own handler stays
  const unsigned long linear = static_cast<unsigned long>(segment) << 4;
  unsigned char image[32] = {};
  std::memcpy(image, kHandlerCode, sizeof kHandlerCode);
  dosmemput(image, sizeof image, linear);
  __dpmi_raddr vector{};
  vector.offset16 = 0;
  vector.segment = static_cast<unsigned short>(segment);
  if (__dpmi_set_real_mode_interrupt_vector(0x24, &vector) != 0) return;
  gHandlerLinear = linear;
}

int TakeCriticalErrorCode() {
  if (gHandlerLinear == 0) return kNoCriticalError;
  unsigned char noted = 0;
  dosmemget(gHandlerLinear + kHandlerNotedAt, 1, &noted);
  if (noted == 0) return kNoCriticalError;
  unsigned char code = 0;
  dosmemget(gHandlerLinear + kHandlerCodeAt, 1, &code);
  noted = 0;
  dosmemput(&noted, 1, gHandlerLinear + kHandlerNotedAt);
  return code;
}
