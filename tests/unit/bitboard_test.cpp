// Bit operations in both forms and the geometry tables.
#include <random>
#include "tests/unit/common.h"

// Checks the fast bit operations and the precomputed board tables against slow code simple enough
// to trust by reading. Random words go through bit-by-bit loops and through the table and hardware
// forms, and random occupancies go through a step-by-step ray walk and the sliding attack
// generators. Hand-picked edge values, written as square names, cover corners, borders and empty
// results. Fixed seeds make every run test the same words.
static BITBOARD Squares(std::initializer_list<const char *> names) {
  BITBOARD b = 0;
  // Squares count from a1 = 0 along the ranks, so "c3" gives 2 * 8 + 2 = 18.
  for (const char *n : names) b |= Bit((n[1] - '1') * 8 + (n[0] - 'a'));
  return b;
}

// Straightforward loops, the reference for both fast forms.
static int SlowLSB(BITBOARD b) {
  // The word must not be zero: with no bit to reach the bottom, the loop would never end. The same
  // holds for SlowMSB.
  int n = 0;
  while (!(b & 1)) {
    b >>= 1;
    n++;
  }
  return n;
}
static int SlowMSB(BITBOARD b) {
  int n = 63;
  while (!(b >> 63)) {
    b <<= 1;
    n--;
  }
  return n;
}
static int SlowCount(BITBOARD b) {
  int n = 0;
  for (; b; b >>= 1) n += (int)(b & 1);
  return n;
}

TEST(BitOperations, BothFormsAgreeWithReferenceOnRandomWords) {
  std::mt19937_64 rng(2026);
  bool hardware = __builtin_cpu_supports("popcnt");
  for (int i = 0; i < 200000; i++) {
    BITBOARD b = rng();
    // Sparse and dense words as well as uniform ones.
    if (i % 3 == 1) b &= rng() & rng();
    if (i % 3 == 2) b |= rng() | rng();
    // Every seventh word has one bit, or two when i is even: i = 7 gives bit 7, i = 14 gives bits
    // 14 and 49.
    if (i % 7 == 0) b = Bit(i % 64) | (i % 14 == 0 ? Bit(63 - i % 64) : 0);
    if (!b) continue;
    ASSERT_EQ(GetLSB_Table(b), SlowLSB(b)) << std::hex << b;
    ASSERT_EQ(GetMSB_Table(b), SlowMSB(b)) << std::hex << b;
    ASSERT_EQ(CountBits_Table(b), SlowCount(b)) << std::hex << b;
    // The hardware forms are called only where the processor reports popcnt; elsewhere the table
    // forms are still tested.
    if (hardware) {
      ASSERT_EQ(GetLSB_Hw(b), GetLSB_Table(b));
      ASSERT_EQ(GetMSB_Hw(b), GetMSB_Table(b));
      ASSERT_EQ(CountBits_Hw(b), CountBits_Table(b));
    }
    // PopLSB changes the word it is given, so it works on a copy and b stays whole for the
    // comparison.
    BITBOARD copy = b;
    ASSERT_EQ(PopLSB(&copy), SlowLSB(b));
    ASSERT_EQ(copy, b & (b - 1));
  }
}

TEST(BitOperations, EdgeWords) {
  EXPECT_EQ(GetLSB(1), 0);
  EXPECT_EQ(GetMSB(1), 0);
  EXPECT_EQ(GetLSB(Bit(63)), 63);
  EXPECT_EQ(GetMSB(Bit(63)), 63);
  // Bits 31 and 32 lie on either side of the middle of the word, where an operation working by
  // 32-bit halves could slip.
  EXPECT_EQ(GetMSB(0xFFFFFFFFull), 31);
  EXPECT_EQ(GetMSB(Bit(32)), 32);
  EXPECT_EQ(GetLSB_Table(Bit(32)), 32);
  EXPECT_EQ(CountBits(0), 0);
  EXPECT_EQ(CountBits(~0ull), 64);
  EXPECT_EQ(CountBits_Table(~0ull), 64);
  BITBOARD b = Bit(63);
  EXPECT_EQ(PopLSB(&b), 63);
  EXPECT_EQ(b, 0u);
}

