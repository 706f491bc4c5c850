// Front end: start-up, input and output, the command languages, the game
// session, move notation and the board display.
#pragma once
#include <cstdint>
#include <cstdio>
#include "board/board.h"
#include "frontend/control.h"

extern FILE *fdlog;
extern const char logfile[];
extern const char version[];
extern int uci_extra;
extern int selfplay;
extern int computer;  // the colour the program plays, or NEITHER_SIDE
extern double start;
extern int wTimerRes;
// The depth limit of the "-d" switch (MAX_DEPTH without it): a UCI go without a
// depth word searches to it.
extern int8_t depth_setting;

// Batch tools chosen by the switches.
extern int batch_anepd, batch_scan_mode, batch_match, batch_tune;
// The file of "-scan_pgn1/2/3" and "-match" (one name for all four).
extern char scan_file[140];

// Start-up defaults of PBlock, and reading the switches.
void SetDefaults();
void ReadSwitches(int argc, char **argv);
// Builds every table and the main thread's block, reads the switches and
// sets up the initial position; 0 when an allocation fails.
int StartUp(int argc, char **argv);

// Input and output.
void UserInput();
void ShowMessage(const char *text);
void LogMessage(const char *text);
// printf-style forms of ShowMessage, LogMessage and plain standard output.
void ShowMessageF(const char *format, ...) __attribute__((format(printf, 1, 2)));
void LogMessageF(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PrintF(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *GetWord(const char *text);
// The whole number at the start of a text, 0 when there is none; numbers
// beyond the range of a 32-bit integer read as its nearest end, the same
// in every build.
int ReadInt(const char *text);
char *NextWord(const char *text);
// The next line of the command source for a dialogue inside a command
// (the board editor), waiting for it; null at the end of input.
const char *NextInputLine();
// The same without waiting: null when no whole line has arrived, with
// *ended set once input has ended and no line is left.
const char *WaitingInputLine(int *ended);

// Command languages.
void UciCommand(char *line);
void ConsoleCommand(char *line);
// The board, or the evaluation breakdown when debug is set.
void ShowPosition();

// Game session.
// Sets the game position up from text; a refusal is reported in the
// current language and leaves the position as it was.
int SetGamePosition(const char *text);
// Whether the game began at the initial position: only such games use the
// book.
extern int game_from_start;
// Plays a game move on the main position when the undo stack has room for
// it and the deepest search; otherwise says so and returns 0.
int PlayGameMove(MOVE m);
// Asks a running search to end and waits until every search thread is idle.
void StopSearchAndWait();
// Starts the requested search: the clock, InitSearch, the busy flags.
void StartSearch();
// Reports a finished search (and plays on in self-play), as the main loop
// does; the search mode returns to none.
void CompleteSearch();
// Set by an analysis command that arrives while a search runs: the table
// is emptied when the next search starts.
extern int clear_before_search;
// Whether m is one of the legal moves of the position.
int IsLegalMoveOf(POSITION *p, MOVE m);

// Notation.
char *MoveToStr(MOVE m, char *buffer);
char *MoveToStrNonNull(MOVE m, char *buffer);
void GenMoveStrings(POSITION *p, MOVE m, char *coord, char *san, char *file_form, char *rank_form);
int IsValidMove(char *text, MOVE *move);
// Where the move of a game-file token starts: at its first letter or at
// the "0-" of castling, after any move number and dots; null when the
// token holds no move ("1.", "1-0", "*").
const char *GameMoveStart(const char *token);
// A move token of a game file (PGN, EPD "bm") read against the game position.
int ReadGameMove(const char *token, MOVE *move);

// Display.
char BoardChar(const POSITION *p, int sq);
void ShowBoard(const POSITION *p);
// Evaluates the game position and prints the breakdown term by term.
void ShowEvalInfo();

// Board editor and game record.
void EditBoard();
// Before the game position changes: self-play ends, and a running search
// is stopped and reported.
void StopForNewPosition();
// Moves made and taken back on the game position for other ends (perft,
// book probes) write over the recorded moves past undo_count: these keep
// them (room for UNDO_SIZE moves) and put them back.
void SaveRecordTail(MOVE *tail);
void RestoreRecordTail(const MOVE *tail);
// Allocates the table at PBlock.hash_mb, which draws new hash keys: the
// game is taken back to its start while the old keys still match its
// history and played again under the new ones, so that the repetition
// check keeps finding its earlier positions. 0, or -1 when the table
// cannot be allocated.
int ResizeTTable();
void UndoCommand();
void ForwardCommand();
void JumpCommand(int ply);
void LoadGame(const char *file, const char *selector);
void LoadCommand(const char *file, const char *selector);
void SaveGame();
