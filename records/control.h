// The program-control record: the settings of the session, the limits and
// state of the running search and the results it publishes. The search,
// the evaluation (the display breakdown, the draw scores) and the front
// end all read it.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "board/constants.h"

// The term-by-term breakdown of the last root evaluation, for the display.
struct EVAL_BREAKDOWN {
  int16_t stage;
  int16_t material[2];
  int16_t positional[2];
  int16_t pawns[2], knights[2], bishops[2], rooks[2], queens[2], kings[2], passers[2];
  int16_t square_value[64];
  BITBOARD hung_pieces;
  BITBOARD pinned_pieces;
  int8_t free_pawn_rank[2];
  double draw_adj;
};

enum { PROTOCOL_CONSOLE = 0, PROTOCOL_UCI = 2 };
enum { SEARCH_NONE = 0, SEARCH_THINK = 1, SEARCH_PONDER = 2, SEARCH_ANALYSE = 3 };

// The one control record every subsystem shares. Fields that cross threads
// without a lock (stop_search, quit, search_mode) are accessed through
// AtomicLoad/AtomicStore.
struct PROGRAM_BLOCK {
  int8_t num_threads;
  uint8_t quit;
  int8_t best_depth;
  int16_t best_score;
  uint8_t stop_search;  // STOP_NONE while it runs, else why it ends
  int8_t max_depth;
  int64_t node_limit;
  uint8_t level_moves;
  double level_time;
  double increment;
  double clock[2];
  int16_t moves_to_go;
  double elapsed;
  double comm_overhead;
  uint8_t search_mode;
  uint8_t search_request;
  uint8_t own_book;
  uint8_t chess960;  // UCI_Chess960: castling sent and read as the king taking its rook
  int16_t book_random;
  uint8_t hash_use;
  int16_t ponder;
  int16_t hash_mb;
  double hash_fill;
  double noise;  // seconds before search lines show; NOISE_SILENT never
  int16_t logging;
  int16_t trace;
  int16_t debug;
  int16_t multipv;
  MOVE pv[MAX_PLY];
  char epd_file[140];
  char match_file[140];
  char book_file[140];
  int16_t protocol;
  // Published search results.
  int8_t last_depth;
  int16_t depth_score[MAX_PLY];
  MOVE depth_move[MAX_PLY];
  int8_t change_depth;
  int8_t easy_move;
  int16_t draw_score[2];     // score of a draw for each colour
  double target_time;        // seconds the current search aims to use
  uint16_t hash_age;         // game ply of the current search, stamped into slots
  EVAL_BREAKDOWN breakdown;  // written by root evaluations, shown by "ev"
  // A UCI "go infinite" is answered only after "stop": the request flag
  // comes with the go line, the hold with the search it started.
  uint8_t infinite_request;
  uint8_t hold_report;
  // "go searchmoves": the root moves the search may play, none for every
  // legal move. Every UCI go sets it anew.
  int16_t search_move_count;
  MOVE search_moves[MAX_ROOT_MOVES];
  // "go mate N": the search ends once it has a mate in N moves or fewer;
  // 0 for none. Every UCI go sets it anew.
  int16_t mate_moves;
  // A weaker level for playing people (UCI_LimitStrength, UCI_Elo), and
  // what it gives the search in progress: a node budget, a score margin
  // for picking among several best lines, and the number of those lines
  // (0 at full strength).
  uint8_t limit_strength;
  int16_t uci_elo;
  int64_t strength_nodes;
  int16_t strength_margin;
  int16_t strength_lines;
  // Seconds after its start before a level playing on a clock answers
  // (0: as soon as the search ends).
  double report_after;
};

extern PROGRAM_BLOCK PBlock;

// The clock settings (level_moves): LEVEL_CLOCK plays on the clocks as
// they stand, guessing the moves still to go; LEVEL_PER_MOVE gives every
// move level_time; any other count is a period of that many moves (the
// console's "level"), LEVEL_MOVES_TO_GO the one of a UCI "movestogo",
// whose moves to go the interface sends.
enum { LEVEL_CLOCK = 0, LEVEL_PER_MOVE = 1, LEVEL_MOVES_TO_GO = 40 };
// Times per move that no search reaches: a search that only depth, nodes
// or a stop command ends ("go depth", "go nodes", "go infinite" in UCI;
// "go" and "an" in the console).
constexpr double UCI_NO_TIME_LIMIT = 10000000, CONSOLE_NO_TIME_LIMIT = 99999;
