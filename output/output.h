// Output lines: what the engine shows on standard output and copies to the
// log, and the check of the files it writes.
#pragma once
#include <cstdio>

// The log file ("vorn.log"), null when there is none.
extern FILE *fdlog;

void ShowMessage(const char *text);
// printf-style forms of ShowMessage, of a line for the log alone, and of
// plain standard output.
void ShowMessageF(const char *format, ...) __attribute__((format(printf, 1, 2)));
void LogMessageF(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PrintF(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Files the engine writes: a write that failed (a full disk) must not pass
// for success. CheckWrites flushes f and CloseWrites also closes it; when a
// write or the close failed, either shows one line "NAME: reason" and
// returns 0, else 1. After a failed CheckWrites the file is closed with
// fclose, so the failure is reported once.
int CheckWrites(FILE *f, const char *name);
int CloseWrites(FILE *f, const char *name);

// Standard output of a batch tool: 1 while every line written to it has
// arrived (it is flushed first), 0 once a write failed (a full disk, a
// closed pipe); the failure is remembered with its reason.
int StandardOutputWritten();
// The one line, on standard error, saying why standard output failed.
void ReportStandardOutput();
