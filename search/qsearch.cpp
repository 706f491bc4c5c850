// The quiescence search: stand pat, captures and queen promotions, and at
// the first level quiet checks. Every move played goes back through Search,
// which keeps the node bookkeeping in one place.
#include <algorithm>
#include "movegen/movegen.h"
#include "records/records.h"
#include "search/ordering.h"
#include "search/search.h"

// Quiet moves that give check directly, for the side to move; appended at
// list, returns the new end.
static MOVE_ENTRY *GenerateQuietChecks(const POSITION *p, MOVE_ENTRY *list) {
  int side = p->stm, enemy = side ^ 1, king = KingSq(p, enemy);
  BITBOARD occupied = Occupied(p), empty = ~occupied;
  BITBOARD diagonal = (p->mtl_sig[side] & 0xF0F00) ? GenAttacksB(king, occupied) & empty : 0;
  BITBOARD straight = (p->mtl_sig[side] & 0xFF000) ? GenAttacksR(king, occupied) & empty : 0;
  auto add = [&](int from, int to) {
    list->move = (MOVE)((from << 8) | to);
    list->piece = p->board[from];
    list->victim = 0;
    list++;
  };

  // Pawns one step behind a square from which a pawn attacks the king.
  BITBOARD targets = empty & BB_PawnRays[enemy][king];
  BITBOARD pawns = side == WHITE ? (targets >> 8) & p->bb[side][PAWN] : (targets << 8) & p->bb[side][PAWN];
  while (pawns) {
    int from = PopLSB(&pawns);
    add(from, from + pawn_dir[side]);
  }
  for (const uint8_t *sq = p->plist[side][KNIGHT]; *sq != NO_SQ; sq++) {
    BITBOARD to = empty & BB_KnightRays[king] & BB_KnightRays[*sq];
    while (to) add(*sq, PopLSB(&to));
  }
  auto sliders = [&](int type, BITBOARD squares) {
    for (const uint8_t *sq = p->plist[side][type]; *sq != NO_SQ; sq++) {
      BITBOARD rays = 0;
      if (type == BISHOP || type == QUEEN) rays |= BB_BishopRays[*sq];
      if (type == ROOK || type == QUEEN) rays |= BB_RookRays[*sq];
      BITBOARD targets = squares & rays;
      while (targets) {
        int to = PopLSB(&targets);
        if (!(BB_Between[*sq][to] & occupied)) add(*sq, to);
      }
    }
  };
  sliders(BISHOP, diagonal);
  sliders(ROOK, straight);
  sliders(QUEEN, diagonal | straight);
  return list;
}

// Whether a capture or check is worth searching by the exchange values or
// the static exchange.
static inline int PassesExchange(POSITION *p, int side, const MOVE_ENTRY *e) {
  int from = MoveFrom(e->move), to = MoveTo(e->move);
  if (exchange_value[PieceType(e->piece)] <= exchange_value[PieceType(e->victim)]) return 1;
  return swapoff1(p, side, from, to, Occupied(p)) > -90;
}

// 1 when the move is to be searched, by the rules of the quiescence search.
static int WorthSearching(POSITION *p, int side, const MOVE_ENTRY *e, int checks, int stand, int best) {
  int opp = side ^ 1;
  if (checks == 2) return 1;
  if (!p->mtl_npv[0] || !p->mtl_npv[1]) return 1;
  if (e->victim) {
    int opp_pawns = p->mtl_sig[opp] & 15;
    int victim_type = PieceType(e->victim);
    if (victim_type == PAWN ? opp_pawns - 1 < 2 : opp_pawns < 2) return 1;
    if (victim_type >= KNIGHT && npv[victim_type] == p->mtl_npv[opp]) return 1;
  }
  if (checks == 1) return PassesExchange(p, side, e);
  if (PieceType(e->piece) == PAWN && RelativeRank(MoveTo(e->move), side) >= 6) return PassesExchange(p, side, e);
  if (stand + piece_value[PieceType(e->victim)] + 150 > best) return PassesExchange(p, side, e);
  return 0;
}

int Q_Search(POSITION *p, int side, int ply, int depth, int alpha, int beta, int node_type, MOVE *pv) {
  PLY_RECORD *rec = &p->ply_stack[ply];
  int stand = rec->eval;
  if (stand >= beta) return stand;
  int best = std::max(alpha, stand);

  if (depth <= -5 && node_type != NODE_PV) {
    int gain = swapoff1(p, side, NO_SQ, MoveTo(p->last_move), Occupied(p));
    return std::max(best, stand + gain);
  }

  MOVE child_pv[MAX_PLY];
  // Only the first move searched from a PV node leads to a PV node; the
  // others are searched with the same window but as plain nodes, which
  // take the exchange cut at depth -5. PV nodes never take that cut, so if
  // every capture of a PV node were a PV node again, a board crowded with
  // hanging pieces would have its whole capture tree searched: hundreds of
  // millions of nodes for one depth-0 search, and a first iteration that
  // no clock stops.
  int child_type = node_opp[node_type];
  auto Try = [&](MOVE_ENTRY *e) -> int {  // 1 when the node is cut off
    if (!e->move || !MoveIsLegal(p, side, e->move)) return 0;
    int checks = MoveGivesCheck(p, side, e);
    if (!WorthSearching(p, side, e, checks, stand, best)) return 0;
    rec->cursor = e;
    MakeMove(p, e->move);
    int s = -Search(p, side ^ 1, ply + 1, depth - 1, -beta, -best, child_type, child_pv);
    UnmakeMove(p);
    if (node_type == NODE_PV) child_type = NODE_NONE;
    if (s > best) {
      pv[ply] = e->move;
      pv[ply + 1] = 0;
      if (s >= beta) {
        best = s;
        return 1;
      }
      CopyChildPV(pv, child_pv, ply);
      best = s;
    }
    return 0;
  };

  // Captures and queen promotions, best first, selected one at a time.
  MOVE_ENTRY *end = GeneratePawnCaptures(p, side, rec->list);
  end = GeneratePieceCaptures(p, side, end);
  end = GeneratePromotions(p, side, 0, end);
  end->move = END_OF_LIST;
  rec[1].list = end + 1;
  rec[2].list = end + 2;
  int recapture = MoveTo(p->last_move);
  for (MOVE_ENTRY *e = rec->list; e != end; e++) {
    int score = e->victim ? sort_value[e->victim] - PieceType(e->piece) : (e->move & PROMO_Q) ? 200 : 1;
    if (MoveTo(e->move) == recapture) score += 6;
    e->score = (uint8_t)score;
  }
  for (rec->cursor = rec->list; rec->cursor->move != END_OF_LIST; rec->cursor++) {
    MOVE_ENTRY *e = rec->cursor;
    PickNextMove(e);
    if (Try(e)) return best;
  }
  if (depth < 0) return best;

  // First level only: quiet checks behind the captures.
  MOVE_ENTRY *checks = end;
  end = GenerateQuietChecks(p, checks);
  end->move = END_OF_LIST;
  rec[1].list = end + 1;
  rec[2].list = end + 2;
  for (MOVE_ENTRY *e = checks; e->move != END_OF_LIST; e++)
    if (Try(e)) return best;
  return best;
}
