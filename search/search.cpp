// The interior search: principal-variation alpha-beta with mate-distance
// bounds, repetition and fifty-move draws, the hash table, razoring,
// static cut-node pruning, null move, internal iterative deepening,
// extensions, late-move pruning and late-move reductions.
#include "frontend/frontend.h"
#include "movegen/legality.h"
#include "movegen/movegen.h"
#include "search/search.h"

// Node type of a child searched with the node's own window: PV children of
// PV nodes, cut and all nodes alternate.
const uint8_t node_opp[4] = {0, 1, 3, 2};

static inline int Clamp(int x, int alpha, int beta) { return x <= alpha ? alpha : (x < beta ? x : beta); }
static inline int Min(int a, int b) { return a < b ? a : b; }
static inline int Max(int a, int b) { return a > b ? a : b; }

// Counts earlier occurrences of the position with the same side to move
// since the last irreversible move.
static int Repetitions(const POSITION *p) {
  int count = 0, lowest = p->undo_count - p->fifty;
  if (lowest < 0) lowest = 0;
  for (int k = p->undo_count - 4; k >= lowest; k -= 2)
    if (p->undo[k].hash == p->hash) count++;
  return count;
}

// A pawn move that a pruning or reduction should leave alone: onto the
// seventh or eighth rank, or a passed pawn onto the fifth or sixth.
static inline bool AdvancingPawn(const POSITION *p, int side, const MOVE_ENTRY *e) {
  if (PieceType(e->piece) != PAWN) return false;
  int to = MoveTo(e->move), rank = (to ^ flip_sq[side]) >> 3;
  if (rank >= 6) return true;
  return (rank == 4 || rank == 5) && !(BB_PawnSpan[side][to] & p->bb[side ^ 1][PAWN]);
}

