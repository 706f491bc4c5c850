// Whether a square is attacked, from the geometry tables alone: the
// position's own check (the side not to move may not stand in check) and
// the move generator's legality tests share it.
#pragma once
#include "board/board.h"

// 1 when a piece of colour attacks sq: cheap kinds first, sliders through
// the between-table instead of building attack sets.
static inline int SqAtakdInline(const POSITION *p, int sq, int colour) {
  const BITBOARD *own = p->bb[colour];
  if (BB_PawnRays[colour ^ 1][sq] & own[PAWN]) return 1;
  if (BB_KnightRays[sq] & own[KNIGHT]) return 1;
  if (BB_KingRays[sq] & own[KING]) return 1;
  BITBOARD occupied = p->bb[0][0] | p->bb[1][0];
  BITBOARD sliders = BB_BishopRays[sq] & (own[BISHOP] | own[QUEEN]);
  while (sliders) {
    int s = PopLSB(&sliders);
    if (!(BB_Between[s][sq] & occupied)) return 1;
  }
  sliders = BB_RookRays[sq] & (own[ROOK] | own[QUEEN]);
  while (sliders) {
    int s = PopLSB(&sliders);
    if (!(BB_Between[s][sq] & occupied)) return 1;
  }
  return 0;
}
