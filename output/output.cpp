// Output lines on standard output and in the log, and the check of the
// files the engine writes.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "output/output.h"
#include "records/control.h"

FILE *fdlog = nullptr;

// Why the first write to standard output failed; 0 while none has. Any
// thread that prints may be the one to see it.
static std::atomic<int> stdout_failure{0};

static void NoteStandardOutput() {
  int none = 0;
  if (ferror(stdout)) stdout_failure.compare_exchange_strong(none, errno ? errno : EIO);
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
  errno = 0;
  fwrite(line, 1, n + 1, out);
  fflush(out);
  if (out == stdout) NoteStandardOutput();
  if (line != small) free(line);
}

void ShowMessage(const char *text) {
  WriteLine(stdout, text);
  if (PBlock.logging && fdlog) WriteLine(fdlog, text);
}

static void LogMessage(const char *text) {
  if (fdlog) WriteLine(fdlog, text);
}

// Formats the line into a buffer that fits it, however long (a command
// echo carries a whole "position" line), and hands it to write.
static void WriteFormatted(void (*write)(const char *text), const char *format, va_list args) {
  char small[1024];
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, format, args);
  char *text = small;
  if (n >= 0 && (size_t)n >= sizeof small && (text = (char *)malloc((size_t)n + 1)))
    vsnprintf(text, (size_t)n + 1, format, again);
  if (!text) text = small;
  va_end(again);
  write(text);
  if (text != small) free(text);
}

void ShowMessageF(const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(ShowMessage, format, args);
  va_end(args);
}

void LogMessageF(const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(LogMessage, format, args);
  va_end(args);
}

void PrintF(const char *format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  vfprintf(stdout, format, args);
  va_end(args);
  fflush(stdout);
  NoteStandardOutput();
}

int StandardOutputWritten() {
  errno = 0;
  fflush(stdout);
  NoteStandardOutput();
  return !stdout_failure;
}

void ReportStandardOutput() {
  fprintf(stderr, "standard output: %s\n", strerror(stdout_failure.load() ? stdout_failure.load() : EIO));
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
