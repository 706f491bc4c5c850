// Iterative deepening and the root search: aspiration on the first move,
// null windows on the others, publication of new best results, easy
// moves, multi-PV iterations, and the helpers' skipping and perturbing.
#include <cmath>
#include <cstring>
#include "frontend/frontend.h"
#include "movegen/legality.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/ordering.h"
#include "search/records.h"
#include "search/search.h"
#include "search/threads.h"

// Once an aspiration bound passes this far it opens to the root's mate
// bounds at once: only a mate lies beyond.
enum { MATE_REACH = 9500 };

static inline int Min(int a, int b) { return a < b ? a : b; }
static inline int Max(int a, int b) { return a > b ? a : b; }

// Ordering byte of a root move from the score of its last search: losing
// mates lowest, then a logarithmic scale around 120, winning mates highest.
static uint8_t RootOrderScore(int s) {
  int v;
  if (s < -1000) {
    v = s / 1000 + 12;
  } else if (s <= 1000) {
    int t = 0;
    if (s != 0) {
      double l = 15.0 * std::log((double)std::abs(s));
      t = (int)(l < 119 ? l : 119);
    }
    v = s <= 0 ? 120 - t : 120 + t;
  } else {
    v = s / 1000 - 16;
  }
  return (uint8_t)v;
}

static bool ShowLines() {
  return (AtomicLoad(PBlock.stop_search) || AtomicLoad(PBlock.elapsed) >= AtomicLoad(PBlock.noise)) &&
         AtomicLoad(PBlock.noise) != NOISE_SILENT;
}

void NewBestMove(THREAD_BLOCK *T) {
  SpinLock(&spinlock1);
  int score = T->best_score, depth = T->best_depth;
  bool accept = (score > MATE_BOUND && score >= PBlock.best_score) ||
                (depth > PBlock.best_depth && !IsWinningMate(PBlock.best_score)) ||
                (depth == PBlock.best_depth && score > PBlock.best_score);
  if (!accept) {
    SpinUnlock(&spinlock1);
    return;
  }
  if (T->pv[1] != PBlock.pv[1]) AtomicStore(PBlock.change_depth, depth);
  AtomicStore(PBlock.best_score, score);
  AtomicStore(PBlock.best_depth, depth);
  for (int i = 0; i < MAX_PLY; i++) AtomicStore(PBlock.pv[i], T->pv[i]);
  PBlock.depth_score[depth] = (int16_t)score;
  PBlock.depth_move[depth] = T->pv[1];
  SpinUnlock(&spinlock1);
  if (depth > 1 && PBlock.multipv == 1 && ShowLines() && T->pv[1]) PrintSearchLine(T->index, -1, depth, score, T->pv);
}

double EffectiveBranchingFactor() {
  int d = PBlock.last_depth;
  THREAD_BLOCK *block = ThreadData[1];
  if (d < 6 || !block) return 2.0;
  double a = (double)block->iter_nodes[d], b = (double)block->iter_nodes[d - 4];
  if (a == 0 || b == 0) return 2.0;
  return std::pow(a / b, 0.25);
}

// Whether a root move is quiet enough to reduce late in the list.
static bool QuietRootMove(POSITION *P, int c, const MOVE_ENTRY *e) {
  int to = MoveTo(e->move);
  if (e->victim) return false;
  if (PieceType(e->piece) == PAWN && to == P->ep_sq) return false;
  if (MoveGivesCheck(P, c, e)) return false;
  if (PieceType(e->piece) == PAWN) {
    int rank = (to ^ flip_sq[c]) >> 3;
    if (rank >= 6) return false;
    if ((rank == 4 || rank == 5) && !(BB_PawnSpan[c][to] & P->bb[c ^ 1][PAWN])) return false;
  }
  return !MoveIsThreat(P, e);
}

