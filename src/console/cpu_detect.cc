#include "console/cpu_detect.h"

const std::array<ShortText, 5> CpuNames = {"", "8086", "80286", "80386", "80486"};

#if defined(__i386__)

// An 8086 pushes SP as it stands after the push has decremented it; every
// later processor pushes the value from before the push.
static bool PushesDecrementedStackPointer() {
  std::uint16_t pushed;
  std::uint16_t current;
  __asm__ __volatile__(
      "pushw %%sp\n\t"
      "popw %0\n\t"
      "movw %%sp, %1"
      : "=r"(pushed), "=r"(current)
      :
      : "memory");
  return pushed != current;
}

// An 80286 in real mode keeps flag bits 12-15 clear, so bit 14 set by POPF
// reads back as 0. The flags are put back afterwards: bit 14 is the nested
// task flag in protected mode and must not stay set.
static bool FlagsBit14Sticks() {
  std::uint16_t after;
  __asm__ __volatile__(
      "pushfw\n\t"
      "popw %%ax\n\t"
      "movw %%ax, %%cx\n\t"
      "orw $0x4000, %%ax\n\t"
      "pushw %%ax\n\t"
      "popfw\n\t"
      "pushfw\n\t"
      "popw %%ax\n\t"
      "pushw %%cx\n\t"
      "popfw"
      : "=a"(after)
      :
      : "ecx", "cc", "memory");
  return (after & 0x4000) != 0;
}

// The alignment-check flag (EFLAGS bit 18) exists from the 80486 on; an
// 80386 cannot change it. The stack is aligned to 4 first, since with the
// flag set an unaligned push or pop would fault where the system enforces
// alignment checks. EFLAGS and ESP are restored before returning.
static bool AlignmentCheckToggles() {
  std::uint32_t changed;
  __asm__ __volatile__(
      "movl %%esp, %%edx\n\t"
      "andl $-4, %%esp\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "movl %%eax, %%ecx\n\t"
      "xorl $0x40000, %%eax\n\t"
      "pushl %%eax\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "pushl %%ecx\n\t"
      "popfl\n\t"
      "movl %%edx, %%esp\n\t"
      "xorl %%ecx, %%eax"
      : "=a"(changed)
      :
      : "ecx", "edx", "cc", "memory");
  return (changed & 0x40000) != 0;
}

std::uint8_t DetectCpu() {
  if (PushesDecrementedStackPointer()) return 1;
  if (!FlagsBit14Sticks()) return 2;
  if (!AlignmentCheckToggles()) return 3;
  return 4;
}

#else

// In 64-bit mode, and on processors other than the x86, the 16-bit stack and
// flags tests cannot be carried out; every such processor is of the 80486
// class or later, so no test is made.
std::uint8_t DetectCpu() { return 4; }

#endif
