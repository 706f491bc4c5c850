// Piece terms (mobility, king attack, outposts, rooks, seventh rank), king
// safety, hanging pieces and pins.
#include "eval/internal.h"
#include "movegen/movegen.h"

static const BITBOARD C3F6 = 0x00003C3C3C3C0000ull;
static const BITBOARD B2G7 = 0x007E7E7E7E7E7E00ull;
static const BITBOARD CENTRE = 0x0000001818000000ull;  // d4 e4 d5 e5

// By square seen from the bishop's side: a7, h7, b8, g8, where an enemy
// pawn chain can shut a bishop in.
static const uint8_t trap[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,  // rank 1
    0, 0, 0, 0, 0, 0, 0, 0,  // rank 2
    0, 0, 0, 0, 0, 0, 0, 0,  // rank 3
    0, 0, 0, 0, 0, 0, 0, 0,  // rank 4
    0, 0, 0, 0, 0, 0, 0, 0,  // rank 5
    0, 0, 0, 0, 0, 0, 0, 0,  // rank 6
    1, 0, 0, 0, 0, 0, 0, 1,  // rank 7
    0, 1, 0, 0, 0, 0, 1, 0,  // rank 8
};
// By file: the wing files, where a rook can be shut in by its own king.
static const uint8_t abgh[8] = {1, 1, 0, 0, 0, 0, 1, 1};
// By rook file: the squares beside a cornered rook where its own king or
// pawn shuts it in.
static const BITBOARD BBTF[8] = {0x0606060606060606ull, 0x0404040404040404ull, 0, 0, 0, 0,
                                 0x2020202020202020ull, 0x6060606060606060ull};
// By king file: the middle one of the three shelter files.
static const int fyle_x[8] = {1, 1, 2, 3, 4, 5, 6, 6};
// By side: the shelter ranks (White 2-3, Black 7-6) and the own half.
static const BITBOARD bbf[2] = {0x0000000000FFFF00ull, 0x00FFFF0000000000ull};
static const BITBOARD BBHB[2] = {0x00000000FFFFFFFFull, 0xFFFFFFFF00000000ull};
// By square seen from the king's side: 0 where the king hides in a corner.
static const uint8_t KingExposed[64] = {
    0, 0, 1, 1, 1, 1, 0, 0,  // rank 1
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 2
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 3
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 4
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 5
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 6
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 7
    1, 1, 1, 1, 1, 1, 1, 1,  // rank 8
};

static inline void AddAttacks(EvalContext *c, int side, BITBOARD attacks, BITBOARD *kind) {
  c->twice[side] |= attacks & c->all_att[side];
  c->all_att[side] |= attacks;
  *kind |= attacks;
}

// Adds one piece's opening and ending values to its side, and at the root
// to the display.
static inline void Score(EvalContext *c, int side, int sq, int opening, int ending, int16_t *total) {
  c->pos_op[side] += opening;
  c->pos_en[side] += ending;
  if (c->show) {
    int v = Blend(c, opening, ending);
    ShowSquare(sq, v);
    ShowAdd(total[side], v);
  }
}

static void EvalKnights(EvalContext *c, int s) {
  const PERSONALITY &w = Personality;
  const POSITION *p = c->position;
  int e = s ^ 1;
  BITBOARD safe = ~p->bb[s][0] & ~c->pawn_att[e];
  for (const uint8_t *q = p->plist[s][KNIGHT]; *q != NO_SQ; q++) {
    int sq = *q, rel = sq ^ flip_sq[s];
    BITBOARD a = BB_KnightRays[sq];
    AddAttacks(c, s, a, &c->knight_att[s]);
    int value = KnightMobility[CountBits(a & safe)], outpost = 0;
    if (a & c->king_zone[e]) {
      value += 8;
      c->king_attacks[e] += 2;
    } else if (a & c->knight_checks[s]) {
      c->king_attacks[e] += 1;
    }
    if (c->outposts[s] & Bit(sq)) {
      outpost += w.knight_outpost;
      if (p->bb[s][PAWN] & BB_PawnRays[e][sq]) outpost += 5;
    }
    if (a & c->outposts[s]) outpost += w.knight_outpost / 2;
    Score(c, s, sq, KnightOpening[rel] + value + outpost, KnightEnding[rel] + value, PBlock.breakdown.knights);
  }
}

