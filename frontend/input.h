// Command input: the lines of standard input, read without blocking.
#pragma once

// Reads the waiting input and gives the next whole line (without its line
// end; empty when it held only a carriage return), in a buffer that the next call reuses; null when no
// whole line has arrived, with *ended set once input has ended and no line
// is left.
char *NextCommandLine(int *ended);
// The next line of the command source for a dialogue inside a command
// (the board editor), waiting for it; null at the end of input.
const char *NextInputLine();
// Input while a tool runs (the tuner, an EPD run, a match): only "quit" is
// read, and it stops the search and ends the run after the work in
// progress; any other line is refused with the one line refusal, since a
// command run inside the tool would change its position, its search or its
// results. The end of input is no quit: a run started without input goes on.
void PollQuitOnly(const char *refusal);
