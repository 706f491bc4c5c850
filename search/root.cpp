// Iterative deepening and the root search: aspiration on the first move,
// null windows on the others, publication of new best results, easy
// moves, multi-PV iterations, and the helpers' skipping and perturbing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "eval/eval.h"
#include "movegen/legality.h"
#include "movegen/movegen.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/threads.h"

// Once an aspiration bound passes this far it opens to the root's mate
// bounds at once: only a mate lies beyond.
enum { MATE_REACH = 9500 };

// Ordering byte of a root move from the score of its last search: losing
// mates lowest, then a logarithmic scale around 120, winning mates highest.
static uint8_t RootOrderScore(int s) {
  int v;
  if (s < -1000) {
    v = s / 1000 + 12;
  } else if (s <= 1000) {
    int steps = 0;
    if (s != 0) steps = (int)std::min(15.0 * std::log((double)std::abs(s)), 119.0);
    v = s <= 0 ? 120 - steps : 120 + steps;
  } else {
    v = s / 1000 - 16;
  }
  return (uint8_t)v;
}

static bool ShowLines() {
  return (AtomicLoad(PBlock.stop_search) || AtomicLoad(PBlock.elapsed) >= AtomicLoad(PBlock.noise)) &&
         AtomicLoad(PBlock.noise) != NOISE_SILENT;
}

static void NewBestMove(THREAD_BLOCK *block) {
  SpinLock(&spinlock1);
  int score = block->best_score, depth = block->best_depth;
  bool accept = (score > MATE_BOUND && score >= PBlock.best_score) ||
                (depth > PBlock.best_depth && !IsWinningMate(PBlock.best_score)) ||
                (depth == PBlock.best_depth && score > PBlock.best_score);
  if (!accept) {
    SpinUnlock(&spinlock1);
    return;
  }
  if (block->pv[1] != PBlock.pv[1]) AtomicStore(PBlock.change_depth, depth);
  AtomicStore(PBlock.best_score, score);
  AtomicStore(PBlock.best_depth, depth);
  for (int i = 0; i < MAX_PLY; i++) AtomicStore(PBlock.pv[i], block->pv[i]);
  PBlock.depth_score[depth] = (int16_t)score;
  PBlock.depth_move[depth] = block->pv[1];
  SpinUnlock(&spinlock1);
  if (depth > 1 && PBlock.multipv == 1 && ShowLines() && block->pv[1])
    PrintSearchLine(block->index, -1, depth, score, block->pv);
}

double EffectiveBranchingFactor() {
  int depth = PBlock.last_depth;
  THREAD_BLOCK *block = ThreadData[1];
  if (depth < 6 || !block) return 2.0;
  double later = (double)block->iter_nodes[depth], earlier = (double)block->iter_nodes[depth - 4];
  if (later == 0 || earlier == 0) return 2.0;
  return std::pow(later / earlier, 0.25);
}

// Whether a root move is quiet enough to reduce late in the list.
static bool QuietRootMove(POSITION *p, int side, const MOVE_ENTRY *e) {
  int to = MoveTo(e->move);
  if (e->victim) return false;
  if (PieceType(e->piece) == PAWN && to == p->ep_sq) return false;
  if (MoveGivesCheck(p, side, e)) return false;
  if (PieceType(e->piece) == PAWN) {
    int rank = RelativeRank(to, side);
    if (rank >= 6) return false;
    if ((rank == 4 || rank == 5) && !(BB_PawnSpan[side][to] & p->bb[side ^ 1][PAWN])) return false;
  }
  return !MoveIsThreat(p, e);
}

// The nodes of every search thread so far.
static uint64_t SearchNodes() {
  uint64_t sum = 0;
  for (int t = 1; t <= PBlock.num_threads; t++)
    if (ThreadData[t]) sum += AtomicLoad(ThreadData[t]->nodes);
  return sum;
}

// ---------------------------------------------------------------- root search
// What the steps of one root search share.
struct ROOT_SEARCH {
  THREAD_BLOCK *block;
  POSITION *p;
  int side, depth, pv_index, t;  // t: the thread's index
  int prior;                     // the best score before this search: the window's centre
  int delta;                     // half the aspiration window; doubles at every failure
  bool show;                     // lines for failed windows may be shown
};

