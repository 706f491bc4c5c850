// Bit operation tables, geometry tables and sliding attacks.
#include "board/board.h"

uint8_t tLSB[64];
uint8_t tMSB[32];
uint8_t bitcnt[256];

BITBOARD BB_North[8], BB_South[8], BB_AdjacentFiles[8];
BITBOARD BB_AdjacentSquares[64];
BITBOARD BB_PawnSpan[2][64], BB_PawnRays[2][64];
BITBOARD BB_KnightRays[64], BB_KingRays[64];
BITBOARD BB_RayN[64], BB_RayS[64], BB_RayE[64], BB_RayW[64];
BITBOARD BB_RayNE[64], BB_RayNW[64], BB_RaySE[64], BB_RaySW[64];
BITBOARD BB_RookRays[64], BB_BishopRays[64];
BITBOARD BB_Between[64][64];
const BITBOARD BB_r7[2] = {0x00FF000000000000ull, 0x000000000000FF00ull};


// The squares from sq (exclusive) to the edge in steps of (df, dr).
static BITBOARD Ray(int sq, int df, int dr) {
  BITBOARD r = 0;
  int f = File(sq) + df, k = Rank(sq) + dr;
  while (f >= 0 && f < 8 && k >= 0 && k < 8) {
    r |= Bit(k * 8 + f);
    f += df;
    k += dr;
  }
  return r;
}

// The square at (file + df, rank + dr) as a bitboard, empty off the board.
static BITBOARD Step(int sq, int df, int dr) {
  int f = File(sq) + df, k = Rank(sq) + dr;
  return (f >= 0 && f < 8 && k >= 0 && k < 8) ? Bit(k * 8 + f) : 0;
}

// The two scan tables come from their defining multiplications, so every
// index the scans can produce is filled exactly once.
static void InitScanTables() {
  for (int n = 0; n < 64; n++) {
    BITBOARD b = Bit(n);
    BITBOARD f = b ^ (b - 1);
    uint32_t folded = (uint32_t)f ^ (uint32_t)(f >> 32);
    tLSB[(uint32_t)(folded * 0x783A9B23u) >> 26] = (uint8_t)n;
  }
  for (int k = 0; k < 32; k++) {
    uint32_t x = (k == 31) ? 0u : (1u << (k + 1));
    tMSB[(uint32_t)(x * 0x076BE629u) >> 27] = (uint8_t)(31 - k);
  }
}

void InitializeBitboards() {
  InitScanTables();
  for (int i = 0; i < 256; i++) {
    int n = 0;
    for (int b = i; b; b >>= 1) n += b & 1;
    bitcnt[i] = (uint8_t)n;
  }

  for (int f = 0; f < 8; f++) {
    BITBOARD adj = 0;
    if (f > 0) adj |= FILE_A << (f - 1);
    if (f < 7) adj |= FILE_A << (f + 1);
    BB_AdjacentFiles[f] = adj;
  }
  for (int r = 0; r < 8; r++) {
    BB_North[r] = (r == 7) ? 0 : (~0ull << (8 * (r + 1)));
    BB_South[r] = (r == 0) ? 0 : (~0ull >> (8 * (8 - r)));
  }

  static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int sq = 0; sq < 64; sq++) {
    int f = File(sq), r = Rank(sq);
    BB_AdjacentSquares[sq] = Step(sq, -1, 0) | Step(sq, 1, 0);
    BITBOARD files = (FILE_A << f) | BB_AdjacentFiles[f];
    BB_PawnSpan[WHITE][sq] = files & BB_North[r];
    BB_PawnSpan[BLACK][sq] = files & BB_South[r];
    BB_PawnRays[WHITE][sq] = (r == 7) ? 0 : (Step(sq, -1, 1) | Step(sq, 1, 1));
    BB_PawnRays[BLACK][sq] = (r == 0) ? 0 : (Step(sq, -1, -1) | Step(sq, 1, -1));
    BITBOARD kn = 0;
    for (auto &s : knight_steps) kn |= Step(sq, s[0], s[1]);
    BB_KnightRays[sq] = kn;
    BB_RayN[sq] = Ray(sq, 0, 1);
    BB_RayS[sq] = Ray(sq, 0, -1);
    BB_RayE[sq] = Ray(sq, 1, 0);
    BB_RayW[sq] = Ray(sq, -1, 0);
    BB_RayNE[sq] = Ray(sq, 1, 1);
    BB_RayNW[sq] = Ray(sq, -1, 1);
    BB_RaySE[sq] = Ray(sq, 1, -1);
    BB_RaySW[sq] = Ray(sq, -1, -1);
    BB_BishopRays[sq] = BB_RayNE[sq] | BB_RayNW[sq] | BB_RaySE[sq] | BB_RaySW[sq];
    BB_RookRays[sq] = BB_RayN[sq] | BB_RayS[sq] | BB_RayE[sq] | BB_RayW[sq];
    BB_KingRays[sq] = BB_AdjacentSquares[sq] | Step(sq, -1, 1) | Step(sq, 0, 1) | Step(sq, 1, 1) |
                      Step(sq, -1, -1) | Step(sq, 0, -1) | Step(sq, 1, -1);
  }

  for (int from = 0; from < 64; from++) {
    for (int to = 0; to < 64; to++) {
      int dr = Rank(to) - Rank(from), df = File(to) - File(from);
      BITBOARD between = 0;
      bool aligned = (dr == 0 || df == 0 || dr == df || dr == -df);
      bool adjacent = (dr >= -1 && dr <= 1 && df >= -1 && df <= 1);
      if (from != to && aligned && !adjacent) {
        int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
        for (int s = from + step; s != to; s += step) between |= Bit(s);
      }
      BB_Between[from][to] = between;
    }
  }
}

// Rays towards higher squares meet their nearest blocker at the lowest set
// bit, rays towards lower squares at the highest; XOR with the ray behind
// the blocker trims everything beyond it.
BITBOARD GenAttacksR(int sq, BITBOARD occupied) {
  BITBOARD attacks = 0, ray, blockers;
  ray = BB_RayN[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RayN[GetLSB(blockers)];
  attacks |= ray;
  ray = BB_RayS[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RayS[GetMSB(blockers)];
  attacks |= ray;
  ray = BB_RayE[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RayE[GetLSB(blockers)];
  attacks |= ray;
  ray = BB_RayW[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RayW[GetMSB(blockers)];
  return attacks | ray;
}

BITBOARD GenAttacksB(int sq, BITBOARD occupied) {
  BITBOARD attacks = 0, ray, blockers;
  ray = BB_RayNW[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RayNW[GetLSB(blockers)];
  attacks |= ray;
  ray = BB_RayNE[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RayNE[GetLSB(blockers)];
  attacks |= ray;
  ray = BB_RaySW[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RaySW[GetMSB(blockers)];
  attacks |= ray;
  ray = BB_RaySE[sq];
  if ((blockers = ray & occupied)) ray ^= BB_RaySE[GetMSB(blockers)];
  return attacks | ray;
}
