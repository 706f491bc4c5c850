// Recognised endings and the scaling of drawish material, read through a
// root evaluation by search thread 1 (which fills the display breakdown).
#include <cstring>
#include "eval/internal.h"
#include "tests/unit/common.h"

namespace {

THREAD_BLOCK *RootThread() {
  static THREAD_BLOCK *block = AllocThreadBlock(1);
  return block;
}

struct Result {
  int score;
  double draw_adj;  // -1 when the evaluation ended before the scaling
  int draw_flag;
};

Result EvaluateRoot(const char *fen, int fifty = 0) {
  THREAD_BLOCK *t = RootThread();
  EXPECT_EQ(SetPosition(&t->position, fen), 1) << fen;
  t->position.fifty = (uint8_t)fifty;
  memset(&PBlock.breakdown, 0, sizeof PBlock.breakdown);
  PBlock.breakdown.draw_adj = -1;
  Result r;
  r.score = Evaluate(t, t->position.stm, 1, 0);
  r.draw_adj = PBlock.breakdown.draw_adj;
  r.draw_flag = t->plies[1].draw_flag;
  return r;
}

}  // namespace

TEST(EvalEndings, DeadDrawsScoreTheDrawValueOfTheSideToMove) {
  THREAD_BLOCK *t = RootThread();
  t->draw_score[WHITE] = 11;
  t->draw_score[BLACK] = -11;
  const char *draws[] = {
      "8/8/4k3/8/8/3K4/8/8",    // bare kings
      "8/8/4k3/8/8/3K4/3N4/8",  // one knight
      "8/8/4k3/3n4/8/3K4/8/8",
      "8/8/4k3/8/8/3K4/3B4/8",    // one bishop
      "8/8/2b1k3/8/8/3K4/3B4/8",  // bishop against bishop, opposite colours
      "8/8/1b2k3/8/8/3K4/3B4/8",  // and the same colour
      "8/8/4k3/8/8/3K4/3NN3/8",   // two knights
      "8/8/4kn2/8/8/3K4/3N4/8",   // a knight each
      "8/8/4kn2/8/8/3K4/3B4/8",   // bishop against knight
  };
  for (auto *placement : draws)
    for (const char *side : {" w - -", " b - -"}) {
      std::string fen = std::string(placement) + side;
      Result r = EvaluateRoot(fen.c_str());
      EXPECT_EQ(r.score, side[1] == 'w' ? 11 : -11) << fen;
      EXPECT_EQ(r.draw_flag, 1) << fen;
    }
  // Two bishops can mate: no dead draw.
  Result r = EvaluateRoot("8/8/4k3/8/8/3K4/3BB3/8 w - -");
  EXPECT_EQ(r.draw_flag, 0);
  EXPECT_GT(r.score, 300);
}

// King, bishop and knight: the lone king is driven to a corner of the
// bishop's colour; rook or queen against king: to any edge.
TEST(EvalEndings, MatingMaterialAgainstABareKing) {
  struct {
    const char *fen;
    int score, strong;
  } cases[] = {
      // Dark bishop: a1 and h8 are the mating corners.
      {"8/8/8/8/8/2K5/8/k1BN4 w - -", 804, WHITE},
      {"8/8/8/8/8/2K5/8/k1BN4 b - -", -804, WHITE},
      {"7k/8/8/8/8/2K5/8/2BN4 w - -", 768, WHITE},
      {"8/8/8/4k3/8/2K5/8/2BN4 w - -", 684, WHITE},
      {"8/8/8/8/8/2K5/8/2BN3k w - -", 658, WHITE},
      // Light bishop: h1 and a8.
      {"8/8/8/8/8/2K5/8/kB1N4 w - -", 694, WHITE},
      {"8/8/8/8/8/2K5/8/1B1N3k w - -", 768, WHITE},
      // Black with the pieces: a light bishop on c8 drives the king to h1.
      {"2bn4/8/2k5/8/8/8/8/7K w - -", -768, BLACK},
      // Rook or queen against king, and queen against rook.
      {"7k/8/8/8/3K4/8/8/R7 w - -", 700, WHITE},
      {"7k/8/8/8/3K4/8/8/R7 b - -", -700, WHITE},
      {"8/8/4k3/8/3K4/8/8/R7 w - -", 680, WHITE},
      {"3q4/8/8/3k4/8/8/8/4K2R w - -", -670, BLACK},
  };
  for (auto &c : cases) {
    Result r = EvaluateRoot(c.fen);
    EXPECT_EQ(r.score, c.score) << c.fen;
    EXPECT_EQ(r.draw_adj, -1) << c.fen;  // answered before any scaling
    EXPECT_EQ(PBlock.breakdown.kings[c.strong], std::abs(c.score)) << c.fen;
  }
}