// A bound found while a window fails is published at once as the thread's
// result, and may be shown.
static void PublishBound(const ROOT_SEARCH *r, MOVE m, int score, bool show) {
  THREAD_BLOCK *block = r->block;
  AtomicStore(block->best_score, score);
  AtomicStore(block->pv[1], m);
  block->pv[2] = 0;
  if (show && r->show && ShowLines()) PrintSearchLine(r->t, -1, r->depth, score, block->pv);
}

// The first move: an aspiration window around the prior score, widened on
// the side that fails until the score falls inside. A bound already at its
// cap (a mate score) is exact: widening it again would search the same
// window for ever.
static int AspirationSearch(ROOT_SEARCH *r, MOVE m, MOVE *child_pv) {
  POSITION *p = r->p;
  int opp = r->side ^ 1, depth = r->depth;
  int lo = std::max(r->prior - r->delta, (int)ROOT_LOWEST), hi = std::min(r->prior + r->delta, (int)ROOT_HIGHEST);
  int s = -Search(p, opp, 2, depth - 1, -hi, -lo, NODE_PV, child_pv);
  while (((s <= lo && lo > ROOT_LOWEST) || (s >= hi && hi < ROOT_HIGHEST)) && !AtomicLoad(PBlock.stop_search)) {
    PublishBound(r, m, s, true);
    if (s <= lo) lo -= 2 * r->delta;
    r->delta *= 2;
    if (s >= hi) hi += r->delta;
    if (lo < -MATE_REACH) lo = ROOT_LOWEST;
    if (hi >= MATE_REACH) hi = ROOT_HIGHEST;
    s = -Search(p, opp, 2, depth - 1, -hi, -lo, NODE_PV, child_pv);
  }
  return s;
}

// Every later move: a null window above the best score so far (possibly
// reduced); a move that beats it is searched again to full depth with an
// upper bound that grows in steps until it holds. A move that does not
// beat it scores ROOT_FAILED_LOW less its number in the list.
static int NullWindowSearch(ROOT_SEARCH *r, MOVE m, int best, int reduction, int number, MOVE *child_pv) {
  POSITION *p = r->p;
  int opp = r->side ^ 1, depth = r->depth;
  int base = std::max(best, (int)AtomicLoad(PBlock.best_score)), bound = std::min(base + 1, (int)ROOT_HIGHEST);
  int s = -Search(p, opp, 2, depth - reduction - 1, -bound, -best, NODE_CUT, child_pv);
  int step = 0;
  while (s >= bound && bound < ROOT_HIGHEST && !AtomicLoad(PBlock.stop_search)) {
    PublishBound(r, m, s, step > 20);
    step = step <= 24 ? 25 : 2 * step;
    bound += step;
    if (bound >= MATE_REACH - 1) bound = ROOT_HIGHEST;
    s = -Search(p, opp, 2, depth - 1, -bound, -best, NODE_PV, child_pv);
  }
  if (s <= best) s = ROOT_FAILED_LOW - number;
  return s;
}

// A late quiet move of a deep first-PV search, with the best score still
// inside the first window, is reduced by a ply.
static int RootReduction(const ROOT_SEARCH *r, const MOVE_ENTRY *e, int best, int number, int in_check) {
  POSITION *p = r->p;
  if (r->depth > 7 && r->pv_index == 0 && number >= 6 && best >= std::max(r->prior - r->delta, (int)ROOT_LOWEST) &&
      !in_check && p->mtl_npv[r->side] > 0 && QuietRootMove(p, r->side, e))
    return 1;
  return 0;
}

// Searches one root move and returns its score, the child's line in
// child_pv; the thread's published result is put back as it was before.
static int SearchRootMove(ROOT_SEARCH *r, MOVE_ENTRY *e, int best, int number, int in_check, MOVE *child_pv) {
  THREAD_BLOCK *block = r->block;
  POSITION *p = r->p;
  PLY_RECORD *root = &block->plies[1];
  MOVE saved_pv[MAX_PLY];
  memcpy(saved_pv, block->pv, sizeof saved_pv);
  int saved_score = block->best_score;
  block->root_state = ROOT_SEARCHING;
  root->cursor = e;
  root->moves_searched = (int16_t)number;
  if (r->t == 1 && r->pv_index == 0 && PBlock.protocol == PROTOCOL_UCI && AtomicLoad(PBlock.elapsed) > 3.5)
    PrintProgress(block, e, number);

  e->score = 0;
  e->flags = 0;
  int reduction = RootReduction(r, e, best, number, in_check);
  MOVE m = e->move;
  MakeMove(p, m);
  int s;
  child_pv[2] = 0;
  if (r->depth == 1 && PBlock.max_depth >= 2) s = -Search(p, r->side ^ 1, 2, 0, -MATE, MATE, NODE_PV, child_pv);
  else if (number == 0) s = AspirationSearch(r, m, child_pv);
  else s = NullWindowSearch(r, m, best, reduction, number, child_pv);
  UnmakeMove(p);
  block->root_state = ROOT_SEARCHING;
  for (int k = 0; k < MAX_PLY; k++) AtomicStore(block->pv[k], saved_pv[k]);
  AtomicStore(block->best_score, saved_score);
  return s;
}

