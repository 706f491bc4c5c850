// The game session: setting up the game position and playing moves on it,
// starting a search on the search threads, stopping it, and reporting it.
#pragma once
#include "board/board.h"
#include "eval/eval.h"
#include "eval/params.h"

// Sets the game position up from text; a refusal is reported in the
// current language and leaves the position as it was.
int SetGamePosition(const char *text);
// Whether the game began at the initial position: only such games use the
// book.
extern int game_from_start;
// The half-move clock and move number that the text of the last set-up
// named, for the FEN tag of a saved game: 0 and 1 when it named none or p
// is not the position it set up.
void SetupCounters(const POSITION *p, int *clock, int *number);
// Plays a game move on the game position, dropping the line that was taken
// back. A game of any length goes on: when the undo stack is full, the
// moves before the last capture or pawn move are dropped first.
void PlayGameMove(MOVE m);
// Asks a running search to end and waits until every search thread is idle.
void StopSearchAndWait();
// The same, then reports the stopped search (as the main loop would) so
// that a command running a search of its own or changing the position
// leaves no search mode set.
void StopSearchAndReport();
// At the end of input: a search that ends by its own limits runs on and
// is answered as usual, one that waits for "stop" is stopped now (and
// self-play ends). True once no search is left to answer.
bool ReadyToEnd();
// Starts the requested search: the clock, InitSearch, the busy flags.
void StartSearch();
// Reports a finished search (and plays on in self-play), as the main loop
// does; the search mode returns to none.
void CompleteSearch();
// Set by an analysis command that arrives while a search runs: the table
// is emptied when the next search starts.
extern int clear_before_search;
// Puts the parameter file in force over the built-in set (empty or
// "<empty>": the built-in set itself), stopping a running search first; 1 with a line saying so in message
// (PARAM_MESSAGE bytes), or 0 with the reason and the parameters in force
// unchanged.
int UseParamFile(const char *file, char *message);
// The set of a parameter file read over the built-in set (an empty name:
// the built-in set itself) into *into, nothing put in force; 0 with the
// reason in message.
int ComposeParams(const char *file, PERSONALITY *into, char *message);
// Value index of parameter f set in the parameters in force, held within
// its range, stopping a running search first.
void SetParamValue(const PARAM &f, int index, int value);
