// Text files read line by line.
#include "output/textfile.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>

int ReadTextLine(FILE *f, TEXT_LINE *line) {
  size_t n = 0;
  for (;;) {
    if (line->capacity - n < 2) {
      size_t bigger = line->capacity ? line->capacity * 2 : 256;
      char *grown = (char *)realloc(line->text, bigger);
      if (!grown) return -1;
      line->text = grown;
      line->capacity = bigger;
    }
    // fgets takes an int: a huge buffer is filled a piece at a time.
    size_t room = line->capacity - n;
    if (room > 1 << 30) room = 1 << 30;
    if (!fgets(line->text + n, (int)room, f)) break;
    n += strlen(line->text + n);
    if (n && line->text[n - 1] == '\n') break;
  }
  line->length = n;
  if (line->text) line->text[n] = 0;
  // A read error ends the file; what was read before it is no line.
  return n && !ferror(f);
}

void CutLineEnd(TEXT_LINE *line) {
  while (line->length && (line->text[line->length - 1] == '\n' || line->text[line->length - 1] == '\r'))
    line->text[--line->length] = 0;
}

void FreeTextLine(TEXT_LINE *line) {
  free(line->text);
  memset(line, 0, sizeof *line);
}

FILE *OpenInput(const char *name, char *why, size_t size) {
  errno = 0;
  FILE *f = fopen(name, "r");
  if (!f) {
    snprintf(why, size, "cannot open %s", name);
    return nullptr;
  }
  int c = getc(f);
  if (c == EOF && ferror(f)) {
    snprintf(why, size, "cannot read %s: %s", name, strerror(errno ? errno : EIO));
    fclose(f);
    return nullptr;
  }
  if (c != EOF) ungetc(c, f);
  return f;
}

int InputReadWhole(FILE *f, const char *name, char *why, size_t size) {
  if (!ferror(f)) return 1;
  snprintf(why, size, "cannot read %s: %s", name, strerror(EIO));
  return 0;
}