TEST(Geometry, TableEdgeCases) {
  EXPECT_EQ(BB_North[0], 0xFFFFFFFFFFFFFF00ull);
  EXPECT_EQ(BB_North[7], 0u);
  EXPECT_EQ(BB_South[7], 0xFFFFFFFFFFFFFFull);
  EXPECT_EQ(BB_South[0], 0u);
  EXPECT_EQ(BB_AdjacentFiles[0], 0x0202020202020202ull);
  EXPECT_EQ(BB_AdjacentFiles[7], 0x4040404040404040ull);
  EXPECT_EQ(BB_AdjacentSquares[0], Squares({"b1"}));
  EXPECT_EQ(BB_AdjacentSquares[15], Squares({"g2"}));
  EXPECT_EQ(BB_Between[0][63], Squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
  EXPECT_EQ(BB_Between[0][17], 0u);  // a1-b3: not on a line
  EXPECT_EQ(BB_Between[4][12], 0u);  // e1-e2: neighbours
  EXPECT_EQ(BB_Between[4][4], 0u);
  EXPECT_EQ(BB_Between[7][0], Squares({"b1", "c1", "d1", "e1", "f1", "g1"}));
  EXPECT_EQ(BB_PawnRays[WHITE][8], Squares({"b3"}));
  EXPECT_EQ(BB_PawnRays[BLACK][55], Squares({"g6"}));
  EXPECT_EQ(BB_PawnRays[WHITE][60], 0u);  // rank 8
  EXPECT_EQ(BB_PawnRays[BLACK][3], 0u);   // rank 1
  // From e4 the span holds the pawn's own file and both neighbours, on every rank ahead; on a
  // border file one neighbour drops out, as for a2 below.
  EXPECT_EQ(BB_PawnSpan[WHITE][28], Squares({"d5", "e5", "f5", "d6", "e6", "f6", "d7", "e7", "f7", "d8", "e8", "f8"}));
  EXPECT_EQ(BB_PawnSpan[BLACK][8], Squares({"a1", "b1"}));
  EXPECT_EQ(BB_KnightRays[0], Squares({"b3", "c2"}));
  EXPECT_EQ(CountBits(BB_KnightRays[27]), 8);
  EXPECT_EQ(BB_KingRays[63], Squares({"g8", "g7", "h7"}));
  EXPECT_EQ(CountBits(BB_KingRays[27]), 8);
  EXPECT_EQ(CountBits(BB_RookRays[0]), 14);
  EXPECT_EQ(CountBits(BB_BishopRays[27]), 13);
}

TEST(Geometry, BetweenIsSymmetricAndMatchesRays) {
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      ASSERT_EQ(BB_Between[a][b], BB_Between[b][a]);
      // Strictly between squares lie on the ray from a towards b.
      if (BB_Between[a][b]) { ASSERT_EQ(BB_Between[a][b] & ~(BB_RookRays[a] | BB_BishopRays[a]), 0u); }
    }
}

// Sliding attacks against a ray walk that stops at the first blocker.
static BITBOARD WalkAttacks(int sq, BITBOARD occupied, const int (*dirs)[2]) {
  BITBOARD a = 0;
  for (int d = 0; d < 4; d++) {
    int f = File(sq) + dirs[d][0], r = Rank(sq) + dirs[d][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      a |= Bit(r * 8 + f);
      // The blocker's square is added before the walk stops, so an attack includes the first
      // occupied square, whichever side owns it.
      if (occupied & Bit(r * 8 + f)) break;
      f += dirs[d][0];
      r += dirs[d][1];
    }
  }
  return a;
}

TEST(Geometry, SlidingAttacksMatchRayWalks) {
  static const int rook[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
  static const int bishop[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; i++) {
    int sq = i % 64;
    // Joining two words with "and" leaves about 16 squares occupied. The set may include sq
    // itself, which must not matter: the walk starts one step away.
    BITBOARD occ = rng() & rng();
    ASSERT_EQ(GenAttacksR(sq, occ), WalkAttacks(sq, occ, rook));
    ASSERT_EQ(GenAttacksB(sq, occ), WalkAttacks(sq, occ, bishop));
  }
  EXPECT_EQ(CountBits(GenAttacksR(0, 0)), 14);
  BITBOARD north = GenAttacksR(0, Squares({"a4"})) & BB_RayN[0];
  EXPECT_EQ(north, Squares({"a2", "a3", "a4"}));
}
