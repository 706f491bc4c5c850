// The words of a command line: the first word of a text, and whole numbers.
#pragma once

// The first word of text (blanks and tabs separate words; a line end ends
// it), at most 128 characters, in a buffer that the next call reuses.
char *GetWord(const char *text);
// The whole number at the start of a text, 0 when there is none; numbers
// beyond the range of a 32-bit integer read as its nearest end, the same
// in every build.
int ReadInt(const char *text);
