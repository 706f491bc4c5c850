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

// Sliding attacks line by line, without branches: the occupancy of a
// line's six inner squares is gathered into a 6-bit index by a shift (a
// rank) or by one multiplication that moves every square of the line to a
// distinct bit of the top rank (a file, a diagonal); a table gives the
// attacks for that index. Only the inner squares matter, since the ends of
// a line are attacked whether occupied or not.
static const BITBOARD FILE_B = 0x0202020202020202ull;     // gathers a diagonal's files onto rank 8
static const BITBOARD DIAG_C2H7 = 0x0080402010080400ull;  // gathers the a-file's ranks onto rank 8
// [slider's file][occupancy of files b..g] the attacked files along any
// line with one square per file, copied to all eight ranks.
static BITBOARD line_attacks[8][64];
// [slider's rank][gathered occupancy of ranks 2..7] attacks along the a-file.
static BITBOARD a_file_attacks[8][64];
static BITBOARD diagonal[64], anti_diagonal[64];  // [sq] the two diagonal lines through sq, without sq

static inline int FileIndex(BITBOARD occupied, int file) {
  return (int)((((occupied >> file) & FILE_A) * DIAG_C2H7) >> 58);
}
static inline int DiagonalIndex(BITBOARD occupied, BITBOARD line) { return (int)(((occupied & line) * FILE_B) >> 58); }

// The attack tables are filled from ray walks over every inner occupancy,
// through the same index functions the lookups use.
static void InitLineAttacks() {
  for (int f = 0; f < 8; f++)
    for (int inner = 0; inner < 64; inner++) {
      int occupied = inner << 1, files = 0;
      for (int g = f + 1; g < 8; g++) {
        files |= 1 << g;
        if (occupied & (1 << g)) break;
      }
      for (int g = f - 1; g >= 0; g--) {
        files |= 1 << g;
        if (occupied & (1 << g)) break;
      }
      line_attacks[f][inner] = (BITBOARD)files * 0x0101010101010101ull;
    }
  for (int r = 0; r < 8; r++)
    for (int inner = 0; inner < 64; inner++) {
      BITBOARD occupied = 0, attacks = 0;
      for (int k = 1; k < 7; k++)
        if (inner & (1 << (k - 1))) occupied |= Bit(8 * k);
      for (int k = r + 1; k < 8; k++) {
        attacks |= Bit(8 * k);
        if (occupied & Bit(8 * k)) break;
      }
      for (int k = r - 1; k >= 0; k--) {
        attacks |= Bit(8 * k);
        if (occupied & Bit(8 * k)) break;
      }
      a_file_attacks[r][FileIndex(occupied, 0)] = attacks;
    }
  for (int sq = 0; sq < 64; sq++) {
    diagonal[sq] = BB_RayNE[sq] | BB_RaySW[sq];
    anti_diagonal[sq] = BB_RayNW[sq] | BB_RaySE[sq];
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
    BB_KingRays[sq] = BB_AdjacentSquares[sq] | Step(sq, -1, 1) | Step(sq, 0, 1) | Step(sq, 1, 1) | Step(sq, -1, -1) |
                      Step(sq, 0, -1) | Step(sq, 1, -1);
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
  InitLineAttacks();
}

BITBOARD GenAttacksR(int sq, BITBOARD occupied) {
  int f = File(sq), r = Rank(sq);
  BITBOARD rank = line_attacks[f][(occupied >> (8 * r + 1)) & 63] & (0xFFull << (8 * r));
  return rank | (a_file_attacks[r][FileIndex(occupied, f)] << f);
}

BITBOARD GenAttacksB(int sq, BITBOARD occupied) {
  const BITBOARD *line = line_attacks[File(sq)];
  return (line[DiagonalIndex(occupied, diagonal[sq])] & diagonal[sq]) |
         (line[DiagonalIndex(occupied, anti_diagonal[sq])] & anti_diagonal[sq]);
}
