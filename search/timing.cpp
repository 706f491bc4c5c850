// Time management: the target time of a search and the check of the clock
// while it runs (by the main thread, and by the first search thread).
#include <cstdlib>
#include "frontend/frontend.h"
#include "platform/platform.h"
#include "search/search.h"

void SetTargetTime() {
  const POSITION *game = &ThreadData[0]->position;
  int c = game->stm, g = game->undo_count;
  double C = PBlock.clock[c];
  if (PBlock.level_moves == 1) {
    PBlock.target_time = PBlock.level_time;
    PBlock.clock[c] = PBlock.level_time;
    return;
  }
  int n;
  bool more;
  if (PBlock.level_moves != 0) {
    if (PBlock.protocol == PROTOCOL_CONSOLE) PBlock.moves_to_go = (int16_t)(PBlock.level_moves - ((g / 2) % PBlock.level_moves));
    n = PBlock.moves_to_go + 1;
    more = PBlock.moves_to_go > 2;
  } else {
    if (g <= 25) {
      PBlock.moves_to_go = (int16_t)(36 - g / 2);
      n = PBlock.moves_to_go + 1;
    } else {
      PBlock.moves_to_go = 24;
      n = 25;
    }
    more = true;
  }
  if (n < 1) n = 1;  // a "movestogo" of 0 or less still divides by a move
  double t = C / n;
  t *= (PBlock.ponder && more) ? 1.1 : 0.9;
  if (C > 4 * PBlock.comm_overhead) t += PBlock.increment * C / (C + 2 * PBlock.increment);
  double cap = 0.65 * C - 4 * PBlock.comm_overhead;
  if (t > cap) t = cap;
  if (t < 0.002) t = 0.002;
  PBlock.target_time = t;
}

void GetElapsedTime() { AtomicStore(PBlock.elapsed, MonotonicSeconds() - start); }

void SearchTimeout() {
  GetElapsedTime();
  double elapsed = AtomicLoad(PBlock.elapsed);
  if (AtomicLoad(PBlock.search_mode) == SEARCH_PONDER || AtomicLoad(PBlock.stop_search)) return;

  int u = 0;
  int best_depth = AtomicLoad(PBlock.best_depth);
  if (best_depth >= 2 && elapsed > 0.02) {
    int B = AtomicLoad(PBlock.best_score);
    MOVE M = AtomicLoad(PBlock.pv[1]);
    for (int t = 1; t <= PBlock.num_threads; t++) {
      THREAD_BLOCK *block = ThreadData[t];
      if (!block) continue;
      MOVE m = AtomicLoad(block->pv[1]);
      int s = AtomicLoad(block->best_score);
      if (m == M && s < B - 20) u = 15;
      if (m != M && s > B) u = s > B + 20 ? (u > 10 ? u : 10) : (u > 4 ? u : 4);
    }
    int last = AtomicLoad(PBlock.last_depth);
    int P = PBlock.depth_score[last];
    if (P != -10000) {
      int m = std::abs(P) / 16 + 20;
      if (B < P - 2 * m) u = u > 14 ? u : 14;
      else if (B < P - m) u = u > 5 ? u : 5;
      else if (last <= AtomicLoad(PBlock.change_depth) && u == 0) u = 1;
    }
  }
  int c = ThreadData[0]->position.stm;
  double R = AtomicLoad(PBlock.clock[c]) - elapsed;
  if (R < 0) R = 0;
  double limit = u / 100.0 * R + PBlock.target_time;
  bool time_up = false;
  if (PBlock.level_moves != 1) {
    if (R < 5 * PBlock.comm_overhead) time_up = true;
    else limit -= PBlock.comm_overhead;
  }
  if (!time_up && elapsed < limit) {
    int easy = AtomicLoad(PBlock.easy_move);
    if (easy == 1 || (easy == 2 && elapsed >= PBlock.target_time / 2)) AtomicStore(PBlock.stop_search, 1);
    return;
  }
  if (best_depth > 1) AtomicStore(PBlock.stop_search, AtomicLoad(PBlock.search_mode) == SEARCH_THINK ? 1 : 2);
}
