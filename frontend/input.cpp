// Non-blocking command input, output lines and the log, word splitting.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "frontend/frontend.h"
#include "platform/platform.h"

// Lines are collected without a fixed limit up to MAX_LINE characters (a
// "position" line of a long game runs to many thousands); a longer line is
// dropped whole, never cut into pieces that would run as other commands.
enum { READ_CHUNK = 4095, MAX_LINE = 1 << 20 };

struct GROWING_TEXT {
  char *text;
  int length;
  int capacity;
};

static void Append(GROWING_TEXT *g, const char *bytes, int n) {
  if (g->length + n + 1 > g->capacity) {
    int capacity = g->capacity ? g->capacity : 4096;
    while (g->length + n + 1 > capacity) capacity *= 2;
    char *grown = (char *)realloc(g->text, (size_t)capacity);
    if (!grown) exit(1);
    g->text = grown;
    g->capacity = capacity;
  }
  memcpy(g->text + g->length, bytes, (size_t)n);
  g->length += n;
  g->text[g->length] = 0;
}

static GROWING_TEXT inbuf;        // complete lines, each ended by '@'
static GROWING_TEXT partial;      // the start of a line whose end has not arrived
static GROWING_TEXT command;      // the line being executed
static bool overlong = false;     // the current partial line is being dropped
static bool input_ended = false;  // standard input is closed: finish what is buffered, then quit

// A line feed or NUL ends a line; empty lines are dropped.
static void TakeBytes(const char *bytes, int n) {
  for (int i = 0; i < n; i++) {
    char ch = bytes[i];
    if (ch == '\n' || ch == 0) {
      if (overlong)
        ShowMessage(PBlock.protocol == PROTOCOL_UCI ? "info string input line too long, ignored"
                                                    : "input line too long, ignored");
      else if (partial.length) {
        Append(&partial, "@", 1);
        Append(&inbuf, partial.text, partial.length);
      }
      partial.length = 0;
      overlong = false;
      continue;
    }
    if (overlong) continue;
    if (partial.length >= MAX_LINE) {
      overlong = true;
      partial.length = 0;
      continue;
    }
    Append(&partial, &ch, 1);
  }
}

static void ReadWaitingInput() {
  static bool first = true;
  if (first) {
    first = false;
    if (!InputIsPipe()) InputConsoleSetup();
  }
  if (input_ended) return;
  int waiting = InputWaiting();
  if (waiting == 0) return;
  char bytes[READ_CHUNK];
  int n = (waiting == INPUT_END) ? INPUT_END : InputRead(bytes, READ_CHUNK);
  if (n > 0) {
    TakeBytes(bytes, n);
  } else if (n == INPUT_END) {
    // A last line without its line end still counts.
    char end = '\n';
    TakeBytes(&end, 1);
    input_ended = true;
  }
}

// Moves the first complete line of inbuf into line; false when there is
// none yet.
static bool TakeLine(GROWING_TEXT *line) {
  char *at = inbuf.text ? strchr(inbuf.text, '@') : nullptr;
  if (!at) return false;
  int n = (int)(at - inbuf.text);
  line->length = 0;
  Append(line, inbuf.text, n);
  memmove(inbuf.text, at + 1, (size_t)(inbuf.length - n - 1) + 1);
  inbuf.length -= n + 1;
  line->text[strcspn(line->text, "\r\n")] = 0;
  return true;
}

// A dialogue inside a command (the board editor) or a batch tool (the
// match, which serves "quit") reads its lines from the same source as the
// commands, into a buffer of its own.
const char *WaitingInputLine(int *ended) {
  static GROWING_TEXT dialogue;
  ReadWaitingInput();
  *ended = 0;
  if (TakeLine(&dialogue)) return dialogue.text;
  *ended = input_ended;
  return nullptr;
}

void PollQuitOnly(const char *refusal) {
  for (;;) {
    int ended;
    const char *line = WaitingInputLine(&ended);
    if (!line) return;
    const char *word = GetWord(line);
    if (!strcmp(word, "quit")) {
      AtomicStore(PBlock.stop_search, STOP_COMMAND);
      AtomicStore(PBlock.quit, 1);
    } else if (word[0]) {
      ShowMessage(refusal);
    }
  }
}

