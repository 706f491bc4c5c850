// The transposition table shared by every search thread.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "board/constants.h"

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
// A probe result that reads as a miss: depth -99, score NO_SCORE.
inline HASH_ENTRY HashMiss() {
  HASH_ENTRY e = {((uint64_t)(uint16_t)NO_SCORE << 16) | ((uint64_t)(uint8_t)-99 << 40), 0};
  return e;
}

extern HASH_ENTRY *hashtable;
extern uint64_t entries;
extern uint64_t ttcnt;

// Allocates the table for PBlock.hash_mb and draws the hash keys;
// 0 on success, -1 when memory runs out.
int InitTTable();
// Allocates the table at PBlock.hash_mb, which draws new hash keys: the
// game is taken back to its start while the old keys still match its
// history and played again under the new ones, so that the repetition
// check keeps finding its earlier positions. 0, or -1 when the table
// cannot be allocated.
int ResizeTTable();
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
// Starts loading the bucket of key (the position's full hash key) that a
// later ProbeTTable reads; changes nothing.
void PrefetchTTable(const POSITION *p, uint64_t key);
void StoreTTable(const POSITION *p, int ply, int depth, MOVE move, int score, int bound);