static void EvalBishops(EvalContext *c, int s) {
  const PERSONALITY &w = Personality;
  const POSITION *p = c->position;
  int e = s ^ 1;
  BITBOARD safe = ~p->bb[s][0] & ~c->pawn_att[e];
  BITBOARD through = Occupied(p) & ~p->bb[s][QUEEN];  // x-ray through own queens
  for (const uint8_t *q = p->plist[s][BISHOP]; *q != NO_SQ; q++) {
    int sq = *q, rel = sq ^ flip_sq[s];
    BITBOARD a = GenAttacksB(sq, through);
    AddAttacks(c, s, a, &c->bishop_att[s]);
    int value = BishopMobility[CountBits(a & safe)] + 4 * CountBits(a & C3F6);
    if (a & c->king_zone[e]) {
      value += 4;
      c->king_attacks[e] += 2;
    } else if (a & c->bishop_checks[s]) {
      c->king_attacks[e] += 1;
    }
    if (trap[rel] && !(a & B2G7 & ~c->pawn_att[e])) value += w.bishop_trapped;
    Score(c, s, sq, BishopOpening[rel] + value, BishopEnding[rel] + value, PBlock.breakdown.bishops);
  }
}

static void EvalRooks(EvalContext *c, int s) {
  const PERSONALITY &w = Personality;
  const POSITION *p = c->position;
  int e = s ^ 1;
  BITBOARD safe = ~p->bb[s][0] & ~c->pawn_att[e];
  BITBOARD through = Occupied(p) & ~(p->bb[s][ROOK] | p->bb[s][QUEEN]);  // batteries see through
  BITBOARD own_pawns = p->bb[s][PAWN], their_pawns = p->bb[e][PAWN];
  for (const uint8_t *q = p->plist[s][ROOK]; *q != NO_SQ; q++) {
    int sq = *q, rel = sq ^ flip_sq[s], f = File(sq);
    BITBOARD a = GenAttacksR(sq, through), file = FileMask(f);
    AddAttacks(c, s, a, &c->rook_att[s]);
    int mobility = CountBits(a & safe);
    int value = RookMobility[mobility], trapped = 0;
    // Pressure along the file into the enemy half.
    int k = CountBits(a & file & BBHB[e]);
    value += k >= 2 ? 8 : 4 * k;
    if (a & c->king_zone[e]) {
      value += 4;
      c->king_attacks[e] += 3;
    } else if (a & (c->king_lines[e] | c->rook_checks[s])) {
      c->king_attacks[e] += 1;
    }
    if (!(own_pawns & file)) {
      value += (their_pawns & file) ? w.rook_half_open_file : w.rook_open_file;
    } else if (mobility < 5 && abgh[f] && ((own_pawns | p->bb[s][KING]) & RankMask(Rank(sq)) & BBTF[f])) {
      trapped = w.rook_trapped;
    }
    if (Rank(rel) == 6 && c->seventh[s]) value += w.rook_rank7;
    Score(c, s, sq, RookOpening[sq] + value + trapped, RookEnding[sq] + value, PBlock.breakdown.rooks);
  }
}