void SearchRoot(THREAD_BLOCK *block, int d, int i) {
  POSITION *P = &block->position;
  int c = P->stm, opp = c ^ 1, t = block->index;
  PLY_RECORD *root = &block->plies[1];
  root->node_type = NODE_PV;
  root->in_iid = 0;
  root->ext = 0;
  root->reduction = 0;
  root->depth = (int16_t)d;
  root->alpha = -MATE;
  root->beta = MATE;
  block->ext_count = 0;

  int v = block->best_score;
  int in_check = SqAtakdInline(P, KingSq(P, c), opp);
  int best = NO_SCORE, n = 0;
  int delta = Max(4 * (16 - d), 24) + std::abs(v) / 16;
  bool show = PBlock.multipv < 2 && d > 3 && t == 1;
  MOVE child_pv[MAX_PLY], saved_pv[MAX_PLY];

  for (MOVE_ENTRY *e = root->list + i; e->move != END_OF_LIST; e++) {
    if (t >= 2 && d > 5 && d < AtomicLoad(PBlock.best_depth)) {
      block->root_state = ROOT_SKIPPED;
      return;
    }
    PickNextMove(e);
    memcpy(saved_pv, block->pv, sizeof saved_pv);
    int saved_score = block->best_score;
    block->root_state = ROOT_SEARCHING;
    root->cursor = e;
    root->moves_searched = (int16_t)n;
    if (t == 1 && i == 0 && PBlock.protocol == PROTOCOL_UCI && AtomicLoad(PBlock.elapsed) > 3.5)
      PrintProgress(block, e, n);

    e->score = 0;
    e->flags = 0;
    int r = 0;
    if (d > 7 && i == 0 && n >= 6 && best >= Max(v - delta, ROOT_LOWEST) && !in_check && P->mtl_npv[c] > 0 &&
        QuietRootMove(P, c, e))
      r = 1;

    MOVE m = e->move;
    MakeMove(P, m);
    int s;
    child_pv[2] = 0;
    if (d == 1 && PBlock.max_depth >= 2) {
      s = -Search(P, opp, 2, 0, -MATE, MATE, NODE_PV, child_pv);
    } else if (n == 0) {
      int lo = Max(v - delta, ROOT_LOWEST), hi = Min(v + delta, ROOT_HIGHEST);
      s = -Search(P, opp, 2, d - 1, -hi, -lo, NODE_PV, child_pv);
      // A bound already at its cap (a mate score) is exact: widening it
      // again would search the same window for ever.
      while (((s <= lo && lo > ROOT_LOWEST) || (s >= hi && hi < ROOT_HIGHEST)) && !AtomicLoad(PBlock.stop_search)) {
        AtomicStore(block->best_score, s);
        AtomicStore(block->pv[1], m);
        block->pv[2] = 0;
        if (show && ShowLines()) PrintSearchLine(t, -1, d, s, block->pv);
        if (s <= lo) lo -= 2 * delta;
        delta *= 2;
        if (s >= hi) hi += delta;
        if (lo < -MATE_REACH) lo = ROOT_LOWEST;
        if (hi >= MATE_REACH) hi = ROOT_HIGHEST;
        s = -Search(P, opp, 2, d - 1, -hi, -lo, NODE_PV, child_pv);
      }
    } else {
      int a = Max(best, AtomicLoad(PBlock.best_score)), b = Min(a + 1, ROOT_HIGHEST);
      s = -Search(P, opp, 2, d - r - 1, -b, -best, NODE_CUT, child_pv);
      int step = 0;
      while (s >= b && b < ROOT_HIGHEST && !AtomicLoad(PBlock.stop_search)) {
        AtomicStore(block->best_score, s);
        AtomicStore(block->pv[1], m);
        block->pv[2] = 0;
        if (step > 20 && show && ShowLines()) PrintSearchLine(t, -1, d, s, block->pv);
        step = step <= 24 ? 25 : 2 * step;
        b += step;
        if (b >= MATE_REACH - 1) b = ROOT_HIGHEST;
        s = -Search(P, opp, 2, d - 1, -b, -best, NODE_PV, child_pv);
      }
      if (s <= best) s = ROOT_FAILED_LOW - n;
    }
    UnmakeMove(P);
    block->root_state = ROOT_SEARCHING;
    for (int k = 0; k < MAX_PLY; k++) AtomicStore(block->pv[k], saved_pv[k]);
    AtomicStore(block->best_score, saved_score);
    if (AtomicLoad(PBlock.stop_search)) return;

    n++;
    e->score = RootOrderScore(s);
    if (s > best) {
      AtomicStore(block->best_score, s);
      if (i == 0) block->iter_score[d] = (int16_t)s;
      AtomicStore(block->pv[1], m);
      AtomicStore(block->best_depth, d);
      int k = 2;
      for (; k < MAX_PLY - 1 && child_pv[k]; k++) block->pv[k] = child_pv[k];
      block->pv[k] = 0;
      if (i == 0 && t == 1) NewBestMove(block);
      // The new best move moves to the front of its part of the list.
      MOVE_ENTRY moved = *e;
      for (MOVE_ENTRY *x = e; x > root->list + i; x--) x[0] = x[-1];
      root->list[i] = moved;
      best = s;
    }
    if (PBlock.node_limit && block->nodes > (uint64_t)PBlock.node_limit) {
      AtomicStore(PBlock.stop_search, STOP_NORMAL);
      return;
    }
  }

  // Easy move: a single legal move, or a best move far above the static
  // score that wins material and that no other move comes near.
  if (t == 1 && i == 0 && d > 6) {
    if (n == 1) {
      AtomicStore(PBlock.easy_move, 1);
    } else if (best > root->eval + 225 && d > 11 && AtomicLoad(PBlock.change_depth) < 4) {
      MOVE first = root->list[0].move;
      if (swapoff1(P, c, MoveFrom(first), MoveTo(first), Occupied(P)) > 89) {
        MOVE scratch[MAX_PLY];
        for (MOVE_ENTRY *e = root->list + 1; e->move != END_OF_LIST; e++) {
          PickNextMove(e);
          if (!MoveIsLegalInline(P, c, e->move)) continue;
          root->cursor = e;
          MakeMove(P, e->move);
          int u = -Search(P, opp, 2, 0, -(best - 200) - 1, -(best - 200), NODE_NONE, scratch);
          UnmakeMove(P);
          if (u > best - 200) return;
        }
        AtomicStore(PBlock.easy_move, 2);
      }
    }
  }
}