// A line ends at a position drawn by the fifty-move rule or by a third
// repetition (the game's moves counted): an interface that plays the line
// out finds the game over there. The search itself scores such positions
// a ply later (or, next to the root, not at all, so that a game played on
// past the point still gets a move). The walk is made on a copy of the
// root, whose piece lists must keep their order, through the undo entries
// above the root, which the search path overwrites anyway; the move trace
// would show it as a branch, so it is left out while the trace runs.
static void EndLineAtDraw(const POSITION *root, MOVE *pv) {
  if (move_trace) return;
  POSITION walk = *root;
  for (int i = 1; i < MAX_PLY - 1 && pv[i]; i++) {
    MakeMove(&walk, pv[i]);
    if (walk.fifty >= 100 || Repetitions(&walk) >= 2) {
      pv[i + 1] = 0;
      return;
    }
  }
}

// A move better than the best so far becomes the thread's result (and the
// program's, on the main thread's first line) and moves to the front of
// its part of the list.
static void NewRootBest(const ROOT_SEARCH *r, MOVE_ENTRY *e, int score, const MOVE *child_pv) {
  THREAD_BLOCK *block = r->block;
  PLY_RECORD *root = &block->plies[1];
  int depth = r->depth, pv_index = r->pv_index;
  AtomicStore(block->best_score, score);
  if (pv_index == 0) block->iter_score[depth] = (int16_t)score;
  AtomicStore(block->pv[1], e->move);
  AtomicStore(block->best_depth, depth);
  CopyChildPV(block->pv, child_pv, 1);
  EndLineAtDraw(r->p, block->pv);
  if (pv_index == 0 && r->t == 1) NewBestMove(block);
  MOVE_ENTRY moved = *e;
  for (MOVE_ENTRY *x = e; x > root->list + pv_index; x--) x[0] = x[-1];
  root->list[pv_index] = moved;
}

// Easy move: a single legal move, or a best move far above the static
// score that wins material and that no other move comes near. A root
// narrowed by "searchmoves" or by the tables is searched to its limit: one
// move asked for is not one move forced.
static void CheckEasyMove(const ROOT_SEARCH *r, int best) {
  if (r->t != 1 || r->pv_index != 0 || r->depth <= 6) return;
  if (r->block->root_legal == 1) {
    AtomicStore(PBlock.easy_move, 1);
    return;
  }
  PLY_RECORD *root = &r->block->plies[1];
  if (best <= root->eval + 225 || r->depth <= 11 || AtomicLoad(PBlock.change_depth) >= 4) return;
  POSITION *p = r->p;
  int side = r->side;
  MOVE first = root->list[0].move;
  if (swapoff1(p, side, MoveFrom(first), MoveTo(first), Occupied(p)) <= 89) return;
  MOVE scratch[MAX_PLY];
  for (MOVE_ENTRY *e = root->list + 1; e->move != END_OF_LIST; e++) {
    PickNextMove(e);
    if (!MoveIsLegalInline(p, side, e->move)) continue;
    root->cursor = e;
    MakeMove(p, e->move);
    int s = -Search(p, side ^ 1, 2, 0, -(best - 200) - 1, -(best - 200), NODE_NONE, scratch);
    UnmakeMove(p);
    if (s > best - 200) return;
  }
  AtomicStore(PBlock.easy_move, 2);
}

static void SearchRootMoves(THREAD_BLOCK *block, int depth, int pv_index);

// Where the tables rank the root, a line is the best move of its rank: the
// list is cut for the time of the search after the moves of that rank, so
// that no move of a worse result is picked before a better one.
static void SearchRoot(THREAD_BLOCK *block, int depth, int pv_index) {
  MOVE_ENTRY *rank_end = RankEnd(block->plies[1].list + pv_index);
  MOVE cut = rank_end ? rank_end->move : 0;
  if (rank_end) rank_end->move = END_OF_LIST;
  SearchRootMoves(block, depth, pv_index);
  if (rank_end) rank_end->move = cut;
}

