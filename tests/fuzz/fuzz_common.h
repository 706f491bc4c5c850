// Shared set-up of the fuzz targets: the engine starts once per fuzzing
// process, silently, in a scratch directory of its own, and every target
// feeds one input through one reader of outside text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "board/board.h"

// Starts the engine the first time it is called: a fresh scratch
// directory under $TMPDIR (or /tmp) becomes the working directory, so
// every file a command writes (log, trace.txt, tmp.pgn, book.opn, ...)
// lands there; standard output goes to /dev/null and standard input is
// empty, so a dialogue inside a command ends at once.
void FuzzStartUp();

// Writes bytes to a file of the scratch directory.
void WriteScratchFile(const char *name, const uint8_t *data, size_t size);

// The input as one line: everything up to the first line end or NUL.
std::string FirstLine(const uint8_t *data, size_t size);

// Puts the game position back to the initial one with an empty history and
// the control record back to the fuzzing defaults (a 1 MB table, one
// search block, silent, no book).
void ResetEngine();

// Runs the searches a command asked for the way the main loop does, but in
// the calling thread (the pool is ended at start-up), with every search
// cut to a few hundred nodes; a ponder or infinite search is
// stopped once its limit is reached, and self-play ends after a few moves.
void RunRequestedSearches();

// Aborts the fuzzer with a message when a condition a reader promises
// does not hold.
void FuzzCheck(bool ok, const char *what, const std::string &detail);

// Whether the position record is whole: the invariant check, and a FEN
// that reads back to the same keys.
std::string PositionText(const POSITION *p);

// Checks the game position and every position of its history: the
// invariants of the record, and keys that match the boards.
void CheckGame(const std::string &input);

// The first `most` lines of an input (line ends: LF, CR LF or NUL).
#include <vector>
std::vector<std::string> InputLines(const uint8_t *data, size_t size, size_t most);

// The changes a command line gets before it runs, so that no input can
// outgrow the fuzzer's memory or time: a table of at most 16 MB, at most
// perft to depth 3, a "tune" range of at most 50.
void TameLine(std::string &line);
// Whether a line may run at all: no "trace" (its file grows without end),
// no "load" of a path outside the scratch directory, no change of the
// thread count (the searches run in the fuzzing thread).
bool LineAllowed(const std::string &line);

// Runs up to eight lines of an input, one after the other on a fresh game,
// in the language given (PROTOCOL_UCI or PROTOCOL_CONSOLE), with the
// searches they ask for; the game is checked after every line.
void RunCommandLines(const uint8_t *data, size_t size, int protocol);

// Writes the input as the position file `name` of the EPD tools, searched
// to `depth` under a fixed time that never runs out.
void UsePositionFile(const char *name, const uint8_t *data, size_t size, int depth);
