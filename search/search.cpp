// The interior search: principal-variation alpha-beta with mate-distance
// bounds, repetition and fifty-move draws, the hash table, razoring,
// static cut-node pruning, null move, internal iterative deepening,
// extensions, late-move pruning and late-move reductions.
#include <algorithm>
#include "eval/eval.h"
#include "movegen/legality.h"
#include "movegen/movegen.h"
#include "records/control.h"
#include "records/records.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/timing.h"
#include "search/ttable.h"

// Node type of a child searched with the node's own window: PV children of
// PV nodes, cut and all nodes alternate.
const uint8_t node_opp[4] = {NODE_NONE, NODE_PV, NODE_ALL, NODE_CUT};

// The flags the interior search gives a move before searching it: a
// forcing move (any of them) is never pruned late and is reduced by one
// ply at most.
enum {
  FLAG_CAPTURE = 1,
  FLAG_CHECK = 2,
  FLAG_SEVENTH = 4,  // a pawn onto the seventh rank
  FLAG_PROMO_Q = 8,
  FLAG_FORCING = FLAG_CAPTURE | FLAG_CHECK | FLAG_SEVENTH | FLAG_PROMO_Q
};

// A pawn move that a pruning or reduction should leave alone: onto the
// seventh or eighth rank, or a passed pawn onto the fifth or sixth.
static inline bool AdvancingPawn(const POSITION *p, int side, const MOVE_ENTRY *e) {
  if (PieceType(e->piece) != PAWN) return false;
  int to = MoveTo(e->move), rank = RelativeRank(to, side);
  if (rank >= 6) return true;
  return (rank == 4 || rank == 5) && !(BB_PawnSpan[side][to] & p->bb[side ^ 1][PAWN]);
}

// The move loop of a node that the pruning steps of Search did not end.
static int FW_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int in_check, int node_type,
                     MOVE *pv);

int Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv) {
  THREAD_BLOCK *block = ThreadData[p->thread_index];
  CountUp(block->nodes);
  // The first search thread looks at the clock every 4096 nodes, as the
  // main thread does every 2 ms: on a busy machine the main thread, asleep
  // between its looks, can wake hundreds of milliseconds late while the
  // search threads run on, and the search would overrun its time.
  if (p->thread_index == 1 && !(block->nodes & 4095)) SearchTimeout();
  // A node limit ends the search at the node that reaches it, not after
  // the root move that passed it: searches under limits a few nodes apart
  // then part, which is what makes the games of a match differ.
  if (PBlock.node_limit && block->nodes >= (uint64_t)PBlock.node_limit) [[unlikely]]
    AtomicStore(PBlock.stop_search, STOP_NORMAL);
  int opp = side ^ 1;
  // The cache slots and the table bucket of this position are read after
  // the draw tests and the evaluation: their loads from memory start now.
  BITBOARD key = GetFullHash(p);
  PrefetchEvalCaches(block, key);

  // Mate-distance bounds.
  alpha = std::max(alpha, MatedIn(ply));
  beta = std::min(beta, MateIn(ply + 1));
  if (alpha >= beta) return alpha;

  PLY_RECORD *rec = &p->ply_stack[ply];
  rec->depth = (int16_t)depth;
  rec->alpha = (int16_t)alpha;
  rec->beta = (int16_t)beta;
  rec->node_type = (uint8_t)node_type;
  rec->eval = 0;
  rec->moves_searched = 0;
  rec->in_iid = 0;
  rec->iid_score = NO_SCORE;
  rec->ext = 0;
  rec->reduction = 0;
  rec->hash_move = 0;
  rec[2].null_killer = rec[2].killer[0] = rec[2].killer[1] = rec[2].check_killer = 0;
  pv[ply] = pv[ply + 1] = 0;

  int in_check = SqAtakdInline(p, KingSq(p, side), opp);
  // Nodes that go straight to the quiescence search never probe the table.
  if (depth > 0 || in_check) PrefetchTTable(p, key);

  // Draws by repetition and by the fifty-move rule.
  if (p->fifty > 3) {
    if (ply <= 2 || p->fifty <= 100) {
      int count = Repetitions(p);
      if (count >= 2 || (count == 1 && ply >= 5)) return block->draw_score[side];
    } else if (!IsMate(p, in_check)) {
      return block->draw_score[side];
    }
  }

  int eval = Evaluate(block, side, ply, in_check);
  rec->eval = (int16_t)eval;

  // The horizon and the ply limit.
  if (rec->draw_flag == 1 && depth > 3 && !in_check) {
    depth = 3;
    if (ply >= MAX_GEN_PLY) return std::clamp(eval, alpha, beta);
  } else if (ply >= MAX_GEN_PLY) {
    return in_check ? 0 : std::clamp(eval, alpha, beta);
  } else if (depth <= 0 && !in_check) {
    return std::clamp(Q_Search(p, side, ply, depth, alpha, beta, node_type, pv), alpha, beta);
  }

  // Hash table.
  HASH_ENTRY slot = HashMiss();
  ProbeTTable(p, &slot);
  CountUp(block->stats[STAT_HASH_PROBES]);
  int null_ok = 1, razor_ok = 1;
  if (HashDepth(slot.data) >= -49) {
    CountUp(block->stats[STAT_HASH_HITS]);
    rec->hash_move = HashMove(slot.data);
    int s = HashScore(slot.data), k = HashBound(slot.data);
    if (IsLosingMate(s)) s += ply;
    else if (IsWinningMate(s)) s -= ply;
    null_ok = s > alpha ? 1 : (k == BOUND_LOWER);
    razor_ok = s < beta ? 1 : (k == BOUND_UPPER);
    if ((HashDepth(slot.data) >= depth || IsLosingMate(s) || IsWinningMate(s)) && node_type != NODE_PV) {
      if (s <= alpha && k != BOUND_LOWER) return alpha;
      if (s >= beta && k != BOUND_UPPER) return beta;
      if (k == BOUND_EXACT) return s;
    }
  }
  // Endgame tablebases: right after a capture or a pawn move, a position
  // of few enough pieces has its result in the tables. A draw is exact; a
  // win or a loss ends the node when it lies outside the window, and
  // otherwise bounds what the search finds (a mate is still found).
  // Without tables this is one test of a global, kept off the main path.
  int table_score = 0, table_bound = 0;
  if (tb_cardinality) [[unlikely]] {
    if (p->fifty == 0 && depth >= tb_settings.probe_depth && TablebasePosition(p)) {
      if (!ProbeWDL(block, p, ply, &table_score, &table_bound)) {
        table_bound = 0;
      } else if (table_bound == BOUND_EXACT ||
                 (table_bound == BOUND_LOWER ? table_score >= beta : table_score <= alpha)) {
        StoreTTable(p, ply, std::min(depth + 6, (int)MAX_DEPTH), 0, table_score, table_bound);
        return std::clamp(table_score, alpha, beta);
      }
    }
  }
  bool away_from_mate = alpha >= MatedIn(ply + 1) && beta < MateIn(ply + 1);
  const PERSONALITY &ps = Personality;

  // Razoring: an expected all node far below alpha that the quiescence
  // search cannot lift.
  if (node_type == NODE_ALL && !in_check && depth <= ps.RP_depth && depth < 8 && eval < alpha - ps.RP_margin[depth] &&
      razor_ok && rec->free_pawn_rank[side] <= 4 && p->mtl_npv[opp] > 0 && away_from_mate) {
    int x = depth == 1 ? alpha : alpha - ps.RP_margin[depth] / 2;
    int q = Q_Search(p, side, ply, 0, x, beta, NODE_ALL, pv);
    if (q <= x) return alpha;
  }

  // Expected cut nodes well above beta: static pruning, then the null move.
  if (node_type == NODE_CUT && !in_check && eval > beta + 11 && null_ok && rec->free_pawn_rank[opp] <= 4 &&
      p->mtl_npv[side] > 0 && away_from_mate) {
    if (depth <= ps.CNP_depth && depth < 8 && rec[-1].node_type != NODE_PV && eval >= rec[-2].eval - 124) {
      if (eval >= beta + std::max<int>(rec->hung_value[side] / 2, ps.CNP_margin[depth])) return beta;
    }
    if (depth >= ps.NMP_depth && ply + depth >= (3 * AtomicLoad(block->iter_depth)) / 4) {
      int R = (depth > 6 && eval > beta + 99) ? 4 : 3;
      MakeNullMove(p);
      rec->cursor = rec->list;
      rec->list[0].move = 0;
      rec->list[0].victim = 0;
      rec->list[1].move = END_OF_LIST;
      rec[1].list = rec->list + 2;
      int v = -Search(p, opp, ply + 1, std::max(depth - R - 1, 0), -beta, -alpha, NODE_NONE, pv);
      UnmakeNullMove(p);
      if (v >= beta) {
        if (depth <= 4) return beta;
        depth -= 4;
      }
    }
  }

  // Internal iterative deepening finds a move to try first.
  int iid = (node_type == NODE_PV) ? depth - 3 : depth - 4;
  if (depth == 4 && !rec->hash_move) iid = 1;
  if (iid >= 1 && HashDepth(slot.data) < iid) {
    rec->in_iid = 1;
    int v = FW_Search(p, side, ply, iid, alpha, beta, in_check, node_type, pv);
    rec->in_iid = 0;
    rec->iid_score = (int16_t)v;
    if (v > alpha) rec->hash_move = pv[ply];
  }

  // Extension budget: PV nodes and nodes reached by a capture count; past
  // seven the node's moves are extended by a ply.
  int8_t saved = block->ext_count;
  int budget = saved + (node_type == NODE_PV ? 1 : 0) + (rec[-1].cursor && rec[-1].cursor->victim ? 1 : 0);
  block->ext_count = (int8_t)budget;
  if (budget > 7) {
    rec->ext = 1;
    block->ext_count = -8;
  }
  int v = FW_Search(p, side, ply, depth, alpha, beta, in_check, node_type, pv);
  block->ext_count = saved;
  if (table_bound) [[unlikely]]
    v = table_bound == BOUND_LOWER ? std::max(v, table_score) : std::min(v, table_score);
  return std::clamp(v, alpha, beta);
}

