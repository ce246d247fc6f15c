// The command line on DOS: the raw command tail from the program segment
// prefix, as DOS programs have always read it. DJGPP's start-up code would
// otherwise make arguments of its own from it first, expanding wildcards,
// reading response files (an argument such as "@0E@" names one), taking
// quotes away and reading DJGPP.ENV; the program wants none of that, so each
// is turned off here (these names are the start-up code's own, which it
// takes from the program in place of its defaults).
#include "platform/command_line_source.h"

#include <crt0.h>
#include <go32.h>
#include <sys/movedata.h>

#include "platform/dos/command_tail.h"

extern "C" {

int _crt0_startup_flags = _CRT0_FLAG_DISALLOW_RESPONSE_FILES | _CRT0_FLAG_KEEP_QUOTES |
                          _CRT0_FLAG_PRESERVE_UPPER_CASE | _CRT0_FLAG_USE_DOS_SLASHES;

char** __crt0_glob_function(char*) { return nullptr; }

void __crt0_load_environment_file(char*) {}

}  // extern "C"

std::string ProcessCommandLine(int, const char* const*) {
  unsigned char area[128] = {};
  dosmemget(_go32_info_block.linear_address_of_original_psp + 0x80, sizeof area, area);
  return CommandTailText(area, sizeof area);
}