static void SearchRootMoves(THREAD_BLOCK *block, int depth, int pv_index) {
  POSITION *p = &block->position;
  ROOT_SEARCH r;
  r.block = block;
  r.p = p;
  r.side = p->stm;
  r.depth = depth;
  r.pv_index = pv_index;
  r.t = block->index;
  PLY_RECORD *root = &block->plies[1];
  root->node_type = NODE_PV;
  root->in_iid = 0;
  root->ext = 0;
  root->reduction = 0;
  root->depth = (int16_t)depth;
  root->alpha = -MATE;
  root->beta = MATE;
  block->ext_count = 0;

  r.prior = block->best_score;
  int in_check = SqAtakdInline(p, KingSq(p, r.side), r.side ^ 1);
  int best = NO_SCORE, number = 0;
  r.delta = std::max(4 * (16 - depth), 24) + std::abs(r.prior) / 16;
  r.show = PBlock.multipv < 2 && depth > 3 && r.t == 1;
  MOVE child_pv[MAX_PLY];

  for (MOVE_ENTRY *e = root->list + pv_index; e->move != END_OF_LIST; e++) {
    // A helper that the others have overtaken gives the iteration up.
    if (r.t >= 2 && depth > 5 && depth < AtomicLoad(PBlock.best_depth)) {
      block->root_state = ROOT_SKIPPED;
      return;
    }
    PickNextMove(e);
    int s = SearchRootMove(&r, e, best, number, in_check, child_pv);
    if (AtomicLoad(PBlock.stop_search)) return;
    number++;
    e->score = RootOrderScore(s);
    if (s > best) {
      NewRootBest(&r, e, s, child_pv);
      best = s;
    }
    if (PBlock.node_limit && block->nodes > (uint64_t)PBlock.node_limit) {
      AtomicStore(PBlock.stop_search, STOP_NORMAL);
      return;
    }
    // A weaker level's budget is the whole search's, helpers included; the
    // lines of its last whole iteration stand. Helpers can spend a small
    // budget before the main thread has finished its first iteration: they
    // then wait for it, and the search ends once it has, so that it always
    // answers with a whole line.
    if (PBlock.strength_nodes && SearchNodes() >= (uint64_t)PBlock.strength_nodes) {
      if (AtomicLoad(PBlock.last_depth) >= 1) {
        AtomicStore(PBlock.stop_search, STOP_NORMAL);
        return;
      }
      if (r.t >= 2) {
        while (!AtomicLoad(PBlock.stop_search) && AtomicLoad(PBlock.last_depth) < 1) SleepMs(1);
        return;
      }
    }
  }
  CheckEasyMove(&r, best);
}

// ---------------------------------------------------------------- iterative deepening
// A new search starts with an empty line, fresh killers and history, and
// empty refutation tables.
static void ResetThread(THREAD_BLOCK *block) {
  AtomicStore(block->iter_depth, 0);
  block->root_state = ROOT_SEARCHING;
  block->position.ply = 1;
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
}

// The static score of the root is the first result and the centre of the
// first window.
static void EvaluateRoot(THREAD_BLOCK *block, int in_check) {
  int eval = Evaluate(block, block->position.stm, 1, in_check);
  block->root_eval = (int16_t)eval;
  AtomicStore(block->best_score, eval);
  block->plies[1].eval = (int16_t)eval;
  block->plies[0].eval = (int16_t)-eval;
  block->plies[0].ext = 0;
}

// Whether "go searchmoves" leaves the move to the search (an empty list
// leaves every move).
static bool AmongSearchMoves(MOVE m) {
  int count = PBlock.search_move_count;
  return count == 0 || std::find(PBlock.search_moves, PBlock.search_moves + count, m) != PBlock.search_moves + count;
}

// The root list holds the legal moves only (of those the interface asked
// for), all with the same first ordering score; returns their number. When
// the endgame tablebases know the root, only the moves that keep its
// result stay, in their order.
static int GenerateRootList(THREAD_BLOCK *block) {
  POSITION *p = &block->position;
  PLY_RECORD *root = &block->plies[1];
  GenerateAll(p);
  MOVE_ENTRY *out = root->list;
  block->root_legal = 0;
  for (MOVE_ENTRY *x = root->list; x->move != END_OF_LIST; x++) {
    if (!MoveIsLegalInline(p, p->stm, x->move)) continue;
    block->root_legal++;
    if (!AmongSearchMoves(x->move)) continue;
    *out = *x;
    out->score = 1;
    out++;
  }
  out->move = END_OF_LIST;
  return KeepTablebaseMoves(block, root->list, (int)(out - root->list), PBlock.multipv >= 2);
}

