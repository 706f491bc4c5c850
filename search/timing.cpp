// Time management: the target time of a search and the check of the clock
// while it runs (by the main thread, and by the first search thread).
#include <algorithm>
#include <cstdlib>
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/timing.h"

void SetTargetTime() {
  const POSITION *game = GamePosition();
  int side = game->stm, game_ply = GamePly(game);
  double clock = PBlock.clock[side];
  if (PBlock.level_moves == LEVEL_PER_MOVE) {
    PBlock.target_time = PBlock.level_time;
    PBlock.clock[side] = PBlock.level_time;
    return;
  }
  int moves;
  bool more;
  if (PBlock.level_moves != LEVEL_CLOCK) {
    if (PBlock.protocol == PROTOCOL_CONSOLE)
      PBlock.moves_to_go = (int16_t)(PBlock.level_moves - ((game_ply / 2) % PBlock.level_moves));
    moves = PBlock.moves_to_go + 1;
    more = PBlock.moves_to_go > 2;
  } else {
    if (game_ply <= 25) {
      PBlock.moves_to_go = (int16_t)(36 - game_ply / 2);
      moves = PBlock.moves_to_go + 1;
    } else {
      PBlock.moves_to_go = 24;
      moves = 25;
    }
    more = true;
  }
  moves = std::max(moves, 1);  // a "movestogo" of 0 or less still divides by a move
  double target = clock / moves;
  target *= (PBlock.ponder && more) ? 1.1 : 0.9;
  if (clock > 4 * PBlock.comm_overhead) target += PBlock.increment * clock / (clock + 2 * PBlock.increment);
  target = std::min(target, 0.65 * clock - 4 * PBlock.comm_overhead);
  PBlock.target_time = std::max(target, 0.002);
}

void GetElapsedTime() { AtomicStore(PBlock.elapsed, MonotonicSeconds() - start); }

// Extra time in percent of the clock left: when the best move's score
// drops, when a helper thread finds another, better move, and when the
// best move changed in the last iteration.
static int ExtraTimePercent() {
  int extra = 0;
  int best_score = AtomicLoad(PBlock.best_score);
  MOVE best_move = AtomicLoad(PBlock.pv[1]);
  for (int t = 1; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *block = ThreadData[t];
    if (!block) continue;
    MOVE move = AtomicLoad(block->pv[1]);
    int score = AtomicLoad(block->best_score);
    if (move == best_move && score < best_score - 20) extra = 15;
    if (move != best_move && score > best_score) extra = std::max(extra, score > best_score + 20 ? 10 : 4);
  }
  int last = AtomicLoad(PBlock.last_depth);
  int last_score = PBlock.depth_score[last];
  if (last_score != NO_SCORE) {
    int margin = std::abs(last_score) / 16 + 20;
    if (best_score < last_score - 2 * margin) extra = std::max(extra, 14);
    else if (best_score < last_score - margin) extra = std::max(extra, 5);
    else if (last <= AtomicLoad(PBlock.change_depth) && extra == 0) extra = 1;
  }
  return extra;
}

void SearchTimeout() {
  GetElapsedTime();
  double elapsed = AtomicLoad(PBlock.elapsed);
  if (AtomicLoad(PBlock.search_mode) == SEARCH_PONDER || AtomicLoad(PBlock.stop_search)) return;

  int best_depth = AtomicLoad(PBlock.best_depth);
  int extra = best_depth >= 2 && elapsed > 0.02 ? ExtraTimePercent() : 0;
  int side = GamePosition()->stm;
  double remaining = std::max(AtomicLoad(PBlock.clock[side]) - elapsed, 0.0);
  double limit = extra / 100.0 * remaining + PBlock.target_time;
  bool time_up = false;
  if (PBlock.level_moves != LEVEL_PER_MOVE) {
    if (remaining < 5 * PBlock.comm_overhead) time_up = true;
    else limit -= PBlock.comm_overhead;
  }
  if (!time_up && elapsed < limit) {
    int easy = AtomicLoad(PBlock.easy_move);
    if (easy == 1 || (easy == 2 && elapsed >= PBlock.target_time / 2)) AtomicStore(PBlock.stop_search, STOP_NORMAL);
    return;
  }
  if (best_depth > 1)
    AtomicStore(PBlock.stop_search, AtomicLoad(PBlock.search_mode) == SEARCH_THINK ? STOP_NORMAL : STOP_COMMAND);
}
