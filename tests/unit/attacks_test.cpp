// Legality, check, threat and mate tests.
#include "tests/unit/common.h"

TEST(Legality, EdgeCases) {
  struct {
    const char *fen, *move;
    int legal;
  } cases[] = {
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3", 0},   // pinned knight
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2e5", 1},   // along the pin
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2e7", 1},   // taking the pinner
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2d2", 0},   // off the pin line
      {"8/8/8/KPp4r/8/8/8/7k w - c6", "b5c6", 0},     // en passant opens the rank
      {"8/8/8/1Pp4r/8/8/K7/7k w - c6", "b5c6", 1},    // the same with the king elsewhere
      {"4k3/4b3/8/1Pp5/8/K7/8/8 w - c6", "b5c6", 0},  // the taken pawn shielded the king
      {"4k3/8/8/8/8/8/5r2/4K2R w K -", "e1g1", 0},    // f1 attacked
      {"4k3/4r3/8/8/8/8/8/4K2R w K -", "e1g1", 0},    // in check
      {"4k3/8/8/8/8/8/6r1/4K2R w K -", "e1g1", 0},    // g1 attacked
      {"4k3/8/8/8/8/8/1r6/R3K3 w Q -", "e1c1", 1},    // only b1 attacked
      {"4k3/8/8/8/8/8/3rr3/4K3 w - -", "e1e2", 0},    // defended piece
      {"4k3/8/8/8/8/8/4r3/4K3 w - -", "e1e2", 1},     // undefended piece
      {"4k3/8/8/8/8/8/8/4K3 w - -", "e1e2", 1},
      {"4k3/4r3/8/5N2/8/8/8/4K3 w - -", "f5g7", 0},  // in check, off the king's lines
      {"4k3/4r3/8/5N2/8/8/8/4K3 w - -", "f5e3", 1},  // the same piece blocks
      {"4k3/8/8/8/8/8/8/4K3 w - -", "", 0},          // no move
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    MOVE m = c.move[0] ? M(c.move) : 0;
    EXPECT_EQ(MoveIsLegal(p, p->stm, m), c.legal) << c.fen << " " << c.move;
  }
}

TEST(Checks, DirectAndDiscovered) {
  struct {
    const char *fen, *move;
    int check;
  } cases[] = {
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", "e4c5", 2},  // knight leaves the rook's line
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", "e4d6", 1},  // and checks itself: direct first
      {"3k4/8/8/8/8/8/8/R3K3 w - -", "a1d1", 1},     // rook onto the open file
      {"3k4/8/8/8/8/8/8/R3K3 w - -", "a1b1", 0},
      {"3k4/P7/8/8/8/8/8/4K3 w - -", "a7a8q", 1},  // the promoted piece checks
      {"3k4/P7/8/8/8/8/8/4K3 w - -", "a7a8n", 0},
      {"3k4/8/4P3/8/8/8/8/4K3 w - -", "e6e7", 1},   // pawn
      {"4k3/8/8/8/8/1B6/8/4K3 w - -", "b3a4", 1},   // bishop
      {"3k4/8/8/8/8/8/3B4/3RK3 w - -", "d2e3", 2},  // bishop uncovers the rook
      {"7k/8/8/8/8/8/1K6/8 w - -", "b2c3", 0},      // a lone king cannot discover
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    MOVE_ENTRY e = {M(c.move), p->board[MoveFrom(M(c.move))], p->board[MoveTo(M(c.move))], 0, 0};
    EXPECT_EQ(MoveGivesCheck(p, p->stm, &e), c.check) << c.fen << " " << c.move;
  }
}

TEST(Threats, QuietMovesThatAttack) {
  struct {
    const char *fen, *move;
    int threat;
  } cases[] = {
      {"4k3/8/2n5/8/8/3P4/8/4K3 w - -", "d3d4", 0},  // pawn attacks nothing yet
      {"4k3/8/2n5/8/3P4/8/8/4K3 w - -", "d4d5", 1},  // pawn attacks a knight
      {"4k3/8/8/3q4/8/8/8/1N2K3 w - -", "b1c3", 1},  // knight attacks the queen
      {"4k3/8/8/3q4/8/8/8/1N2K3 w - -", "b1a3", 0},
      {"4k3/8/8/8/1r6/8/8/2B1K3 w - -", "c1d2", 1},  // bishop newly attacks a rook
      {"4k3/8/8/6r1/8/8/8/2B1K3 w - -", "c1d2", 0},  // that line was attacked before
      {"4k3/8/8/7q/8/8/8/R3K3 w - -", "a1a5", 1},    // rook newly attacks the queen
      {"4k3/8/8/8/8/8/8/R3K3 w - -", "e1f1", 0},     // king moves never threaten
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    MOVE_ENTRY e = {M(c.move), p->board[MoveFrom(M(c.move))], p->board[MoveTo(M(c.move))], 0, 0};
    EXPECT_EQ(MoveIsThreat(p, &e), c.threat) << c.fen << " " << c.move;
  }
}

TEST(Threats, SliderJoinsAnAttackOnTheKingZone) {
  // The queen reaches g7 next to the king, which the bishop on b2 already
  // attacks: a battery against the king's zone.
  POSITION *p = Load("6k1/8/8/8/8/8/1B6/3Q2K1 w - -");
  MOVE_ENTRY e = {M("d1d4"), p->board[3], 0, 0, 0};
  EXPECT_EQ(MoveIsThreat(p, &e), 1);
  // Without the bishop nothing else attacks that square.
  p = Load("6k1/8/8/8/8/8/8/3Q2K1 w - -");
  EXPECT_EQ(MoveIsThreat(p, &e), 0);
}

TEST(Mate, MateStalemateAndNeither) {
  POSITION *p = Load("7k/6Q1/6K1/8/8/8/8/8 b - -");
  EXPECT_EQ(IsMate(p, 1), 1);
  p = Load("7k/8/6Q1/8/8/8/8/6K1 b - -");
  EXPECT_EQ(IsMate(p, 0), 2);
  p = Load(fen_opn);
  EXPECT_EQ(IsMate(p, 0), 0);
  p = Load("7k/8/5Q2/8/8/8/8/6K1 b - -");
  EXPECT_EQ(IsMate(p, 0), 0);
}