static void EvalQueens(EvalContext *c, int s) {
  const PERSONALITY &w = Personality;
  const POSITION *p = c->position;
  int e = s ^ 1;
  BITBOARD safe = ~p->bb[s][0] & ~c->pawn_att[e];
  BITBOARD occupied = Occupied(p);
  for (const uint8_t *q = p->plist[s][QUEEN]; *q != NO_SQ; q++) {
    int sq = *q, rel = sq ^ flip_sq[s];
    // Direct attacks, and those through a bishop or rook of a battery.
    BITBOARD d = GenAttacksB(sq, occupied) | GenAttacksR(sq, occupied), x = d;
    if (d & p->bb[s][BISHOP]) x |= GenAttacksB(sq, occupied & ~p->bb[s][BISHOP]);
    if (d & p->bb[s][ROOK]) x |= GenAttacksR(sq, occupied & ~p->bb[s][ROOK]);
    c->twice[s] |= x & c->all_att[s];
    c->all_att[s] |= d;
    c->queen_att[s] |= d;
    if (d & c->king_zone[e]) c->king_attacks[e] += 3;
    else if (x & c->king_zone[e]) c->king_attacks[e] += 2;
    else if (d & (c->king_lines[e] | c->bishop_checks[s] | c->rook_checks[s])) c->king_attacks[e] += 1;
    int value = QueenMobility[CountBits(d & safe)];
    if (Rank(rel) == 6 && c->seventh[s]) value += w.queen_rank7;
    Score(c, s, sq, QueenOpening[rel] + value, QueenEnding[rel] + value, PBlock.breakdown.queens);
  }
}

void EvalPieces(EvalContext *c) {
  EvalKnights(c, WHITE);
  EvalKnights(c, BLACK);
  EvalBishops(c, WHITE);
  EvalBishops(c, BLACK);
  EvalRooks(c, WHITE);
  EvalRooks(c, BLACK);
  EvalQueens(c, WHITE);
  EvalQueens(c, BLACK);
}

void EvalKing(EvalContext *c, int side, int king_sq) {
  const PERSONALITY &w = Personality;
  const POSITION *p = c->position;
  int e = side ^ 1, rel = king_sq ^ flip_sq[side];
  int O = KingOpening[rel], E = KingEnding[rel];
  BITBOARD own_pawns = p->bb[side][PAWN], their_pawns = p->bb[e][PAWN];

  // Shelter, storm and attack only matter while the enemy has more than a
  // rook or two minor pieces.
  if (c->share[e] > 2) {
    int n = CountBits(own_pawns & BB_KingRays[king_sq]);
    int holes = n == 0 ? 2 : n == 1 ? 1 : 0;
    int middle = fyle_x[File(king_sq)];
    for (int f = middle - 1; f <= middle + 1; f++)
      if (!(own_pawns & FileMask(f) & bbf[side])) holes++;
    O += w.pawn_shield * (2 - holes);
    int away = middle - File(KingSq(p, e));
    if (away > 2 || away < -2)
      for (int f = middle - 1; f <= middle + 1; f++)
        if (!(their_pawns & FileMask(f) & BBHB[e])) O -= w.pawn_storm;

    BITBOARD cover =
        c->pawn_att[side] | c->knight_att[side] | c->bishop_att[side] | c->rook_att[side] | c->queen_att[side];
    BITBOARD near = BB_KingRays[king_sq];
    // Where enemy pieces can land unharmed; next to the king only with support.
    BITBOARD landing = ~p->bb[e][0] & ~cover & (~near | c->twice[e]);
    BITBOARD zone = c->king_zone[side];
    int z = CountBits(zone & c->knight_att[e] & ~c->pawn_att[side]) +
            CountBits(zone & c->bishop_att[e] & ~c->pawn_att[side]) +
            CountBits(zone & c->rook_att[e] & ~(c->pawn_att[side] | c->knight_att[side] | c->bishop_att[side])) +
            CountBits(zone & c->queen_att[e] & ~cover);
    int checks = CountBits(landing & ((c->knight_att[e] & c->knight_checks[e]) |
                                      (c->bishop_att[e] & c->bishop_checks[e]) | (c->rook_att[e] & c->rook_checks[e])));
    BITBOARD queen_landing = c->queen_att[e] & landing;
    if (queen_landing & c->bishop_checks[e]) checks += 2;
    if (queen_landing & c->rook_checks[e]) checks += 2;
    int contact = 0;
    if (queen_landing & near) {
      c->record->hung_value[side] = (int16_t)(c->record->hung_value[side] + 10000);
      contact = 2;
    }
    int i = KingExposed[rel] + holes + c->king_attacks[side] + z + checks + contact;
    if (i > 1 && side == c->side_to_move) i--;
    if (i > 31) i = 31;
    O -= 8 * checks + KingDanger[i];
    E -= 8 * checks;
  }

  // With little material left the king should stay near the pawns and
  // keep a way to the centre.
  if (c->stage >= 14) {
    if (p->bb[WHITE][PAWN] | p->bb[BLACK][PAWN]) {
      int files = c->pawns.files[WHITE] | c->pawns.files[BLACK], kf = File(king_sq);
      if (kf < leftbit[files]) E -= 6 * (leftbit[files] - kf);
      if (kf > rightbit[files]) E -= 6 * (kf - rightbit[files]);
    }
    BITBOARD moves = BB_KingRays[king_sq] & ~c->all_att[e] & ~p->bb[side][0];
    if (moves & CENTRE) E += 8;
    else if (moves & C3F6) E += 4;
    else if (!(moves & B2G7)) E -= 8;
  }

  // The opening part counts as much as the enemy can bring to the attack.
  int force = c->share[e];
  if (!c->queens[e]) force /= 2;
  O = O * (std::min(force, 7) + 1) * 32 / 256;
  c->pos_op[side] += O;
  c->pos_en[side] += E;
  if (c->show) {
    int v = Blend(c, O, E);
    ShowSquare(king_sq, v);
    ShowAdd(PBlock.breakdown.kings[side], v);
  }
}

