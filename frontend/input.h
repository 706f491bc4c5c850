// Command input: the lines of standard input, read without blocking, and
// the words of a line.
#pragma once

// Reads the waiting input and runs the next whole line as a command.
void UserInput();
char *GetWord(const char *text);
// The whole number at the start of a text, 0 when there is none; numbers
// beyond the range of a 32-bit integer read as its nearest end, the same
// in every build.
int ReadInt(const char *text);
// The next line of the command source for a dialogue inside a command
// (the board editor), waiting for it; null at the end of input.
const char *NextInputLine();
// Input while a tool runs (the tuner, an EPD run, a match): only "quit" is
// read, and it stops the search and ends the run after the work in
// progress; any other line is refused with the one line refusal, since a
// command run inside the tool would change its position, its search or its
// results. The end of input is no quit: a run started without input goes on.
void PollQuitOnly(const char *refusal);
