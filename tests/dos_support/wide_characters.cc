// wcslen, wcscmp, wcsstr and towlower for GoogleTest in the DOS build, whose
// C library has none of them. Plain loops: the tests compare a few short
// texts with them, and only ASCII letters have a lower case here.
#include "wide_characters.h"

extern "C" {

size_t wcslen(const wchar_t* text) {
  size_t length = 0;
  while (text[length] != L'\0') ++length;
  return length;
}

int wcscmp(const wchar_t* left, const wchar_t* right) {
  while (*left != L'\0' && *left == *right) {
    ++left;
    ++right;
  }
  if (*left == *right) return 0;
  return *left < *right ? -1 : 1;
}

wchar_t* wcsstr(const wchar_t* text, const wchar_t* part) {
  const size_t partLength = wcslen(part);
  for (;; ++text) {
    size_t k = 0;
    while (k < partLength && text[k] == part[k]) ++k;
    if (k == partLength) return const_cast<wchar_t*>(text);
    if (*text == L'\0') return nullptr;
  }
}

wint_t towlower(wint_t character) {
  return character >= L'A' && character <= L'Z' ? character - L'A' + L'a' : character;
}
}
