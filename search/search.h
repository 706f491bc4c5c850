// Search: the interior, quiescence and root searches, iterative deepening,
// and the lines a search reports.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "search/records.h"

extern const uint8_t node_opp[4];
int Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv);
int FW_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int in_check, int node_type,
              MOVE *pv);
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
void SearchRoot(THREAD_BLOCK *block, int depth, int pv_index);
void NewBestMove(THREAD_BLOCK *block);
double EffectiveBranchingFactor();

// Search lines.
void DisplaySearchInfo(int thread, int pv_index, int depth, int score, const MOVE *pv);
void PrintSearchLine(int thread, int pv_index, int depth, int score, const MOVE *pv);
void PrintProgress(THREAD_BLOCK *block, const MOVE_ENTRY *entry, int number);

// The move trace ("trace.txt"): every move the search makes up to ply
// depth is written to the file; 0 ends it.
void SetMoveTrace(int depth);