static int FW_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int in_check, int node_type,
                     MOVE *pv) {
  THREAD_BLOCK *block = ThreadData[p->thread_index];
  PLY_RECORD *rec = &p->ply_stack[ply];
  const PERSONALITY &ps = Personality;
  int opp = side ^ 1;
  MOVE child_pv[MAX_PLY];

  pv[ply] = 0;
  rec->moves_searched = 0;
  rec->stage = 0;
  int best = NO_SCORE;
  MOVE best_move = 0;
  bool late_pruning = depth <= ps.LMP_depth && depth < 8 && node_type != NODE_PV && !rec->in_iid;
  int depth_index = std::clamp(depth, 0, MAX_PLY - 1);

  for (MOVE_ENTRY *e; (e = GetNextMoveFW(p, in_check));) {
    MOVE m = e->move;
    if (!m || !MoveIsLegalInline(p, side, m)) continue;
    int from = MoveFrom(m), to = MoveTo(m);
    int mover = PieceType(e->piece), victim = PieceType(e->victim);
    bool to_seventh = mover == PAWN && RelativeRank(to, side) == 6;
    bool takes_last_piece = victim >= KNIGHT && npv[victim] == p->mtl_npv[opp];

    // Flags and extension: a discovered check always, a direct check, a
    // pawn to the seventh or the capture of the last piece when it does
    // not lose material.
    e->flags = 0;
    int extension = 0;
    if (!in_check && depth >= 0) {
      int check_kind = MoveGivesCheck(p, side, e);  // 0 none, 1 direct, 2 discovered
      if (to_seventh) e->flags |= FLAG_SEVENTH;
      if (check_kind) e->flags |= FLAG_CHECK;
      if (e->victim) e->flags |= FLAG_CAPTURE;
      if (m & PROMO_Q) e->flags |= FLAG_PROMO_Q;
      if (check_kind == 2) {
        extension = 1;
      } else if (check_kind == 1 || to_seventh || takes_last_piece) {
        if (exchange_value[mover] <= exchange_value[victim]) extension = 1;
        else extension = swapoff1(p, side, from, to, Occupied(p)) > -90 ? 1 : 0;
      }
    }

    // Late-move pruning and reductions.
    int reduction = 0;
    if (best >= MatedIn(ply + 1) && e->score <= 149 && extension == 0 && !in_check) {
      int move_number = std::min<int>(rec->moves_searched, 31);
      if (late_pruning && !(e->flags & FLAG_FORCING) && p->mtl_npv[0] > 0 && p->mtl_npv[1] > 0) {
        if (rec->eval <= rec->alpha - ps.LMP_margin[depth]) continue;
        if (move_number > ps.LMP_count[depth]) {
          bool castles = mover == KING && IsCastling(p, side, from, to);
          if (!castles && !AdvancingPawn(p, side, e)) {
            if (!((e->score > 31 || MoveIsThreat(p, e)) && MoveIsSafe(p, m))) continue;
          }
        }
      }
      if (depth >= ps.LMR_depth) {
        reduction = ps.LMR_reduction[node_type == NODE_PV ? 0 : 1][depth_index][move_number];
        if (reduction > 0) {
          // Two reductions in a row add up to at most 4 plies.
          int parent_reduction = rec[-1].reduction;
          if (takes_last_piece) reduction = 0;
          else if (e->flags & FLAG_FORCING) reduction = std::min(1, 4 - parent_reduction);
          else if ((e->score > 31 || AdvancingPawn(p, side, e)) && MoveIsSafe(p, m)) reduction = 0;
          else {
            reduction = std::min(reduction, 4 - parent_reduction);
            if (reduction > 1 && rec->in_iid) reduction = 1;
          }
        }
      }
    }

    MakeMove(p, m);
    int new_depth = depth + extension + rec->ext, score;
    if (rec->moves_searched == 0 || new_depth <= 1) {
      score = -Search(p, opp, ply + 1, new_depth - 1, -beta, -alpha, node_opp[node_type], child_pv);
    } else {
      rec->reduction = (int8_t)reduction;
      score = -Search(p, opp, ply + 1, new_depth - reduction - 1, -alpha - 1, -alpha, NODE_CUT, child_pv);
      rec->reduction = 0;
      if (score > alpha) {
        if (!e->victim && !in_check) HistoryGood(block, e);
        score = -Search(p, opp, ply + 1, new_depth - 1, -beta, -alpha, node_type == NODE_PV ? NODE_PV : NODE_NONE,
                        child_pv);
      }
    }
    UnmakeMove(p);
    if (AtomicLoad(PBlock.stop_search)) return 0;

    rec->moves_searched++;
    if (!e->victim && !in_check) {
      if (score > alpha) HistoryGood(block, e);
      else HistoryBad(block, e);
    }
    if (score > best) {
      best = score;
      best_move = m;
      pv[ply] = m;
      pv[ply + 1] = 0;
      if (score >= beta) {
        if (!e->victim) UpdateRefutations(block, p, m, in_check);
        if (depth >= -1) StoreTTable(p, ply, depth, m, score, BOUND_LOWER);
        return score;
      }
      if (score > alpha) {
        CopyChildPV(pv, child_pv, ply);
        alpha = score;
      }
    }
  }

  if (rec->moves_searched == 0) return in_check ? MatedIn(ply) : block->draw_score[side];
  if (depth >= -1)
    StoreTTable(p, ply, depth, best_move, best,
                (node_type == NODE_PV && best > rec->alpha) ? BOUND_EXACT : BOUND_UPPER);
  return best;
}
