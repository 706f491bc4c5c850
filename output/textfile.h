// Text files read line by line: lines of any length, and the files the
// batch tools read checked before anything is written.
#pragma once
#include <cstddef>
#include <cstdio>

// One line of a text file as read, its line end (LF or CR LF) included
// when it had one; the buffer grows to fit any line.
struct TEXT_LINE {
  char *text;
  size_t capacity;
  size_t length;
};
// 1 with the next line in line->text, 0 at the end of the file or after a
// read error (ferror tells which), -1 when memory ran out for the line.
int ReadTextLine(FILE *f, TEXT_LINE *line);
// The line without its line end.
void CutLineEnd(TEXT_LINE *line);
void FreeTextLine(TEXT_LINE *line);

// Opens a file for reading and reads its first byte back, so that a folder
// or a file that cannot be read is refused before anything is written.
// Null with the one line for the user in why: "cannot open NAME" or
// "cannot read NAME: reason".
FILE *OpenInput(const char *name, char *why, size_t size);
// After a file has been read to its end: 1 when every read succeeded, else
// 0 with "cannot read NAME: reason" in why.
int InputReadWhole(FILE *f, const char *name, char *why, size_t size);
