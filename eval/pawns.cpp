// Pawn structure (cached by pawn key) and passed pawns (every evaluation).
#include "eval/internal.h"
#include "movegen/movegen.h"

// Squares where a defended pawn cramps the enemy: White c5-f6, Black c3-f4.
static const BITBOARD bb56[2] = {0x00003C3C00000000ull, 0x000000003C3C0000ull};

// The squares a side's pawns can attack now or after advancing, and the
// pawns no enemy pawn can stop.
void PawnSpans(const POSITION *p, PAWN_CACHE_ENTRY *e) {
  BITBOARD wp = p->bb[WHITE][PAWN], bp = p->bb[BLACK][PAWN];
  BITBOARD n = wp << 8;
  n |= n << 8;
  n |= n << 16;
  n |= n << 32;
  BITBOARD s = bp >> 8;
  s |= s >> 8;
  s |= s >> 16;
  s |= s >> 32;
  e->attack_span[WHITE] = ((n & ~FILE_H) << 1) | ((n & ~FILE_A) >> 1);
  e->attack_span[BLACK] = ((s & ~FILE_H) << 1) | ((s & ~FILE_A) >> 1);
  e->passed[WHITE] = wp & ~(e->attack_span[BLACK] | s);
  e->passed[BLACK] = bp & ~(e->attack_span[WHITE] | n);
}

void EvalPawn(EvalContext *c, int side, int sq) {
  const PERSONALITY &w = Personality;
  const POSITION *p = c->position;
  PAWN_CACHE_ENTRY &e = c->pawns;
  int enemy = side ^ 1, f = File(sq), r = RelativeRank(sq, side);
  BITBOARD own = p->bb[side][PAWN], their = p->bb[enemy][PAWN];
  BITBOARD ahead = side == WHITE ? BB_RayN[sq] : BB_RayS[sq];

  e.files[side] |= (uint8_t)(1 << f);
  int rel = sq ^ flip_sq[side];
  int opening = PawnOpening[rel], ending = PawnEnding[rel], t = 0;
  int opposed = (their & ahead) != 0;

  if (own & FileMask(f) & ~Bit(sq)) t += w.pawn_doubled;
  // No own pawn can ever defend the stop square.
  if (!(e.attack_span[side] & Bit(sq + pawn_dir[side]))) {
    if (r < 4) t += w.pawn_backward;
    if (!(own & BB_AdjacentFiles[f])) t += w.pawn_isolated;
    if (!opposed) t += w.pawn_weak;
  }
  if (!(e.passed[side] & Bit(sq))) {
    if (own & BB_PawnRays[enemy][sq]) {
      t += 4;
      if (bb56[side] & Bit(sq)) opening += (e.attack_span[enemy] & Bit(sq)) ? 3 : 7;
    }
    // Candidate: the supporters can outnumber the enemy pawns that guard
    // the path.
    if (r > 2 && !opposed) {
      BITBOARD sentries = their & BB_PawnSpan[side][sq];
      BITBOARD supporters = own & BB_AdjacentSquares[sq];
      BITBOARD advanced = side == WHITE ? supporters << 16 : supporters >> 16;
      if (!(advanced & sentries)) supporters &= ~e.attack_span[enemy];
      if (CountBits(sentries) <= CountBits(supporters)) ending += (r - 2) * w.pawn_candidate;
    }
  }
  e.score[side] = (int16_t)(e.score[side] + opening + t);
  e.score[2 + side] = (int16_t)(e.score[2 + side] + ending + t);
  if (c->show) {
    int v = Blend(c, opening + t, ending + t);
    ShowSquare(sq, v);
    ShowAdd(PBlock.breakdown.pawns[side], v);
  }
}

void EvalPassedPawn(EvalContext *c, int side, int sq) {
  POSITION *p = c->position;
  int enemy = side ^ 1, r = RelativeRank(sq, side), d = pawn_dir[side];
  int F = sq + d, Q = File(sq) + (side == WHITE ? 56 : 0);
  int K = KingSq(p, side), X = KingSq(p, enemy);
  int m = c->side_to_move == side;
  BITBOARD own = p->bb[side][PAWN];
  const int16_t *pp = PP_ADVANCE;

  // The rear pawn of a doubled passer only follows the front one.
  if (BB_Between[sq][Q] & own) {
    c->pos_op[side] += pp[r] / 3;
    c->pos_en[side] += pp[r] / 3;
    return;
  }
  int escorted = r > 3 && File(sq) != 0 && File(sq) != 7 && Distance(K, F) <= 1 && Distance(K, Q) <= 1;

  // Walk the path with the pawn lifted off, so a rook behind it counts.
  int n = r;
  p->bb[side][0] ^= Bit(sq);
  BITBOARD occupied = Occupied(p);
  for (int s = F; !(occupied & Bit(s)); s += d) {
    if (SqAtakd(p, s, enemy) && !SqAtakd(p, s, side)) break;
    if (++n == 7) break;
  }
  p->bb[side][0] ^= Bit(sq);
  int free_path = n == 7;

  int b, v;
  if (free_path) {
    b = pp[r] + pp[r + 1] / 4;
  } else if (r == 6) {
    if (BB_PawnRays[side][sq] & p->bb[enemy][0]) {
      free_path = 1;
      b = pp[6] + pp[7] / 4;
    } else {
      b = pp[6];
    }
  } else {
    b = pp[r] + (n > r ? pp[r + 1] / 4 : 0);
  }
  v = b;
  if (free_path) {
    v = b + b / 4 + 4;
    if (c->record->free_pawn_rank[side] < r) c->record->free_pawn_rank[side] = (uint8_t)r;
  }

  if (p->board[F]) v -= b / 8;
  if (own & BB_AdjacentSquares[sq]) v += b / 4;
  else if (own & BB_AdjacentSquares[sq - d]) v += b / 8;
  v += ((32 * Distance(X, F) - 22 * Distance(K, F)) * b) / 256;
  int outside_square = 8 - r - m < Distance(X, Q);
  if (outside_square) v += b / 4;
  if (escorted) v += b / 4;
  // Pawn endings: an unstoppable pawn joins the race.
  if (c->stage == 24 && (escorted || outside_square)) {
    v += b / 2;
    int race = r + m + (r == 1) - !free_path;
    if (race > c->race_rank[side]) c->race_rank[side] = race;
  }
  int opening = v * 165 / 256;
  c->pos_en[side] += v;
  c->pos_op[side] += opening;
  if (c->show) {
    int shown = Blend(c, opening, v);
    ShowAdd(PBlock.breakdown.square_value[sq], shown);
    ShowAdd(PBlock.breakdown.passers[side], shown);
  }
}
