// Thread blocks and the preparation of a search.
#include <cstdlib>
#include <cstring>
#include "frontend/frontend.h"
#include "platform/platform.h"
#include "search/search.h"

// Creates the per-thread search blocks and resets shared and per-thread state before a search.
// InitSearch clears the results in PBlock, then copies block 0's position into the search threads'
// blocks, so the game position must be complete before it runs. Empty thread slots are skipped.
THREAD_BLOCK *ThreadData[MAX_THREADS + 1];
uint64_t sstats[7];

// Deeper plies get their lists during the search, just behind the terminator of the list before
// them.
void ResetPlyLists(THREAD_BLOCK *block) {
  block->plies[0].list = block->moves;
  block->plies[1].list = block->moves;
}

THREAD_BLOCK *AllocThreadBlock(int index) {
  THREAD_BLOCK *block = (THREAD_BLOCK *)calloc(1, sizeof(THREAD_BLOCK));
  if (!block) return nullptr;
  block->index = (uint8_t)index;
  // Seeds differ by thread (246 for thread 2), so helpers shuffle their root lists differently.
  block->rand_state = 123u * (uint32_t)index;
  block->position.undo = block->undo;
  block->position.ply_stack = block->plies;
  block->position.thread_index = (uint8_t)index;
  block->position.ply = 1;
  ResetPlyLists(block);
  return block;
}

void FreeThreadBlock(THREAD_BLOCK *block) { free(block); }

void InitSearch() {
  AtomicStore(PBlock.stop_search, 0);
  PBlock.best_score = -10000;
  PBlock.best_depth = 0;
  PBlock.last_depth = 0;
  PBlock.change_depth = 0;
  PBlock.easy_move = 0;
  PBlock.pv[1] = 0;
  for (int i = 0; i < 70; i++) {
    PBlock.depth_score[i] = -10000;
    PBlock.depth_move[i] = 0;
  }
  AtomicStore(PBlock.search_mode, PBlock.search_request);

  // Every search thread starts from a copy of the game position and its
  // history, with its own storage behind the copied pointers.
  const POSITION *game = &ThreadData[0]->position;
  for (int t = 1; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *block = ThreadData[t];
    if (!block) continue;
    // This also copies block 0's pointers; unless both are redirected below, threads would
    // overwrite each other's stacks.
    block->position = *game;
    block->position.thread_index = (uint8_t)t;
    block->position.undo = block->undo;
    block->position.ply_stack = block->plies;
    // Entries 0 to undo_count are copied: with undo_count 3, four entries, and entry 4 gets an
    // empty move.
    memcpy(block->undo, game->undo, sizeof(UNDO_ENTRY) * (size_t)(game->undo_count + 1));
    block->undo[game->undo_count + 1].move = 0;
  }
  // Unlike the copy above, this includes block 0.
  for (int t = 0; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *block = ThreadData[t];
    if (!block) continue;
    AtomicStore(block->iter_depth, 0);
    AtomicStore(block->best_depth, 0);
    AtomicStore(block->best_score, 0);
    block->nodes = 0;
    memset(block->stats, 0, sizeof block->stats);
    block->root_state = 0;
    block->position.ply = 1;
    AtomicStore(block->pv[1], 0);
    ResetPlyLists(block);
  }
}

void GetElapsedTime() { AtomicStore(PBlock.elapsed, MonotonicSeconds() - start); }

int InitTTable(int megabytes) {
  (void)megabytes;
  DrawHashKeys();
  return 1;
}