const char *NextInputLine() {
  for (;;) {
    int ended;
    const char *line = WaitingInputLine(&ended);
    if (line || ended) return line;
    SleepMs(1);
  }
}

void UserInput() {
  ReadWaitingInput();
  if (!TakeLine(&command)) {
    if (input_ended) {
      // The interface has gone: stop and end as after "quit".
      AtomicStore(PBlock.stop_search, STOP_COMMAND);
      AtomicStore(PBlock.quit, 1);
    }
    return;
  }

  if (PBlock.protocol == PROTOCOL_UCI || !strcmp(command.text, "uci")) {
    if (!command.text[0]) return;
    if (PBlock.logging) ShowMessageF("CMD: %s", command.text);
    UciCommand(command.text);
  } else if (command.text[0]) {
    ConsoleCommand(command.text);
  }
}

// One write and one flush per line, so lines of different threads do not
// mix inside a line.
static void WriteLine(FILE *out, const char *text) {
  size_t n = strlen(text);
  char small[1024];
  char *line = n + 2 <= sizeof small ? small : (char *)malloc(n + 2);
  if (!line) return;
  memcpy(line, text, n);
  line[n] = '\n';
  fwrite(line, 1, n + 1, out);
  fflush(out);
  if (line != small) free(line);
}

void ShowMessage(const char *text) {
  WriteLine(stdout, text);
  if (PBlock.logging && fdlog) WriteLine(fdlog, text);
}

void LogMessage(const char *text) {
  if (fdlog) WriteLine(fdlog, text);
}

// Formats into a buffer that fits the text, however long (a command echo
// carries a whole "position" line).
static char *Format(char *small, size_t size, const char *format, va_list args) {
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(small, size, format, args);
  char *text = small;
  if (n >= 0 && (size_t)n >= size && (text = (char *)malloc((size_t)n + 1))) vsnprintf(text, (size_t)n + 1, format, again);
  if (!text) text = small;
  va_end(again);
  return text;
}

void ShowMessageF(const char *format, ...) {
  char small[1024];
  va_list args;
  va_start(args, format);
  char *text = Format(small, sizeof small, format, args);
  va_end(args);
  ShowMessage(text);
  if (text != small) free(text);
}

void LogMessageF(const char *format, ...) {
  char small[1024];
  va_list args;
  va_start(args, format);
  char *text = Format(small, sizeof small, format, args);
  va_end(args);
  LogMessage(text);
  if (text != small) free(text);
}

void PrintF(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
  fflush(stdout);
}

int ReadInt(const char *text) {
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

// Tokens of game text: brackets stand alone; a tab separates tokens as a
// blank does; other control characters and bytes above 127 are dropped
// from a token without ending it.
char *NextWord(const char *text) {
  static const char *cursor = nullptr;
  static char token[256];
  if (text) cursor = text;
  if (!cursor) return nullptr;
  while (IsBlank(*cursor)) cursor++;
  if (!*cursor) return nullptr;
  if (strchr("{}()", *cursor)) {
    token[0] = *cursor++;
    token[1] = 0;
    return token;
  }
  int n = 0;
  while (*cursor && !IsBlank(*cursor) && !strchr("{}()", *cursor)) {
    unsigned char ch = (unsigned char)*cursor++;
    if (ch >= 32 && ch < 128 && n < 255) token[n++] = (char)ch;
  }
  token[n] = 0;
  return token;
}

// ------------------------------------------------------------ files written

// The reason of the first failure: the errno of the failing call, or EIO
// when the stream recorded an error whose errno has since been lost.
static int Finish(FILE *f, const char *name, bool close) {
  int reason = 0;
  if (fflush(f) != 0) reason = errno ? errno : EIO;
  if (!reason && ferror(f)) reason = EIO;
  if (close && fclose(f) != 0 && !reason) reason = errno ? errno : EIO;
  if (!reason) return 1;
  ShowMessageF("%s: %s", name, strerror(reason));
  return 0;
}

int CheckWrites(FILE *f, const char *name) {
  errno = 0;
  return Finish(f, name, false);
}

int CloseWrites(FILE *f, const char *name) {
  errno = 0;
  return Finish(f, name, true);
}
