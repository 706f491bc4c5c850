// Static exchange values and the quick safety test built on them.
#include "tests/unit/common.h"

static int Sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST(StaticExchange, Cases) {
  struct {
    const char *fen;
    int side;
    const char *from, *to;
    int value;
  } cases[] = {
      // Knight takes a pawn defended by a pawn: forced it loses, chosen it is declined.
      {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - -", WHITE, "f3", "e5", 100 - 325},
      {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - -", WHITE, nullptr, "e5", 0},
      // Rook takes rook; the doubled rook behind joins through the x-ray.
      {"3r2k1/3r4/8/8/8/8/3R4/3R2K1 w - -", WHITE, nullptr, "d7", 500},
      {"3r2k1/3r4/8/8/8/8/3R4/6K1 w - -", WHITE, "d2", "d7", 0},
      // An undefended queen attacked by a pawn.
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - -", WHITE, nullptr, "d5", 975},
      // Only the king attacks a defended piece: it does not take.
      {"3r3k/8/8/8/8/8/3n4/4K3 w - -", WHITE, nullptr, "d2", 0},
      {"7k/8/8/8/8/8/3n4/4K3 w - -", WHITE, nullptr, "d2", 325},
      // Least valuable attacker first: the pawn takes, not the queen.
      {"4k3/8/3p4/2r5/1P6/8/8/2Q1K3 w - -", WHITE, nullptr, "c5", 500},
      // Black side, with a defender.
      {"4k3/8/2b5/8/4N3/5P2/8/4K3 b - -", BLACK, nullptr, "e4", 0},
      {"4k3/8/2b5/8/4N3/8/8/4K3 b - -", BLACK, nullptr, "e4", 325},
      // A king on the square.
      {"4k3/8/8/8/8/8/8/R3K3 w - -", WHITE, nullptr, "e8", 0},
      {"4k3/8/8/8/8/8/8/4R1K1 b - -", WHITE, nullptr, "e8", 9999},
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    POSITION before = *p;
    int from = c.from ? Sq(c.from) : NO_SQ;
    EXPECT_EQ(swapoff(p, c.side, from, Sq(c.to)), c.value) << c.fen << " " << c.to;
    EXPECT_EQ(Fen(p), Fen(&before));
    EXPECT_TRUE(CheckPosition(p, nullptr));
  }
}

TEST(StaticExchange, MoveIsSafe) {
  struct {
    const char *fen, *move;
    int safe;
  } cases[] = {
      {"4k3/8/3p4/8/8/5N2/8/4K3 w - -", "f3e5", 0},  // onto a pawn-guarded square
      {"4k3/8/8/8/8/5N2/8/4K3 w - -", "f3e5", 1},
      {"4k3/8/3p4/4b3/8/5N2/8/4K3 w - -", "f3e5", 1},  // knight takes bishop: an even trade
      {"4k3/8/3p4/4p3/8/5N2/8/4K3 w - -", "f3e5", 0},  // knight for a defended pawn
      {"4k3/8/8/8/8/3p4/8/4K3 w - -", "e1d2", 1},      // king moves count as safe
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    EXPECT_EQ(MoveIsSafe(p, M(c.move)), c.safe) << c.fen << " " << c.move;
    EXPECT_TRUE(CheckPosition(p, nullptr));
  }
}