int Search(POSITION *P, int c, int p, int d, int a, int b, int t, MOVE *pv) {
  THREAD_BLOCK *block = ThreadData[P->thread_index];
  CountUp(block->nodes);
  // The first search thread looks at the clock every 4096 nodes, as the
  // main thread does every 2 ms: on a busy machine the main thread, asleep
  // between its looks, can wake hundreds of milliseconds late while the
  // search threads run on, and the search would overrun its time.
  if (P->thread_index == 1 && !(block->nodes & 4095)) SearchTimeout();
  int opp = c ^ 1;

  // Mate-distance bounds.
  int alpha = Max(a, p - 10000), beta = Min(b, 9999 - p);
  if (alpha >= beta) return alpha;

  PLY_RECORD *rec = &P->ply_stack[p];
  rec->depth = (int16_t)d;
  rec->alpha = (int16_t)alpha;
  rec->beta = (int16_t)beta;
  rec->node_type = (uint8_t)t;
  rec->eval = 0;
  rec->moves_searched = 0;
  rec->in_iid = 0;
  rec->iid_score = -10000;
  rec->ext = 0;
  rec->reduction = 0;
  rec->hash_move = 0;
  rec[2].null_killer = rec[2].killer[0] = rec[2].killer[1] = rec[2].check_killer = 0;
  pv[p] = pv[p + 1] = 0;

  int in_check = SqAtakdInline(P, KingSq(P, c), opp);

  // Draws by repetition and by the fifty-move rule.
  if (P->fifty > 3) {
    if (p <= 2 || P->fifty <= 100) {
      int count = Repetitions(P);
      if (count >= 2 || (count == 1 && p >= 5)) return PBlock.draw_score[c];
    } else if (!IsMate(P, in_check)) {
      return PBlock.draw_score[c];
    }
  }

  int e = Evaluate(block, c, p, in_check);
  rec->eval = (int16_t)e;

  // The horizon and the ply limit.
  if (rec->draw_flag == 1 && d > 3 && !in_check) {
    d = 3;
    if (p > 65) return Clamp(e, alpha, beta);
  } else if (p >= MAX_GEN_PLY) {
    return in_check ? 0 : Clamp(e, alpha, beta);
  } else if (d <= 0 && !in_check) {
    return Clamp(Q_Search(P, c, p, d, alpha, beta, t, pv), alpha, beta);
  }

  // Hash table.
  HASH_ENTRY slot = HashMiss();
  ProbeTTable(P, &slot);
  CountUp(block->stats[2]);
  int null_ok = 1, razor_ok = 1;
  if (HashDepth(slot.data) >= -49) {
    CountUp(block->stats[3]);
    rec->hash_move = HashMove(slot.data);
    int s = HashScore(slot.data), k = HashBound(slot.data);
    if (s < -9899) s += p;
    else if (s > 9898) s -= p;
    null_ok = s > alpha ? 1 : (k == BOUND_LOWER);
    razor_ok = s < beta ? 1 : (k == BOUND_UPPER);
    if ((HashDepth(slot.data) >= d || s < -9899 || s > 9898) && t != 1) {
      if (s <= alpha && k != BOUND_LOWER) return alpha;
      if (s >= beta && k != BOUND_UPPER) return beta;
      if (k == BOUND_EXACT) return s;
    }
  }
  bool away_from_mate = alpha >= p - 9999 && beta < 9999 - p;
  const PERSONALITY &ps = Personality;

  // Razoring: an expected all node far below alpha that the quiescence
  // search cannot lift.
  if (t == 3 && !in_check && d <= ps.RP_depth && d < 8 && e < alpha - ps.RP_margin[d] && razor_ok &&
      rec->free_pawn_rank[c] <= 4 && P->mtl_npv[opp] > 0 && away_from_mate) {
    int x = d == 1 ? alpha : alpha - ps.RP_margin[d] / 2;
    int q = Q_Search(P, c, p, 0, x, beta, 3, pv);
    if (q <= x) return alpha;
  }

  // Expected cut nodes well above beta: static pruning, then the null move.
  if (t == 2 && !in_check && e > beta + 11 && null_ok && rec->free_pawn_rank[opp] <= 4 && P->mtl_npv[c] > 0 &&
      away_from_mate) {
    if (d <= ps.CNP_depth && d < 8 && rec[-1].node_type != 1 && e >= rec[-2].eval - 124) {
      if (e >= beta + Max(rec->hung_value[c] / 2, ps.CNP_margin[d])) return beta;
    }
    if (d >= ps.NMP_depth && p + d >= (3 * AtomicLoad(block->iter_depth)) / 4) {
      int R = (d > 6 && e > beta + 99) ? 4 : 3;
      MakeNullMove(P);
      rec->cursor = rec->list;
      rec->list[0].move = 0;
      rec->list[0].victim = 0;
      rec->list[1].move = END_OF_LIST;
      rec[1].list = rec->list + 2;
      int v = -Search(P, opp, p + 1, Max(d - R - 1, 0), -beta, -alpha, 0, pv);
      UnmakeNullMove(P);
      if (v >= beta) {
        if (d <= 4) return beta;
        d -= 4;
      }
    }
  }

  // Internal iterative deepening finds a move to try first.
  int iid = (t == 1) ? d - 3 : d - 4;
  if (d == 4 && !rec->hash_move) iid = 1;
  if (iid >= 1 && HashDepth(slot.data) < iid) {
    rec->in_iid = 1;
    int v = FW_Search(P, c, p, iid, alpha, beta, in_check, t, pv);
    rec->in_iid = 0;
    rec->iid_score = (int16_t)v;
    if (v > alpha) rec->hash_move = pv[p];
  }

  // Extension budget: PV nodes and nodes reached by a capture count; past
  // seven the node's moves are extended by a ply.
  int8_t saved = block->ext_count;
  int budget = saved + (t == 1 ? 1 : 0) + (rec[-1].cursor && rec[-1].cursor->victim ? 1 : 0);
  block->ext_count = (int8_t)budget;
  if (budget > 7) {
    rec->ext = 1;
    block->ext_count = -8;
  }
  int v = FW_Search(P, c, p, d, alpha, beta, in_check, t, pv);
  block->ext_count = saved;
  return Clamp(v, alpha, beta);
}