TEST(EvalEndings, DrawScaling) {
  struct {
    const char *fen;
    int fifty;
    double factor;
    const char *why;
  } cases[] = {
      {"6k1/1b1nqpbp/pp4p1/5P2/1PN5/4Q3/P5PP/1B2B1K1 b - -", 21, 1.09, "+15 with fifty 21 grows first"},
      {"6k1/1b1nqpbp/pp4p1/5P2/1PN5/4Q3/P5PP/1B2B1K1 b - -", 0, 1.0, "+15 as it is"},
      {"8/p7/8/3k4/8/8/8/2NNK3 w - -", 0, 0.05, "two knights cannot force mate"},
      {"8/p7/8/3k4/8/8/8/2NNK3 w - -", 40, 0.05, "two knights, whatever the clock"},
      {"4k3/8/8/8/8/8/8/Q2QK3 w - -", 0, 0.9, "a lot of material but no pawns"},
      {"4k3/pp6/8/8/8/8/8/R3K3 w - -", 0, 0.9, "lone rook against pawns"},
      {"4k3/8/8/2b5/8/8/8/R3K3 w - -", 0, 0.1, "rook against bishop"},
      {"4k3/8/8/2n5/8/8/8/2B1KB2 w - -", 0, 0.9, "two bishops against a knight"},
      {"4k2r/8/8/8/8/8/8/R1B1K3 w - -", 0, 0.2, "rook and bishop against rook"},
      {"1k6/8/8/8/8/P7/P7/K1B5 w - -", 0, 0.06, "rook pawns with the wrong bishop"},
      {"1k6/8/8/8/8/P7/P7/K7 w - -", 0, 0.06, "rook pawns alone"},
      {"1k6/8/8/8/8/P7/P7/KB6 w - -", 0, 1.0, "the right bishop"},
      {"8/8/8/4k3/8/P7/P7/K1B5 w - -", 0, 1.0, "the lone king away from the corner"},
      {"4k3/1p3p2/3b4/8/8/8/1PP2PB1/4K3 w - -", 0, 0.4, "opposite bishops, one pawn up"},
      {"4k3/1p3p2/3b4/8/8/8/1PP2PBP/4K3 w - -", 0, 0.6, "opposite bishops, two pawns up"},
      {"r3k3/1p3p2/3b4/8/8/8/1PP2PB1/R3K3 w - -", 0, 0.75, "opposite bishops with rooks"},
      {"r3k3/1p3p2/3b4/8/8/8/1PP2PBP/R3K3 w - -", 0, 0.9, "opposite bishops with rooks, two pawns up"},
      {"4k3/1p3p2/2b5/8/8/8/1PP2PB1/4K3 w - -", 0, 1.0, "bishops of the same colour"},
      {"4k3/8/8/8/8/4P3/r7/4K2R w - -", 0, 0.8 * 0.75 * 0.75, "one pawn, the defending king in front"},
      {"r3k3/7p/8/8/4PP2/8/8/R3K3 w - -", 0, 0.8 * 0.9, "two pawns below the defending king"},
      {"4k3/7p/4K3/4P3/8/8/8/8 w - -", 0, 1.0, "pawn against pawn, a won race"},
      {"1k6/7p/8/P7/8/8/8/1K6 w - -", 0, 0.25, "pawn against pawn, a drawn rook pawn"},
  };
  for (auto &c : cases) {
    Result r = EvaluateRoot(c.fen, c.fifty);
    EXPECT_DOUBLE_EQ(r.draw_adj, c.factor) << c.fen << ": " << c.why;
    // Unscaled cases lie beyond +-14 too, where scaling would have applied.
    if (c.factor == 1.0) { EXPECT_GT(std::abs(r.score), 14) << c.fen; }
  }
  // The exact boundary values: -14 stays whatever the clock, +15 grows.
  const char *minus14 = "r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - -";
  EXPECT_EQ(EvaluateRoot(minus14, 0).score, -14);
  Result r = EvaluateRoot(minus14, 50);
  EXPECT_EQ(r.score, -14);
  EXPECT_EQ(r.draw_adj, 1.0);
  EXPECT_EQ(EvaluateRoot(cases[1].fen, 0).score, 15);
  EXPECT_EQ(EvaluateRoot(cases[0].fen, 21).score, 16);  // 15 * 1.09 truncated
  // Scaling keeps the sign and shrinks the magnitude.
  Result full = EvaluateRoot("1k6/8/8/8/8/P7/P7/KB6 w - -"), scaled = EvaluateRoot("1k6/8/8/8/8/P7/P7/K1B5 w - -");
  EXPECT_GT(full.score, 100);
  EXPECT_GT(scaled.score, 0);
  EXPECT_LT(scaled.score, full.score / 10);
}
