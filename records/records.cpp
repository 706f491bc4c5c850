// Search thread blocks: allocation, release and the move-list anchors of
// the first plies; the statistics summed over every block (sstats).
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"
#include "records/records.h"

THREAD_BLOCK *ThreadData[MAX_THREADS + 1];
uint64_t sstats[SUM_COUNT];

void ResetPlyLists(THREAD_BLOCK *block) {
  block->plies[0].list = block->moves;
  block->plies[1].list = block->moves;
}

THREAD_BLOCK *AllocThreadBlock(int index) {
  THREAD_BLOCK *block = (THREAD_BLOCK *)AllocateLarge(sizeof(THREAD_BLOCK));
  if (!block) return nullptr;
  memset(block, 0, sizeof(THREAD_BLOCK));
  block->index = (uint8_t)index;
  block->rand_state = 123u * (uint32_t)index;
  block->position.undo = block->undo;
  block->position.ply_stack = block->plies;
  block->position.thread_index = (uint8_t)index;
  block->position.ply = 1;
  ResetPlyLists(block);
  return block;
}

void FreeThreadBlock(THREAD_BLOCK *block) { FreeLarge(block); }
