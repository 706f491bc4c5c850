// Non-blocking command input: the lines of standard input.
#include <cstdlib>
#include <cstring>
#include "frontend/input.h"
#include "frontend/words.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"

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

// The next whole line into line: null when none has arrived, with *ended
// set once input has ended and no line is left.
static char *WaitingLine(GROWING_TEXT *line, int *ended) {
  ReadWaitingInput();
  *ended = 0;
  if (TakeLine(line)) return line->text;
  *ended = input_ended;
  return nullptr;
}

// A dialogue inside a command (the board editor) or a batch tool (the
// match, which serves "quit") reads its lines from the same source as the
// commands, into a buffer of its own.
static const char *WaitingInputLine(int *ended) {
  static GROWING_TEXT dialogue;
  return WaitingLine(&dialogue, ended);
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

char *NextCommandLine(int *ended) { return WaitingLine(&command, ended); }