void EvalHungPieces(EvalContext *c, int side) {
  const POSITION *p = c->position;
  int e = side ^ 1;
  const BITBOARD *own = p->bb[side];
  BITBOARD targets = own[0] & c->all_att[e];
  if (!targets) return;
  BITBOARD minors = c->pawn_att[e];
  BITBOARD h = ((own[KNIGHT] | own[BISHOP]) & minors) | (targets & ~c->all_att[side]) |
               (own[ROOK] & (minors | c->knight_att[e] | c->bishop_att[e])) |
               (own[QUEEN] & (minors | c->knight_att[e] | c->bishop_att[e] | c->rook_att[e]));
  h &= ~(own[PAWN] & c->pawn_att[e]);
  if (!h) return;
  c->hung |= h;
  int k = 0, value = 0;
  for (BITBOARD b = h; b; k++) value += piece_value[PieceType(p->board[PopLSB(&b)])];
  c->record->hung_value[side] = (int16_t)(c->record->hung_value[side] + value);
  int penalty = Personality.hung * (2 * k - 1);
  c->pos_op[side] += penalty;
  c->pos_en[side] += penalty;
}

// The single pieces standing between target and an enemy slider on one of
// the target's lines.
static BITBOARD PinCandidates(BITBOARD occupied, int target, BITBOARD sliders) {
  BITBOARD found = 0;
  while (sliders) {
    BITBOARD between = BB_Between[PopLSB(&sliders)][target] & occupied;
    if (between && !(between & (between - 1))) found |= between;
  }
  return found;
}

void EvalPinnedPieces(EvalContext *c, int side) {
  const POSITION *p = c->position;
  const BITBOARD *their = p->bb[side ^ 1];
  BITBOARD occupied = Occupied(p);
  int k = KingSq(p, side);
  BITBOARD candidates = PinCandidates(
      occupied, k,
      (BB_BishopRays[k] & (their[BISHOP] | their[QUEEN])) | (BB_RookRays[k] & (their[ROOK] | their[QUEEN])));
  if (c->queens[side] == 1) {
    int q = p->plist[side][QUEEN][0];
    candidates |= PinCandidates(occupied, q, (BB_BishopRays[q] & their[BISHOP]) | (BB_RookRays[q] & their[ROOK]));
  }
  BITBOARD pinned = candidates & p->bb[side][0] & ~p->bb[side][PAWN];
  if (!pinned) return;
  c->pinned |= pinned;
  int penalty = CountBits(pinned) * Personality.pinned;
  c->pos_op[side] += penalty;
  c->pos_en[side] += penalty;
}