void ThreadSearch(THREAD_BLOCK *block) {
  POSITION *P = &block->position;
  int t = block->index, c = P->stm;

  AtomicStore(block->iter_depth, 0);
  block->root_state = ROOT_SEARCHING;
  P->ply = 1;
  block->plies[0].node_type = NODE_PV;
  for (int k = 0; k < MAX_PLY; k++) AtomicStore(block->pv[k], 0);
  for (auto &rec : block->plies) {
    rec.hash_move = rec.null_killer = rec.check_killer = 0;
    rec.killer[0] = rec.killer[1] = 0;
  }
  for (auto &h : block->history) h = 2048;
  memset(block->countermove, 0, sizeof block->countermove);
  memset(block->followup, 0, sizeof block->followup);
  ResetPlyLists(block);

  int in_check = SqAtakdInline(P, KingSq(P, c), c ^ 1);
  int e = Evaluate(block, c, 1, in_check);
  block->root_eval = (int16_t)e;
  AtomicStore(block->best_score, e);
  block->plies[1].eval = (int16_t)e;
  block->plies[0].eval = (int16_t)-e;
  block->plies[0].ext = 0;

  if (PBlock.max_depth < 1) {
    if (t == 1 && !in_check) AtomicStore(block->best_score, Q_Search(P, c, 1, 0, -MATE, MATE, NODE_PV, block->pv));
    return;
  }

  // Root list: the legal moves only.
  PLY_RECORD *root = &block->plies[1];
  GenerateAll(P);
  MOVE_ENTRY *out = root->list;
  for (MOVE_ENTRY *x = root->list; x->move != END_OF_LIST; x++)
    if (MoveIsLegalInline(P, c, x->move)) {
      *out = *x;
      out->score = 1;
      out++;
    }
  out->move = END_OF_LIST;
  if (out == root->list) {
    AtomicStore(block->best_score, in_check ? MatedIn(1) : 0);
    AtomicStore(block->best_depth, 1);
    if (t == 1) {
      NewBestMove(block);
      AtomicStore(PBlock.stop_search, STOP_NO_MOVES);
    }
    return;
  }

  if (t >= 3 && !AtomicLoad(PBlock.stop_search)) SleepMs(5);
  if (t >= 6 && !AtomicLoad(PBlock.stop_search)) SleepMs(5);

  int threads = PBlock.num_threads;
  for (int d = 1; d <= PBlock.max_depth; d++) {
    if (t >= 2 && d >= 8 && d < PBlock.max_depth) {
      int count = 0;
      for (int k = 1; k <= threads; k++)
        if (ThreadData[k] && AtomicLoad(ThreadData[k]->iter_depth) >= d) count++;
      if (count >= (threads < 6 ? 2 : threads / 2)) continue;
      if (count) {
        for (MOVE_ENTRY *x = root->list; x->move != END_OF_LIST; x++) {
          block->rand_state = block->rand_state * 63 + 987654321u;
          int score = x->score - (int)(block->rand_state % 7);
          x->score = (uint8_t)(score > 0 ? score : 0);
        }
      }
    }
    AtomicStore(block->iter_depth, d);
    block->iter_nodes[d] = 0;
    block->iter_score[d] = NO_SCORE;
    if (PBlock.multipv >= 2 && d >= 6) {
      for (int i = 0; i < PBlock.multipv && i < out - root->list; i++) {
        SearchRoot(block, d, i);
        if (AtomicLoad(PBlock.stop_search)) break;
        if (t == 1 && ShowLines() && block->pv[1]) PrintSearchLine(1, i, d, block->best_score, block->pv);
      }
      if (t == 1 && PBlock.protocol == PROTOCOL_CONSOLE && !AtomicLoad(PBlock.stop_search)) ShowMessage("");
    } else {
      SearchRoot(block, d, 0);
      if (t == 1 && !AtomicLoad(PBlock.stop_search) && threads >= 2 && AtomicLoad(PBlock.best_depth) >= 8) {
        for (int k = 2; k <= threads; k++) {
          THREAD_BLOCK *other = ThreadData[k];
          if (!other) continue;
          if (AtomicLoad(other->best_score) > AtomicLoad(PBlock.best_score) + 9 &&
              AtomicLoad(other->best_depth) >= AtomicLoad(PBlock.best_depth) &&
              AtomicLoad(other->pv[1]) != AtomicLoad(PBlock.pv[1])) {
            SearchRoot(block, d, 0);
            break;
          }
        }
      }
      if (t == 1 && d == 1 && !AtomicLoad(PBlock.stop_search) && ShowLines() && block->pv[1])
        PrintSearchLine(1, 0, d, block->best_score, block->pv);
    }
    block->iter_nodes[d] = block->nodes;
    if (AtomicLoad(PBlock.stop_search)) break;
    if (block->root_state != ROOT_SKIPPED) {
      if (t == 1 && d > PBlock.last_depth) AtomicStore(PBlock.last_depth, d);
      if (block->iter_score[d] >= MateIn(d + 1) || block->iter_score[d] < MatedIn(d + 1)) break;
    }
  }
  if (t == 1 && !AtomicLoad(PBlock.stop_search)) AtomicStore(PBlock.stop_search, STOP_NORMAL);
}

void SearchIterations() { ThreadSearch(ThreadData[1]); }