// Mate or stalemate at the root: the result is final at depth 1.
static void NoLegalMove(THREAD_BLOCK *block, int in_check) {
  AtomicStore(block->best_score, in_check ? MatedIn(1) : 0);
  AtomicStore(block->best_depth, 1);
  if (block->index == 1) {
    NewBestMove(block);
    AtomicStore(PBlock.stop_search, STOP_NO_MOVES);
  }
}

// Helpers leave out a deep iteration that enough threads already search
// (two, or half of a pool of six or more); one that only some threads
// search they take up with the root list shuffled a little, so that they
// look at other moves first. True when the iteration is left out.
static bool HelperSkips(THREAD_BLOCK *block, int depth, int threads) {
  if (block->index < 2 || depth < 8 || depth >= PBlock.max_depth) return false;
  int count = 0;
  for (int t = 1; t <= threads; t++)
    if (ThreadData[t] && AtomicLoad(ThreadData[t]->iter_depth) >= depth) count++;
  if (count >= (threads < 6 ? 2 : threads / 2)) return true;
  if (count) {
    for (MOVE_ENTRY *x = block->plies[1].list; x->move != END_OF_LIST; x++) {
      block->rand_state = block->rand_state * 63 + 987654321u;
      x->score = (uint8_t)std::max(x->score - (int)(block->rand_state % 7), 0);
    }
  }
  return false;
}

// The root lines of the main thread's last whole multi-PV iteration, best
// first, from which a weaker level picks its move.
struct ROOT_LINES {
  int count;
  int score[STRENGTH_MAX_LINES];
  MOVE pv[STRENGTH_MAX_LINES][MAX_PLY];
};
static ROOT_LINES lines_done, lines_now;

// Multi-PV: the best move, then the best of the rest, and so on, each line
// shown as it is complete. A weaker level searches more lines than the
// interface asked to see; only those asked for are shown.
static void SearchMultiPV(THREAD_BLOCK *block, int depth, int legal, int lines) {
  int t = block->index;
  lines_now.count = 0;
  for (int i = 0; i < lines && i < legal; i++) {
    SearchRoot(block, depth, i);
    if (AtomicLoad(PBlock.stop_search)) break;
    if (t == 1 && i < PBlock.multipv && ShowLines() && block->pv[1])
      PrintSearchLine(1, i, depth, block->best_score, block->pv);
    if (t == 1 && i < STRENGTH_MAX_LINES) {
      lines_now.score[i] = block->best_score;
      memcpy(lines_now.pv[i], block->pv, sizeof lines_now.pv[i]);
      lines_now.count = i + 1;
    }
  }
  if (t == 1 && !AtomicLoad(PBlock.stop_search)) lines_done = lines_now;
  if (t == 1 && PBlock.protocol == PROTOCOL_CONSOLE && !AtomicLoad(PBlock.stop_search)) ShowMessage("");
}

// A weaker level plays a line of its last whole iteration picked by chance
// among those close enough to the best; the best line stays as published,
// perhaps from a deeper iteration. A search for a mate plays the mate.
static void PlayWeakerLine() {
  if (!PBlock.strength_lines || lines_done.count < 2 || PBlock.mate_moves) return;
  // Never a line of a worse table result than the best one's.
  int count = lines_done.count, result = TablebaseRootScore(lines_done.pv[0][1], 0);
  while (count > 1 && TablebaseRootScore(lines_done.pv[count - 1][1], 0) != result) count--;
  int k = PickLine(lines_done.score, count, PBlock.strength_margin, (unsigned)rand());
  if (k == 0) return;
  SpinLock(&spinlock1);
  AtomicStore(PBlock.best_score, lines_done.score[k]);
  for (int i = 0; i < MAX_PLY; i++) AtomicStore(PBlock.pv[i], lines_done.pv[k][i]);
  SpinUnlock(&spinlock1);
}

// Whether a helper has reached the program's depth with another move and a
// score clearly above the program's.
static bool HelperFoundBetter(int threads) {
  for (int t = 2; t <= threads; t++) {
    THREAD_BLOCK *other = ThreadData[t];
    if (!other) continue;
    if (AtomicLoad(other->best_score) > AtomicLoad(PBlock.best_score) + 9 &&
        AtomicLoad(other->best_depth) >= AtomicLoad(PBlock.best_depth) &&
        AtomicLoad(other->pv[1]) != AtomicLoad(PBlock.pv[1]))
      return true;
  }
  return false;
}

