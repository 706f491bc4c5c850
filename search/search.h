// Search: the interior, quiescence and root searches, iterative deepening,
// and the lines a search reports.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "records/records.h"

extern const uint8_t node_opp[4];

// Counts earlier occurrences of the position with the same side to move
// since the last irreversible move (two make a third repetition).
inline int Repetitions(const POSITION *p) {
  int count = 0, lowest = p->undo_count - p->fifty;
  if (lowest < 0) lowest = 0;
  for (int k = p->undo_count - 4; k >= lowest; k -= 2)
    if (p->undo[k].hash == p->hash) count++;
  return count;
}

// Puts the child's principal variation behind the move at ply: pv[ply + 1]
// on from child_pv, ended by a 0.
inline void CopyChildPV(MOVE *pv, const MOVE *child_pv, int ply) {
  int i = ply + 1;
  for (; i < MAX_PLY - 1 && child_pv[i]; i++) pv[i] = child_pv[i];
  pv[i] = 0;
}

int Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv);
int Q_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv);

// Iterative deepening of one thread (thread 1's loop when run
// synchronously by the tools and console commands).
void ThreadSearch(THREAD_BLOCK *block);
void SearchIterations();
// The depth-0 result of the block's own position, as thread 1 finds it
// when the depth limit is 0: the quiescence score, or the static score in
// check. Uses only the block (and its draw scores), so that blocks of
// several threads can score positions side by side.
int QuiescenceRoot(THREAD_BLOCK *block);
double EffectiveBranchingFactor();

// Search lines.
void DisplaySearchInfo(int thread, int pv_index, int depth, int score, const MOVE *pv);
void PrintSearchLine(int thread, int pv_index, int depth, int score, const MOVE *pv);
void PrintProgress(THREAD_BLOCK *block, const MOVE_ENTRY *entry, int number);

// The move trace ("trace.txt"): every move the search makes up to ply
// depth is written to the file; 0 ends it.
void SetMoveTrace(int depth);
