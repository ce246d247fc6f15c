/* The DOS toolchain's test of its C compiler: DJGPP's libc and libm as a
   C program sees them. Exit code 0 when every line is right. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  char text[64];
  int failures = 0;
  snprintf(text, sizeof text, "%.4f %d %s", sqrt(2.0), abs(-42), strerror(ENOENT) ? "errno" : "");
  printf("%s\n", text);
  failures += strcmp(text, "1.4142 42 errno") != 0;
  failures += fopen("NO_SUCH.FIL", "rb") != NULL || errno != ENOENT;
  printf("%d failure(s)\n", failures);
  return failures;
}
