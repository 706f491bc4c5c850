// Attack, check, threat, legality and mate tests.
#include "movegen/legality.h"
#include "movegen/movegen.h"
#include "records/records.h"

int SqAtakd(const POSITION *p, int sq, int colour) { return SqAtakdInline(p, sq, colour); }

int MoveIsLegal(POSITION *p, int side, MOVE m) { return MoveIsLegalInline(p, side, m); }

// Its attack tests go through the out-of-line SqAtakd: more inlined copies
// would make the compiler stop inlining the copies of the hot paths.
int KingMoveIsLegal960(POSITION *p, int side, int from, int to) {
  int opp = side ^ 1;
  if (p->board[to] != side * 8 + ROOK) {
    if (to == from + 2 || to == from - 2) return 0;
    // A plain king move: its destination, with the king gone from its
    // square and a piece taken there lifted off, is not attacked.
    int victim = PieceType(p->board[to]);
    BITBOARD flip = Bit(from) | Bit(to);
    p->bb[side][0] ^= flip;
    if (victim) p->bb[opp][victim] ^= Bit(to), p->bb[opp][0] ^= Bit(to);
    int legal = !SqAtakd(p, to, opp);
    if (victim) p->bb[opp][victim] ^= Bit(to), p->bb[opp][0] ^= Bit(to);
    p->bb[side][0] ^= flip;
    return legal;
  }
  bool king_side = to > from;
  int i = CastleIndex(side, king_side);
  if (!(p->castle >> i & 1) || p->castle_rook[i] != to || !CastlingWayClear(p, i, from)) return 0;
  int king_to = CastleKingTarget(side, king_side);
  BITBOARD way = BB_Between[from][king_to] | Bit(from) | Bit(king_to);
  int legal = 1;
  p->bb[side][0] ^= Bit(to);
  while (way && legal) legal = !SqAtakd(p, PopLSB(&way), opp);
  p->bb[side][0] ^= Bit(to);
  return legal;
}

// 1 for a direct check, 2 for a discovered one, judged before the move.
// Checks by the castling rook and discoveries through an en-passant
// capture are not seen.
int MoveGivesCheck(const POSITION *p, int side, const MOVE_ENTRY *entry) {
  MOVE m = entry->move;
  int from = MoveFrom(m), to = MoveTo(m), ksq = KingSq(p, side ^ 1);
  BITBOARD occupied = Occupied(p), king = Bit(ksq);
  int type = (m & PROMO_MASK) ? PromoType(m) : PieceType(entry->piece);

  switch (type) {
    case PAWN:
      if (BB_PawnRays[side][to] & king) return 1;
      break;
    case KNIGHT:
      if (BB_KnightRays[to] & king) return 1;
      break;
    case BISHOP:
      if ((BB_BishopRays[to] & king) && !(BB_Between[to][ksq] & occupied)) return 1;
      break;
    case ROOK:
      if ((BB_RookRays[to] & king) && !(BB_Between[to][ksq] & occupied)) return 1;
      break;
    case QUEEN:
      if (((BB_BishopRays[to] | BB_RookRays[to]) & king) && !(BB_Between[to][ksq] & occupied)) return 1;
      break;
  }
  if (!(p->mtl_sig[side] & 0xFFF00)) return 0;

  BITBOARD after = (occupied ^ Bit(from)) | Bit(to), sliders;
  if (BB_RookRays[ksq] & Bit(from))
    sliders = BB_RookRays[ksq] & BB_RookRays[from] & (p->bb[side][ROOK] | p->bb[side][QUEEN]);
  else if (BB_BishopRays[ksq] & Bit(from))
    sliders = BB_BishopRays[ksq] & BB_BishopRays[from] & (p->bb[side][BISHOP] | p->bb[side][QUEEN]);
  else return 0;
  while (sliders) {
    int r = PopLSB(&sliders);
    if (!(BB_Between[ksq][r] & after)) return 2;
  }
  return 0;
}

// A slider's move counts when it newly reaches a square next to the enemy
// king that another piece of the mover already attacks; the mover's own
// rooks and queens (or bishops and queens) do not block, so batteries count.
static int MoveAttacksKingArea(POSITION *p, int type, int from, int to, BITBOARD zone) {
  int c = p->stm;
  BITBOARD occupied = Occupied(p);
  for (int pass = 0; pass < 2; pass++) {
    BITBOARD candidates, see_through;
    if (pass == 0) {
      if (type != ROOK && type != QUEEN) continue;
      candidates = zone & BB_RookRays[to] & ~(BB_RookRays[from] | Bit(from));
      see_through = occupied & ~(p->bb[c][ROOK] | p->bb[c][QUEEN]);
    } else {
      if (type != BISHOP && type != QUEEN) continue;
      candidates = zone & BB_BishopRays[to] & ~(BB_BishopRays[from] | Bit(from));
      see_through = occupied & ~(p->bb[c][BISHOP] | p->bb[c][QUEEN]);
    }
    while (candidates) {
      int z = PopLSB(&candidates);
      if (BB_Between[to][z] & see_through) continue;
      p->bb[c][type] ^= Bit(from);
      p->bb[c][0] ^= Bit(from);
      int attacked = SqAtakdInline(p, z, c);
      p->bb[c][type] ^= Bit(from);
      p->bb[c][0] ^= Bit(from);
      if (attacked) return 1;
    }
  }
  return 0;
}

// Whether a quiet move of the side to move attacks something worth a
// search extension or an exemption from pruning.
int MoveIsThreat(POSITION *p, const MOVE_ENTRY *entry) {
  int c = p->stm, e = c ^ 1;
  MOVE m = entry->move;
  int from = MoveFrom(m), to = MoveTo(m), type = PieceType(entry->piece);
  BITBOARD zone = BB_KingRays[KingSq(p, e)], occupied = Occupied(p), targets;
  const BITBOARD *enemy = p->bb[e];
  switch (type) {
    case PAWN:
      return (BB_PawnRays[c][to] & (zone | enemy[KNIGHT] | enemy[BISHOP] | enemy[ROOK] | enemy[QUEEN])) ? 1 : 0;
    case KNIGHT: return (BB_KnightRays[to] & (zone | enemy[ROOK] | enemy[QUEEN])) ? 1 : 0;
    case BISHOP: targets = (enemy[ROOK] | enemy[QUEEN]) & BB_BishopRays[to] & ~BB_BishopRays[from]; break;
    case ROOK: targets = enemy[QUEEN] & BB_RookRays[to] & ~BB_RookRays[from]; break;
    case QUEEN: return MoveAttacksKingArea(p, QUEEN, from, to, zone);
    default: return 0;
  }
  while (targets) {
    int t = PopLSB(&targets);
    if (!(BB_Between[to][t] & occupied)) return 1;
  }
  return MoveAttacksKingArea(p, type, from, to, zone);
}

// 0 when the side to move has a legal move, else 1 (mate) or 2 (stalemate).
// Walks the full list of the current ply, which its caller regenerates.
int IsMate(POSITION *p, int in_check) {
  PLY_RECORD *rec = &p->ply_stack[p->ply];
  rec->stage = 0;
  GenerateAll(p);
  for (MOVE_ENTRY *e = rec->list; e->move != END_OF_LIST; e++)
    if (e->move && MoveIsLegalInline(p, p->stm, e->move)) return 0;
  return in_check ? 1 : 2;
}
