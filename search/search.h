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

// ---------------------------------------------------------------- hash table
// One slot: data = move (bits 0-15) | score (16-31) | bound (32-39) |
// depth (40-47) | age (48-63); check = table key XOR ((move << 16) +
// (score + 15000)).
struct HASH_ENTRY {
  uint64_t data;
  uint64_t check;
};
enum { BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };
inline MOVE HashMove(uint64_t data) { return (MOVE)(data & 0xFFFF); }
inline int HashScore(uint64_t data) { return (int16_t)(data >> 16); }
inline int HashBound(uint64_t data) { return (int)((data >> 32) & 0xFF); }
inline int HashDepth(uint64_t data) { return (int8_t)(data >> 40); }
inline void SetHashDepth(HASH_ENTRY *e, int depth) {
  e->data = (e->data & ~(0xFFull << 40)) | ((uint64_t)(uint8_t)depth << 40);
}
// A probe result that reads as a miss: depth -99, score -10000.
inline HASH_ENTRY HashMiss() {
  HASH_ENTRY e = {((uint64_t)(uint16_t)-10000 << 16) | ((uint64_t)(uint8_t)-99 << 40), 0};
  return e;
}

extern HASH_ENTRY *hashtable;
extern uint64_t entries;
extern uint64_t ttcnt;

// Allocates the table for PBlock.hash_mb and draws the hash keys;
// 0 on success, -1 when memory runs out.
int InitTTable();
void FreeTTable();
void ClearTTable();
void CheckTTable();
// A search with no table (0 MB) sets the use setting to 0; the setting
// comes back when a later size of at least 1 MB is chosen. The console's
// "hash" command chooses the setting itself.
void SuspendEmptyTable();
void ResumeHashUse();
void SetHashUse(int setting);
void ProbeTTable(const POSITION *p, HASH_ENTRY *result);
void StoreTTable(const POSITION *p, int ply, int depth, MOVE move, int score, int bound);

// ---------------------------------------------------------------- ordering
extern const uint16_t sort_value[16];
extern const int exchange_value[8];
MOVE_ENTRY *GetNextMoveFW(POSITION *p, int in_check);
void PickNextMove(MOVE_ENTRY *entry);
void HistoryGood(THREAD_BLOCK *block, const MOVE_ENTRY *entry);
void HistoryBad(THREAD_BLOCK *block, const MOVE_ENTRY *entry);
void UpdateRefutations(THREAD_BLOCK *block, POSITION *p, MOVE m, int in_check);

// ---------------------------------------------------------------- searches
extern const uint8_t node_opp[4];
int Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv);
int FW_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int in_check, int node_type,
              MOVE *pv);
int Q_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv);

// Iterative deepening of one thread (thread 1's loop when run
// synchronously by the tools and console commands).
void ThreadSearch(THREAD_BLOCK *block);
void SearchIterations();
void SearchRoot(THREAD_BLOCK *block, int depth, int pv_index);
void NewBestMove(THREAD_BLOCK *block);
double EffectiveBranchingFactor();

// ---------------------------------------------------------------- threads
void SearchThreadFunc(void *argument);
int CreateThreadPool();
void KillThreadPool(int count);
int AnyThreadBusy();
// Prepares every block and the control record for a new search.
void InitSearch();
void Collect();

// ---------------------------------------------------------------- time
void SetTargetTime();
void SearchTimeout();
void GetElapsedTime();

// ---------------------------------------------------------------- reporting
void DisplaySearchInfo(int thread, int pv_index, int depth, int score, const MOVE *pv);
void PrintSearchLine(int thread, int pv_index, int depth, int score, const MOVE *pv);
void PrintProgress(THREAD_BLOCK *block, const MOVE_ENTRY *entry, int number);
