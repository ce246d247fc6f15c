// The wide character calls GoogleTest uses and DJGPP's C library lacks,
// declared for GoogleTest's own build (given to its files with -include) and
// defined in wide_characters.cc. Only the tests' build has them.
#pragma once

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t wcslen(const wchar_t* text);
int wcscmp(const wchar_t* left, const wchar_t* right);
wchar_t* wcsstr(const wchar_t* text, const wchar_t* part);
wint_t towlower(wint_t character);

#ifdef __cplusplus
}
#endif
