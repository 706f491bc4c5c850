// Search: per-thread blocks, per-ply records, statistics and the verbs
// of the search subsystem.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "eval/eval.h"
#include "platform/platform.h"

enum {
  MAX_PLY = 70,          // ply records per thread; the root is ply 1
  MAX_GEN_PLY = 66,      // no node at this ply or deeper generates moves
  MAX_LIST = 420,        // longest pseudo-legal list: 15 queens x 27 + king 8 + 2 castlings, with room
  MOVES_SIZE = MAX_PLY * MAX_LIST,
  MAX_THREADS = 64
};

struct PLY_RECORD {
  int16_t depth;           // remaining depth at node entry
  int16_t eval;            // static evaluation of the node
  int16_t alpha, beta;     // window at entry after mate-distance clamping
  uint8_t ext;             // extension for every move of the node
  int8_t reduction;        // reduction of the move being searched
  uint8_t node_type;       // 0 none, 1 PV, 2 expected cut, 3 expected all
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
  uint16_t stage;          // move-generation stage of the picker
  MOVE_ENTRY *list;        // first entry of the node's list in moves
  MOVE_ENTRY *cursor;      // entry being searched; the child reads its move here
};

struct THREAD_BLOCK {
  POSITION position;
  UNDO_ENTRY undo[UNDO_SIZE];
  PLY_RECORD plies[MAX_PLY];
  MOVE_ENTRY moves[MOVES_SIZE];
  int16_t history[1024];   // [to * 16 + mover code]
  MOVE countermove[1024];  // [previous to * 16 + code on it]
  MOVE followup[4096];     // [hash of previous two moves + 2048 for black]
  EVAL_CACHE_ENTRY eval_cache[EVAL_CACHE_SIZE];
  PAWN_CACHE_ENTRY pawn_cache[PAWN_CACHE_SIZE];
  uint8_t index;
  uint8_t busy;            // 0 idle, 1 searching, 99 asked to end; crosses threads atomically
  uint8_t root_state;
  int8_t iter_depth;
  int16_t best_depth;
  int16_t best_score;
  int16_t root_eval;
  int8_t ext_count;
  uint64_t nodes;
  uint32_t rand_state;
  uint64_t stats[6];       // eval probes, eval hits, hash probes, hash hits, pawn probes, pawn hits
  uint64_t iter_nodes[MAX_PLY];
  int16_t iter_score[MAX_PLY];
  MOVE pv[MAX_PLY];
};

extern THREAD_BLOCK *ThreadData[MAX_THREADS + 1];
extern uint64_t sstats[7];
extern SPINLOCK spinlock1;  // publication of a new best result
extern SPINLOCK spinlock2;  // search output lines

// Allocates a zero-filled block for thread index and wires its position to
// the block's own undo stack and ply records; null when memory runs out.
THREAD_BLOCK *AllocThreadBlock(int index);
void FreeThreadBlock(THREAD_BLOCK *block);
// Points the first move lists at the start of the block's buffer.
void ResetPlyLists(THREAD_BLOCK *block);

// Search preparation for the synchronous users of a block (perft now,
// whole searches later): counters and lists back to their start.
void InitSearch();
void GetElapsedTime();
// Draws the hash keys; the table itself joins with the search.
int InitTTable(int megabytes);
