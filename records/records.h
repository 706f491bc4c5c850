// Search thread blocks and ply records: what one search thread owns (its
// position, undo stack, move lists, history tables, evaluation caches and
// counters), the record of each ply of the path it searches, and the
// statistics summed over every thread. The move generator, the evaluation
// and the search all work on these records.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "board/constants.h"

// Evaluation cache slot (16384 per thread) and pawn cache slot (8192 per
// thread).
struct EVAL_CACHE_ENTRY {
  BITBOARD key;
  int16_t score;
  uint8_t side;
  uint8_t free_pawn_rank[2];
  int16_t hung_value[2];
};
struct PAWN_CACHE_ENTRY {
  BITBOARD key;
  int16_t score[4];         // White opening, Black opening, White ending, Black ending
  uint8_t files[2];         // files holding a pawn of each side
  BITBOARD attack_span[2];  // squares each side's pawns can ever attack
  BITBOARD passed[2];       // passed pawns of each side
};
enum { EVAL_CACHE_SIZE = 16384, PAWN_CACHE_SIZE = 8192 };

enum {
  MAX_LIST = 420,  // longest pseudo-legal list: 15 queens x 27 + king 8 + 2 castlings, with room
  MOVES_SIZE = MAX_PLY * MAX_LIST,
  MAX_THREADS = 64
};

// The network evaluation's hidden-layer sums along the searched path: per
// ply and perspective (White's, then Black's) the sums before activation,
// at the width of the net in force (entry (ply * 2 + perspective) * width).
// Each ply's entry names the piece placement it was computed for (the
// position's piece key) and the net it was computed with, so a stale
// entry is never taken for a fresh one.
enum { NNUE_MAX_WIDTH = 1024 };
struct NNUE_STACK {
  int16_t values[MAX_PLY * 2 * NNUE_MAX_WIDTH];
  BITBOARD key[MAX_PLY];
  uint32_t net[MAX_PLY];
};

struct PLY_RECORD {
  int16_t depth;        // remaining depth at node entry
  int16_t eval;         // static evaluation of the node
  int16_t alpha, beta;  // window at entry after mate-distance clamping
  uint8_t ext;          // extension for every move of the node
  int8_t reduction;     // reduction of the move being searched
  uint8_t node_type;    // NODE_NONE, NODE_PV, NODE_CUT, NODE_ALL
  uint8_t in_iid;
  int16_t iid_score;
  uint8_t draw_flag;
  int16_t hung_value[2];
  uint8_t free_pawn_rank[2];
  int16_t moves_searched;
  MOVE hash_move;
  MOVE null_killer;
  MOVE killer[2];
  MOVE check_killer;
  uint16_t stage;        // move-generation stage of the picker
  MOVE_ENTRY *list;      // first entry of the node's list in moves
  MOVE_ENTRY *cursor;    // entry being searched; the child reads its move here
  MOVE_ENTRY *list_end;  // terminator (END_OF_LIST entry) of the picker's list
};

struct THREAD_BLOCK {
  POSITION position;
  UNDO_ENTRY undo[UNDO_SIZE];
  PLY_RECORD plies[MAX_PLY];
  MOVE_ENTRY moves[MOVES_SIZE];
  // The ordering scores of the quiet stage's entries, by the entry's index
  // in moves: picking the best one scans these bytes, not the entries.
  // Sixteen spare bytes let the vector scan load whole blocks at the end.
  uint8_t pick_keys[MOVES_SIZE + 16];
  int16_t history[1024];   // [to * 16 + mover code]
  MOVE countermove[1024];  // [previous to * 16 + code on it]
  MOVE followup[4096];     // [hash of previous two moves + 2048 for black]
  EVAL_CACHE_ENTRY eval_cache[EVAL_CACHE_SIZE];
  PAWN_CACHE_ENTRY pawn_cache[PAWN_CACHE_SIZE];
  uint8_t index;
  uint8_t busy;        // THREAD_IDLE, THREAD_SEARCH, THREAD_END; crosses threads atomically
  uint8_t root_state;  // ROOT_SEARCHING or ROOT_SKIPPED
  int8_t iter_depth;
  int16_t best_depth;
  int16_t best_score;
  int16_t root_eval;
  int16_t root_legal;  // legal moves of the root position, whatever the search may play
  // The score of a draw for each colour in this thread's search, from the
  // side to move at its root: searches of other roots may run beside it.
  int16_t draw_score[2];
  int8_t ext_count;
  uint64_t nodes;
  uint32_t rand_state;
  uint64_t stats[STAT_COUNT];  // by STAT_ index
  uint64_t iter_nodes[MAX_PLY];
  int16_t iter_score[MAX_PLY];
  MOVE pv[MAX_PLY];
  NNUE_STACK nnue;
};

extern THREAD_BLOCK *ThreadData[MAX_THREADS + 1];

// The game position: the main thread's block (block 0) holds it, and every
// search starts from a copy of it.
inline POSITION *GamePosition() { return &ThreadData[0]->position; }
// Makes and takes back a move of the game on the game position: game moves
// are not search plies, so the ply records stay at the root.
inline void MakeGameMove(MOVE m) {
  POSITION *p = GamePosition();
  MakeMove(p, m);
  p->ply = 1;
}
inline void UnmakeGameMove() {
  POSITION *p = GamePosition();
  UnmakeMove(p);
  p->ply = 1;
}
extern uint64_t sstats[SUM_COUNT];  // SUM_NODES, then SUM_OF + each STAT_ index

// Allocates a zero-filled block for thread index and wires its position to
// the block's own undo stack and ply records; null when memory runs out.
THREAD_BLOCK *AllocThreadBlock(int index);
void FreeThreadBlock(THREAD_BLOCK *block);
// Points the first move lists at the start of the block's buffer.
void ResetPlyLists(THREAD_BLOCK *block);
