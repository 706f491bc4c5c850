// Generation order, the staged generators' edge cases, perft with the
// invariant check after every make and unmake.
#include <string>
#include "tests/unit/common.h"

TEST(Generate, StartPositionOrder) {
  POSITION *p = Load(fen_opn);
  std::string order;
  for (auto &e : Generated(p)) order += CoordText(e.move) + " ";
  EXPECT_EQ(order,
            "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 "
            "b1a3 b1c3 g1f3 g1h3 ");
}

TEST(Generate, StageOrderAndEntries) {
  // Pawn captures (ascending, +7 before +9, en passant included), piece
  // captures, promotions, then quiet moves.
  POSITION *p = Load("r3k3/1P6/8/3Pp3/8/8/8/R3K2R w KQq e6");
  std::string order;
  for (auto &e : Generated(p)) order += CoordText(e.move) + " ";
  const std::string expected = "d5e6 a1a8 b7b8=Q b7b8=N b7b8=B b7b8=R b7a8=Q b7a8=N b7a8=B b7a8=R d5d6 a1b1 ";
  EXPECT_EQ(order.substr(0, expected.size()), expected);
  for (auto &e : Generated(p)) {
    if (e.move == M("d5e6")) {
      EXPECT_EQ(e.victim, 0);  // en passant: nothing on e6
    } else if (e.move == M("a1a8")) {
      EXPECT_EQ(e.victim, BLACK * 8 + ROOK);
    } else if (e.move == M("b7a8q")) {
      EXPECT_EQ(e.piece, WHITE * 8 + PAWN);
      EXPECT_EQ(e.victim, BLACK * 8 + ROOK);
    }
  }
  MOVE_ENTRY list[64];
  EXPECT_EQ(GeneratePromotions(p, WHITE, 0, list) - list, 2);  // queens only
  EXPECT_EQ(GeneratePromotions(p, WHITE, 1, list) - list, 8);
  EXPECT_EQ(GeneratePawnCaptures(p, WHITE, list) - list, 1);  // b7 captures only as promotions
}

TEST(Generate, CastlingIsGeneratedFromHomeOnly) {
  auto has = [](POSITION *p, const char *m) {
    for (auto &e : Generated(p))
      if (e.move == M(m)) return true;
    return false;
  };
  // Attacked squares are left to the legality test.
  POSITION *p = Load("4k3/8/8/8/8/8/5r2/R3K2R w KQ -");
  EXPECT_TRUE(has(p, "e1g1"));
  EXPECT_TRUE(has(p, "e1c1"));
  EXPECT_FALSE(MoveIsLegal(p, WHITE, M("e1g1")));
  // Off its start square the king never castles, whatever the rights say.
  p = Load("4k3/8/8/8/8/8/8/R4K1R w - -");
  p->castle = 15;
  EXPECT_FALSE(has(p, "f1h1"));
  EXPECT_FALSE(has(p, "f1d1"));
  // Something between king and rook blocks it.
  p = Load("4k3/8/8/8/8/8/8/RN2K1NR w KQ -");
  EXPECT_FALSE(has(p, "e1g1"));
  EXPECT_FALSE(has(p, "e1c1"));
}

static uint64_t Count(const char *fen, int depth) {
  Load(fen);
  InitSearch();
  Perft(ThreadData[0], Game()->stm, 1, depth);
  return ThreadData[0]->nodes;
}

// Counts of the standard positions at modest depths, with the checked
// build recomputing the whole record after every make and unmake.
TEST(Perft, StandardPositionsWithInvariantChecks) {
  struct {
    const char *fen;
    int depth;
    uint64_t count;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 4, 197281},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
      {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
      {"7k/6Q1/6K1/8/8/8/8/8 b - -", 3, 0},  // mated
      {"7k/8/6Q1/8/8/8/8/6K1 b - -", 2, 0},  // stalemated
  };
  for (auto &c : cases) EXPECT_EQ(Count(c.fen, c.depth), c.count) << c.fen;
  // The game position is left as it was.
  POSITION *p = Load(fen_opn);
  InitSearch();
  Perft(ThreadData[0], WHITE, 1, 3);
  EXPECT_EQ(Fen(p), fen_opn);
  EXPECT_EQ(p->undo_count, 0);
}