// One line: the main thread searches the iteration again once when a
// helper found better, so that the program's result catches up with it.
static void SearchSinglePV(THREAD_BLOCK *block, int depth, int threads) {
  int t = block->index;
  SearchRoot(block, depth, 0);
  if (t == 1 && !AtomicLoad(PBlock.stop_search) && threads >= 2 && AtomicLoad(PBlock.best_depth) >= 8 &&
      HelperFoundBetter(threads))
    SearchRoot(block, depth, 0);
  if (t == 1 && depth == 1 && !AtomicLoad(PBlock.stop_search) && ShowLines() && block->pv[1])
    PrintSearchLine(1, 0, depth, block->best_score, block->pv);
}

// After an iteration: whether deepening ends, on a stop or on a mate found
// within the depth. A completed iteration of the main thread is the
// program's last depth.
static bool LastIteration(THREAD_BLOCK *block, int depth) {
  block->iter_nodes[depth] = block->nodes;
  if (AtomicLoad(PBlock.stop_search)) return true;
  if (block->root_state == ROOT_SKIPPED) return false;
  if (block->index == 1 && depth > PBlock.last_depth) AtomicStore(PBlock.last_depth, depth);
  int score = block->iter_score[depth];
  // "go mate N": a mate in N moves (2N plies) or fewer is what was asked;
  // a longer one found may still shorten at a greater depth.
  if (PBlock.mate_moves && score >= MateIn(2 * PBlock.mate_moves)) return true;
  if (PBlock.mate_moves && score >= MATE_BOUND) return false;
  return score >= MateIn(depth + 1) || score < MatedIn(depth + 1);
}

int QuiescenceRoot(THREAD_BLOCK *block) {
  POSITION *p = &block->position;
  int side = p->stm;
  ResetThread(block);
  int in_check = SqAtakdInline(p, KingSq(p, side), side ^ 1);
  EvaluateRoot(block, in_check);
  if (!in_check) AtomicStore(block->best_score, Q_Search(p, side, 1, 0, -MATE, MATE, NODE_PV, block->pv));
  return block->best_score;
}

void ThreadSearch(THREAD_BLOCK *block) {
  POSITION *p = &block->position;
  int t = block->index, side = p->stm;
  if (PBlock.max_depth < 1 && t == 1) {
    QuiescenceRoot(block);
    return;
  }
  ResetThread(block);
  int in_check = SqAtakdInline(p, KingSq(p, side), side ^ 1);
  EvaluateRoot(block, in_check);
  if (PBlock.max_depth < 1) return;
  int legal = GenerateRootList(block);
  // A forced move is played at once, on a clock too.
  if (t == 1 && block->root_legal == 1) PBlock.report_after = 0;
  if (legal == 0) {
    NoLegalMove(block, in_check);
    return;
  }
  // Helpers start a little later, so that the main thread's first
  // iterations fill the table for them.
  if (t >= 3 && !AtomicLoad(PBlock.stop_search)) SleepMs(5);
  if (t >= 6 && !AtomicLoad(PBlock.stop_search)) SleepMs(5);

  int threads = PBlock.num_threads;
  // A weaker level compares its lines from the first iteration on: its
  // budget may not reach the depth where multi-PV begins.
  int lines = std::max((int)PBlock.multipv, (int)PBlock.strength_lines);
  int first_multipv_depth = PBlock.strength_lines >= 2 ? 1 : 6;
  if (t == 1) lines_done.count = 0;
  for (int depth = 1; depth <= PBlock.max_depth; depth++) {
    if (HelperSkips(block, depth, threads)) continue;
    AtomicStore(block->iter_depth, depth);
    block->iter_nodes[depth] = 0;
    block->iter_score[depth] = NO_SCORE;
    if (lines >= 2 && depth >= first_multipv_depth) SearchMultiPV(block, depth, legal, lines);
    else SearchSinglePV(block, depth, threads);
    if (LastIteration(block, depth)) break;
  }
  if (t == 1 && !AtomicLoad(PBlock.stop_search)) AtomicStore(PBlock.stop_search, STOP_NORMAL);
  if (t == 1) PlayWeakerLine();
}

void SearchIterations() { ThreadSearch(ThreadData[1]); }
