// Zobrist keys: a fixed 32-bit generator, so every run uses the same keys.
#include "board/board.h"

BITBOARD rtable[1024];
BITBOARD rtable2[66];
const BITBOARD stmh[2] = {0, 0xFFFFFFFFFFFFFFFFull};
uint32_t seed = 54321;

static uint32_t NextSeed() {
  seed = seed * 2147001325u + 715136305u;
  return seed;
}

static BITBOARD DrawKey() {
  BITBOARD hi = NextSeed();
  return (hi << 32) | NextSeed();
}

// Piece keys must differ from every earlier key in at least five bits of
// each 32-bit half; a key too close to one is drawn again and compared
// with all of them once more. The castling and en-passant keys are drawn
// untested after them.
void DrawHashKeys() {
  for (int i = 0; i < 1024; i++) {
    BITBOARD key = DrawKey();
    for (int j = 0; j < i; j++) {
      BITBOARD d = key ^ rtable[j];
      if (CountBits_Table(d & 0xFFFFFFFFull) < 5 || CountBits_Table(d >> 32) < 5) {
        key = DrawKey();
        j = -1;
      }
    }
    rtable[i] = key;
  }
  for (int i = 0; i < 66; i++) rtable2[i] = DrawKey();
}

void SetHash(POSITION *p) {
  p->hash = p->pawn_hash = 0;
  for (int sq = 0; sq < 64; sq++) {
    int code = p->board[sq];
    if (!code) continue;
    p->hash ^= rtable[code * 64 + sq];
    if (PieceType(code) == PAWN) p->pawn_hash ^= rtable[code * 64 + sq];
  }
}