int FW_Search(POSITION *P, int c, int p, int d, int a, int b, int in_check, int t, MOVE *pv) {
  THREAD_BLOCK *block = ThreadData[P->thread_index];
  PLY_RECORD *rec = &P->ply_stack[p];
  const PERSONALITY &ps = Personality;
  int opp = c ^ 1;
  MOVE child_pv[MAX_PLY];

  pv[p] = 0;
  rec->moves_searched = 0;
  rec->stage = 0;
  int best = -10000;
  MOVE best_move = 0;
  bool late_pruning = d <= ps.LMP_depth && d < 8 && t != 1 && !rec->in_iid;
  int depth_index = d < 0 ? 0 : d < 69 ? d : 69;

  for (MOVE_ENTRY *e; (e = GetNextMoveFW(P, in_check));) {
    MOVE m = e->move;
    if (!m || !MoveIsLegalInline(P, c, m)) continue;
    int from = MoveFrom(m), to = MoveTo(m);
    int mover = PieceType(e->piece), victim = PieceType(e->victim);
    bool to_seventh = mover == PAWN && ((to ^ flip_sq[c]) >> 3) == 6;
    bool takes_last_piece = victim >= KNIGHT && npv[victim] == P->mtl_npv[opp];

    // Flags and extension.
    e->flags = 0;
    int x = 0;
    if (!in_check && d >= 0) {
      int g = MoveGivesCheck(P, c, e);
      if (to_seventh) e->flags |= 4;
      if (g) e->flags |= 2;
      if (e->victim) e->flags |= 1;
      if (m & PROMO_Q) e->flags |= 8;
      if (g == 2) {
        x = 1;
      } else if (g == 1 || to_seventh || takes_last_piece) {
        if (exchange_value[mover] <= exchange_value[victim]) x = 1;
        else x = swapoff1(P, c, from, to, Occupied(P)) > -90 ? 1 : 0;
      }
    }

    // Late-move pruning and reductions.
    int r = 0;
    if (best >= p - 9999 && e->score <= 149 && x == 0 && !in_check) {
      int n = rec->moves_searched < 31 ? rec->moves_searched : 31;
      if (late_pruning && !(e->flags & 15) && P->mtl_npv[0] > 0 && P->mtl_npv[1] > 0) {
        if (rec->eval <= rec->alpha - ps.LMP_margin[d]) continue;
        if (n > ps.LMP_count[d]) {
          bool castles = mover == KING && (to == from + 2 || to == from - 2);
          if (!castles && !AdvancingPawn(P, c, e)) {
            if (!((e->score > 31 || MoveIsThreat(P, e)) && MoveIsSafe(P, m))) continue;
          }
        }
      }
      if (d >= ps.LMR_depth) {
        r = ps.LMR_reduction[t == 1 ? 0 : 1][depth_index][n];
        if (r > 0) {
          int pr = rec[-1].reduction;
          if (takes_last_piece) r = 0;
          else if (e->flags & 15) r = Min(1, 4 - pr);
          else if ((e->score > 31 || AdvancingPawn(P, c, e)) && MoveIsSafe(P, m)) r = 0;
          else {
            r = Min(r, 4 - pr);
            if (r > 1 && rec->in_iid) r = 1;
          }
        }
      }
    }

    MakeMove(P, m);
    int D = d + x + rec->ext, s;
    if (rec->moves_searched == 0 || D <= 1) {
      s = -Search(P, opp, p + 1, D - 1, -b, -a, node_opp[t], child_pv);
    } else {
      rec->reduction = (int8_t)r;
      s = -Search(P, opp, p + 1, D - r - 1, -a - 1, -a, 2, child_pv);
      rec->reduction = 0;
      if (s > a) {
        if (!e->victim && !in_check) HistoryGood(block, e);
        s = -Search(P, opp, p + 1, D - 1, -b, -a, t == 1 ? 1 : 0, child_pv);
      }
    }
    UnmakeMove(P);
    if (AtomicLoad(PBlock.stop_search)) return 0;

    rec->moves_searched++;
    if (!e->victim && !in_check) {
      if (s > a) HistoryGood(block, e);
      else HistoryBad(block, e);
    }
    if (s > best) {
      best = s;
      best_move = m;
      pv[p] = m;
      pv[p + 1] = 0;
      if (s >= b) {
        if (!e->victim) UpdateRefutations(block, P, m, in_check);
        if (d >= -1) StoreTTable(P, p, d, m, s, BOUND_LOWER);
        return s;
      }
      if (s > a) {
        for (int i = p + 1; i < MAX_PLY - 1 && child_pv[i]; i++) {
          pv[i] = child_pv[i];
          pv[i + 1] = 0;
        }
        a = s;
      }
    }
  }

  if (rec->moves_searched == 0) return in_check ? p - 10000 : PBlock.draw_score[c];
  if (d >= -1) StoreTTable(P, p, d, best_move, best, (t == 1 && best > rec->alpha) ? BOUND_EXACT : BOUND_UPPER);
  return best;
}
