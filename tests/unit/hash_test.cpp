// Hash keys: the generator, key separation and the table key.
#include "tests/unit/common.h"

// Recomputes the first table key from the generator's recurrence, high half first, against the
// copy taken at start-up, then checks how far keys differ and what position keys contain.
TEST(HashKeys, FirstKeyComesFromTheFirstTwoSteps) {
  uint32_t s = 54321;
  s = s * 2147001325u + 715136305u;
  uint32_t hi = s;
  s = s * 2147001325u + 715136305u;
  EXPECT_EQ(first_key_at_startup, ((BITBOARD)hi << 32) | s);
}

TEST(HashKeys, PieceKeysDifferInFiveBitsOfEachHalf) {
  // The 1024 entries are 16 colour-and-type codes times 64 squares; j < i takes each pair once.
  for (int i = 1; i < 1024; i++)
    for (int j = 0; j < i; j++) {
      BITBOARD d = rtable[i] ^ rtable[j];
      ASSERT_GE(CountBits(d & 0xFFFFFFFFull), 5) << i << " " << j;
      ASSERT_GE(CountBits(d >> 32), 5) << i << " " << j;
    }
}

TEST(HashKeys, BoardAndTableKeys) {
  POSITION *p = Load("4k3/8/8/8/8/8/8/4K3 w - -");
  // Emptying e1 and e8 leaves nothing to xor, so both keys must be zero.
  RemovePiece(p, 4);
  RemovePiece(p, 60);
  SetHash(p);
  EXPECT_EQ(p->hash, 0u);
  EXPECT_EQ(p->pawn_hash, 0u);

  p = Load("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(GetFullHash(p), p->hash ^ rtable2[0] ^ rtable2[64] ^ stmh[0]);
  BITBOARD white = GetFullHash(Load("r3k2r/pp6/8/8/8/8/6PP/R3K2R w KQkq -"));
  BITBOARD black = GetFullHash(Load("r3k2r/pp6/8/8/8/8/6PP/R3K2R b KQkq -"));
  // Only the side to move differs, and that must flip all 64 bits.
  EXPECT_EQ(white, ~black);
  // The pawn key covers pawns only.
  p = Load("r3k2r/pp6/8/8/8/8/6PP/R3K2R w KQkq -");
  // Index is (colour * 8 + type) * 64 + square: black on a7 and b7, white on g2 and h2.
  BITBOARD pawns =
      rtable[(8 + PAWN) * 64 + 48] ^ rtable[(8 + PAWN) * 64 + 49] ^ rtable[PAWN * 64 + 14] ^ rtable[PAWN * 64 + 15];
  EXPECT_EQ(p->pawn_hash, pawns);
  // Toggling a piece twice restores both keys.
  BITBOARD h = p->hash, ph = p->pawn_hash;
  UpdateHash(p, WHITE, PAWN, 30);
  EXPECT_NE(p->pawn_hash, ph);
  UpdateHash(p, WHITE, PAWN, 30);
  EXPECT_EQ(p->hash, h);
  EXPECT_EQ(p->pawn_hash, ph);
}
