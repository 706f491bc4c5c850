// Training positions from self-play: "-gen_data FILE GAMES [settings]"
// plays games of the engine against itself at a node count (or a depth)
// per move from the initial position after a few random plies, and
// appends the quiet positions of each game with their search scores and
// the game's result to FILE as 32-byte records, a whole game at a time.
// "-dump_data FILE [N]" prints the records of a file as text.
#pragma once
#include <cstdint>
#include "board/board.h"

enum { GEN_MAX_OPTIONS = 32, GEN_FILE_NAME = 1024 };

// What a run plays. The options are "NAME=VALUE" texts that the front end
// sets as the UCI "setoption" would before the first game.
struct GEN_SETTINGS {
  int mode;  // 0 no run, GEN_MODE_PLAY or GEN_MODE_DUMP
  char file[GEN_FILE_NAME];
  int64_t games;  // games to write; records to print for a dump (0: all)
  int64_t nodes;  // node limit of a move (when depth is 0)
  int depth;      // a fixed depth per move in place of the node limit
  int plies;      // random legal plies before the first search
  uint64_t seed;
  int seed_given;  // 0: the seed is drawn from the clock
  int option_count;
  const char *options[GEN_MAX_OPTIONS];
  char error[160];  // the fault of the command line, empty when none
};
enum { GEN_MODE_PLAY = 1, GEN_MODE_DUMP = 2 };
enum { GEN_DEFAULT_NODES = 5000, GEN_DEFAULT_PLIES = 8, GEN_HASH_MB = 16 };
extern GEN_SETTINGS gen_settings;

// Reads the words after "-gen_data FILE GAMES" from argv[*i] on, pairs of a
// setting and its value (nodes, depth, plies, seed, option), and leaves
// *i on the last word used. A fault goes to gen_settings.error.
void ReadGenSettings(int argc, char **argv, int *i);

// How a game ends and what it is worth, decided before a position is
// searched (the rules and the tablebases) or after (the scores).
// Adjudication by the search scores, from white's side: a win once one
// side has scored GEN_WIN_SCORE or more for GEN_WIN_PLIES plies in a row;
// a draw from ply GEN_DRAW_FROM_PLY on once the score has stayed within
// GEN_DRAW_SCORE for GEN_DRAW_PLIES plies; a draw at GEN_MAX_PLIES.
enum {
  GEN_OPENING_LIMIT = 500,
  GEN_WIN_SCORE = 1000,
  GEN_WIN_PLIES = 8,
  GEN_DRAW_SCORE = 10,
  GEN_DRAW_PLIES = 12,
  GEN_DRAW_FROM_PLY = 80,
  GEN_MAX_PLIES = 400
};
enum { RESULT_BLACK_WON = 0, RESULT_DRAW = 1, RESULT_WHITE_WON = 2, RESULT_NONE = -1 };

// The result of the game position by the rules (mate, stalemate, a third
// repetition, fifty moves, too little material to mate) or by the
// tablebases when they answer it; RESULT_NONE while the game goes on.
int RuleResult(POSITION *p);

// The runs of scores that adjudicate a game.
struct GEN_ADJUDICATION {
  int win_run;   // plies in a row with |score| >= GEN_WIN_SCORE for one side (sign: whose)
  int draw_run;  // plies in a row with |score| <= GEN_DRAW_SCORE
};
// Adds a search score (white's side) found at game ply ply; the result it
// decides, or RESULT_NONE.
int AdjudicateScore(GEN_ADJUDICATION *a, int score_white, int ply);

// Whether a searched position becomes a training record: its side to move
// is not in check, the move chosen is neither a capture nor a promotion,
// and the score (side to move's) is neither a mate nor a tablebase score.
bool KeepPosition(POSITION *p, MOVE best, int score);

// The search limits and settings of a run from gen_settings.
void PrepareGenSearch();
// One game from the position of fen, without random plies or a limit on
// its first score, under the limits PrepareGenSearch set: its result
// (RESULT_NONE when fen is refused), its records (labelled) in *records.
struct PACKED_POSITION;
int PlayGenGame(const char *fen, const PACKED_POSITION **records, int *count);

// "-gen_data": plays gen_settings.games games into gen_settings.file and
// prints the totals (games, positions, positions per second). 0 when it
// ran; 1 after a one-line report when the file cannot be used or written.
int GenerateData();
// "-dump_data": one line "FEN | score | result" a record (result 1.0, 0.5
// or 0.0 from white's side); 1 after a one-line report when the file
// cannot be read or is not whole records.
int DumpData();
