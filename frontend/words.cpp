// The words of a command line.
#include <cstdint>
#include <cstdlib>
#include "board/board.h"
#include "frontend/words.h"

int ReadInt(const char *text) {
  // strtoll stops at the ends of long long, so a number too long even for 64 bits still clamps to
  // the right end below.
  long long n = strtoll(text, nullptr, 10);
  return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : (int)n;
}

char *GetWord(const char *text) {
  static char word[129];
  while (IsBlank(*text)) text++;
  int n = 0;
  while (n < 128 && text[n] && text[n] != '\n' && text[n] != '\r' && !IsBlank(text[n])) {
    word[n] = text[n];
    n++;
  }
  word[n] = 0;
  return word;
}
