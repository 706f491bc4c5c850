// The pool of search threads, search preparation and statistics.
#include <cstdlib>
#include <cstring>
#include "eval/eval.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"

SPINLOCK spinlock1, spinlock2;

static int thread_id[MAX_THREADS + 1];
static void (*thread_work)(THREAD_BLOCK *block);
// Set by a search thread that could not allocate its block.
static uint8_t block_failed[MAX_THREADS + 1];

// Body of search thread n: own a block, then wait for work until asked to
// end. Without a block it ends at once and says so to CreateThreadPool.
static void SearchThreadFunc(void *argument) {
  int n = *(int *)argument;
  if (ThreadData[n]) FreeThreadBlock(ThreadData[n]);
  THREAD_BLOCK *block = AllocThreadBlock(n);
  if (!block) {
    AtomicStore(block_failed[n], (uint8_t)1);
    return;
  }
  AtomicStore(ThreadData[n], block);
  for (;;) {
    uint8_t busy = AtomicLoad(block->busy);
    if (busy == THREAD_END) break;
    if (busy == THREAD_SEARCH) {
      ThreadSearch(block);
      AtomicStore(block->busy, THREAD_IDLE);
      continue;
    }
    if (busy == THREAD_WORK) {
      thread_work(block);
      AtomicStore(block->busy, THREAD_IDLE);
      continue;
    }
    SleepMs(1);
  }
  AtomicStore(block->busy, THREAD_IDLE);
}

// The threads start one after another, each waited for until its block is
// in place, so that those running are always 1 to the count returned.
int CreateThreadPool() {
  for (int i = 1; i <= PBlock.num_threads; i++) {
    if (ThreadData[i]) {
      FreeThreadBlock(ThreadData[i]);
      ThreadData[i] = nullptr;
    }
    thread_id[i] = i;
    AtomicStore(block_failed[i], (uint8_t)0);
    if (!StartDetachedThread(SearchThreadFunc, &thread_id[i])) return i - 1;
    while (!AtomicLoad(ThreadData[i])) {
      if (AtomicLoad(block_failed[i])) return i - 1;
      SleepMs(1);
    }
  }
  return PBlock.num_threads;
}

// Whether any of the first count search threads is busy.
static int ThreadsBusy(int count) {
  for (int t = 1; t <= count; t++)
    if (ThreadData[t] && AtomicLoad(ThreadData[t]->busy)) return 1;
  return 0;
}

int AnyThreadBusy() { return ThreadsBusy(PBlock.num_threads); }

void WaitForIdleThreads() {
  while (AnyThreadBusy()) SleepMs(1);
}

void StartThreadWork(void (*work)(THREAD_BLOCK *block), int count) {
  thread_work = work;
  for (int t = 1; t <= count; t++) AtomicStore(ThreadData[t]->busy, THREAD_WORK);
}

void KillThreadPool(int count) {
  AtomicStore(PBlock.stop_search, STOP_POOL);
  WaitForIdleThreads();
  for (int t = 1; t <= count; t++)
    if (ThreadData[t]) AtomicStore(ThreadData[t]->busy, THREAD_END);
  // A thread that ends leaves its flag idle once more.
  while (ThreadsBusy(count)) SleepMs(1);
}

void Collect() {
  memset(sstats, 0, sizeof sstats);
  for (int t = 0; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *block = ThreadData[t];
    if (!block) continue;
    sstats[SUM_NODES] += AtomicLoad(block->nodes);
    for (int k = 0; k < STAT_COUNT; k++) sstats[SUM_OF + k] += AtomicLoad(block->stats[k]);
  }
}

void InitSearch() {
  AtomicStore(PBlock.stop_search, STOP_NONE);
  AtomicStore(PBlock.best_score, NO_SCORE);
  AtomicStore(PBlock.best_depth, 0);
  AtomicStore(PBlock.last_depth, 0);
  AtomicStore(PBlock.change_depth, 0);
  AtomicStore(PBlock.easy_move, 0);
  // A new search starts with an empty principal variation, so nothing of
  // an earlier one is reported with it.
  for (int i = 0; i < MAX_PLY; i++) AtomicStore(PBlock.pv[i], 0);

  const POSITION *game = GamePosition();
  int s = game->stm;
  PBlock.draw_score[s] = Personality.draw_value;
  PBlock.draw_score[s ^ 1] = (int16_t)-Personality.draw_value;
  PBlock.hash_age = (uint16_t)GamePly(game);
  SuspendEmptyTable();
  for (int i = 0; i < MAX_PLY; i++) {
    PBlock.depth_score[i] = NO_SCORE;
    PBlock.depth_move[i] = 0;
  }
  AtomicStore(PBlock.search_mode, PBlock.search_request);
  SetTargetTime();
  PrepareStrength();

  // Every search thread starts from a copy of the game position and its
  // history, with its own storage behind the copied pointers.
  for (int t = 1; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *block = ThreadData[t];
    if (!block) continue;
    block->position = *game;
    block->position.thread_index = (uint8_t)t;
    block->position.undo = block->undo;
    block->position.ply_stack = block->plies;
    memcpy(block->undo, game->undo, sizeof(UNDO_ENTRY) * (size_t)(game->undo_count + 1));
    block->undo[game->undo_count + 1].move = 0;
  }
  for (int t = 0; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *block = ThreadData[t];
    if (!block) continue;
    block->draw_score[0] = PBlock.draw_score[0];
    block->draw_score[1] = PBlock.draw_score[1];
    AtomicStore(block->iter_depth, 0);
    AtomicStore(block->best_depth, 0);
    AtomicStore(block->best_score, 0);
    AtomicStore(block->nodes, 0);
    for (auto &k : block->stats) AtomicStore(k, 0);
    block->root_state = ROOT_SEARCHING;
    block->position.ply = 1;
    AtomicStore(block->pv[1], 0);
    ResetPlyLists(block);
  }
  // The tables choose the root moves once for every thread.
  ProbeRoot(game);

  if (PBlock.noise < NOISE_SILENT) {
    char fen[100];
    MakeEPD(game, fen);
    int g = GamePly(game);
    if (PBlock.protocol == PROTOCOL_UCI) {
      if (PBlock.logging) {
        LogMessageF("info string fen %s", fen);
        LogMessageF("info string ply= %d, trg_time= %0.3f sec", g, PBlock.target_time);
      }
    } else {
      ShowMessageF("fen %s", fen);
      ShowMessageF("Ply= %d, Clock= %0.2fs  Target time= %0.2fs", g, PBlock.clock[s], PBlock.target_time);
    }
  }
}
