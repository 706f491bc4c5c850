// Self-play games for training positions: how a game ends (the rules, the
// tablebases, the scores), which positions are kept, and whole games
// played from set positions with the results they must get.
#include <cstring>
#include "search/tablebase.h"
#include "tests/unit/common.h"
#include "tools/gendata.h"
#include "tools/packed.h"

static void Play(const char *moves) {
  char text[512];
  snprintf(text, sizeof text, "%s", moves);
  for (char *w = strtok(text, " "); w; w = strtok(nullptr, " ")) {
    GenerateAll(Game());
    ASSERT_TRUE(IsLegalMoveOf(Game(), M(w))) << w << " in " << Fen(Game());
    PlayGameMove(M(w));
  }
}

TEST(GenData, RulesEndTheGame) {
  struct {
    const char *fen;
    const char *moves;
    int fifty;  // set after the moves when not -1
    int result;
  } cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - -", "", -1, RESULT_WHITE_WON},  // black is mated
      {"8/8/8/8/8/6k1/6q1/7K w - -", "", -1, RESULT_BLACK_WON},  // white is mated
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", "", -1, RESULT_DRAW},       // stalemate
      // The knights go out and back twice: the start stands for the third time.
      {"1n2k3/8/8/8/8/8/8/1N2K3 w - -", "b1c3 b8c6 c3b1 c6b8 b1c3 b8c6 c3b1 c6b8", -1, RESULT_DRAW},
      {"1n2k3/8/8/8/8/8/8/1N2K3 w - -", "b1c3 b8c6 c3b1 c6b8 b1c3 b8c6 c3b1", -1, RESULT_NONE},
      {"4k3/8/8/8/8/8/3P4/4K3 w - -", "", 100, RESULT_DRAW},  // fifty moves
      {"4k3/8/8/8/8/8/3P4/4K3 w - -", "", 99, RESULT_NONE},
      {"4k3/8/8/8/8/8/8/4KN2 w - -", "", -1, RESULT_DRAW},     // a knight cannot mate
      {"4k3/8/8/8/8/8/8/2B1K1B1 w - -", "", -1, RESULT_DRAW},  // bishops of one colour
      {"4kb2/8/8/8/8/8/8/2B1K3 w - -", "", -1, RESULT_DRAW},
      {"4k1b1/8/8/8/8/8/8/2B1K3 w - -", "", -1, RESULT_NONE},  // of both colours
      {"4k3/8/8/8/8/8/8/3NKN2 w - -", "", -1, RESULT_NONE},
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", "", -1, RESULT_NONE},  // no tables loaded
      {fen_opn, "e2e4", -1, RESULT_NONE},
  };
  for (auto &c : cases) {
    Load(c.fen);
    Play(c.moves);
    if (c.fifty >= 0) Game()->fifty = (uint8_t)c.fifty;
    EXPECT_EQ(RuleResult(Game()), c.result) << c.fen << " " << c.moves;
  }
}

TEST(GenData, TablesEndTheGameWithTheirResult) {
  SetTablebasePath(VORN_TEST_DATA "/syzygy");
  ASSERT_EQ(tb_cardinality, 4);
  struct {
    const char *fen;
    int result;
  } cases[] = {
      {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", RESULT_WHITE_WON}, {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", RESULT_WHITE_WON},
      {"8/8/8/8/8/2K5/8/kq6 w - - 0 1", RESULT_BLACK_WON}, {"8/8/4k3/8/8/2K5/r7/7R w - - 0 1", RESULT_DRAW},
      {"8/8/8/8/8/2k5/8/K1N5 w - - 0 1", RESULT_DRAW},    // the rules say so first
      {"8/8/8/4k3/8/8/2PR4/4K3 w - - 0 1", RESULT_NONE},  // five pieces: no table
  };
  for (auto &c : cases) {
    Load(c.fen);
    EXPECT_EQ(RuleResult(Game()), c.result) << c.fen;
  }
  SetTablebasePath("");
}

TEST(GenData, ScoresAdjudicate) {
  struct {
    int ply;                  // of the first score
    std::vector<int> scores;  // white's side, one a ply
    int result;               // after the last
  } cases[] = {
      {20, {1000, 1000, 1000, 1000, 1000, 1000, 1000}, RESULT_NONE},
      {20, {1000, 1200, 9990, 1000, 1000, 5000, 1000, 1000}, RESULT_WHITE_WON},
      {20, {-1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000}, RESULT_BLACK_WON},
      {20, {1000, 1000, 1000, 999, 1000, 1000, 1000, 1000, 1000}, RESULT_NONE},
      {20, {-1000, -1000, -1000, -1000, 1000, 1000, 1000, 1000}, RESULT_NONE},
      {80, {10, -10, 0, 3, 5, -7, 0, 0, 1, 2, 0, 9}, RESULT_DRAW},
      {80, {10, -10, 0, 3, 5, -7, 0, 0, 1, 2, 11, 9}, RESULT_NONE},
      {68, {10, -10, 0, 3, 5, -7, 0, 0, 1, 2, 0, 9}, RESULT_NONE},  // last at ply 79
      {60, std::vector<int>(20, 0), RESULT_NONE},                   // last at ply 79
      {60, std::vector<int>(21, 0), RESULT_DRAW},
  };
  for (auto &c : cases) {
    GEN_ADJUDICATION a = {0, 0};
    int result = RESULT_NONE;
    for (size_t k = 0; k < c.scores.size(); k++) {
      EXPECT_EQ(result, RESULT_NONE) << "decided before the last score";
      result = AdjudicateScore(&a, c.scores[k], c.ply + (int)k);
    }
    EXPECT_EQ(result, c.result) << c.ply << " " << c.scores.size();
  }
}

TEST(GenData, QuietPositionsAreKept) {
  struct {
    const char *fen;
    const char *move;
    int score;
    bool kept;
  } cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e1d2", 30, true},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", 30, false},  // a capture
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 30, false},  // en passant
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", 900, false},   // a promotion
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8n", 300, false},
      {"4k3/8/8/8/8/8/4r3/4K3 w - -", "e1d1", 0, false},  // in check
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e1d2", MateIn(5), false},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e1d2", MatedIn(8), false},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e1d2", TbWinIn(12), false},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e1d2", TbLossIn(12), false},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e1d2", 3000, true},
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    EXPECT_EQ(KeepPosition(p, M(c.move), c.score), c.kept) << c.fen << " " << c.move << " " << c.score;
  }
}

// Games played on from set positions at a small node limit.
struct GenGames : ::testing::Test {
  void SetUp() override {
    gen_settings.nodes = 2000;
    gen_settings.depth = 0;
    PrepareGenSearch();
  }
  void TearDown() override {
    SetTablebasePath("");
    PBlock.node_limit = 0;
    PBlock.max_depth = MAX_DEPTH;
  }
  // The records of the game as decoded: all well formed, the plies rising,
  // every one labelled with result.
  std::vector<UNPACKED_POSITION> Records(const PACKED_POSITION *r, int count, int result) {
    std::vector<UNPACKED_POSITION> out;
    for (int k = 0; k < count; k++) {
      UNPACKED_POSITION u;
      EXPECT_EQ(UnpackPosition(&r[k], &u), 1);
      EXPECT_EQ(u.result_white, result) << k;
      if (!out.empty()) { EXPECT_GT(u.ply, out.back().ply) << k; }
      out.push_back(u);
    }
    return out;
  }
};

TEST_F(GenGames, AWinIsAdjudicatedByTheScores) {
  const PACKED_POSITION *r;
  int count;
  // Two queens against a bare king, no tables: the scores decide at once.
  ASSERT_EQ(PlayGenGame("4k3/8/8/8/8/8/PPP5/QQ2K3 b - - 0 1", &r, &count), RESULT_WHITE_WON);
  auto records = Records(r, count, RESULT_WHITE_WON);
  ASSERT_GE(count, 4);
  for (auto &u : records) EXPECT_GE(u.score_white, GEN_WIN_SCORE);
  // Black to move at ply 0: a side of black at every even ply.
  for (auto &u : records) EXPECT_EQ(u.stm, (u.ply & 1) ? WHITE : BLACK);
  // Decided within the plies of a run of winning scores.
  EXPECT_LE(records.back().ply, GEN_WIN_PLIES);
}

TEST_F(GenGames, TheTablesEndAGameWhenACaptureReachesThem) {
  const PACKED_POSITION *r;
  int count;
  // The king must take the rook (a check: not kept); the queen against the
  // pawn then wins for black, and a rook each is a draw. With the tables the
  // game ends there; without them it goes on to a win by the scores.
  const char *queen = "k7/1q6/8/8/8/8/7P/6rK w - - 0 1", *rooks = "kr6/8/8/8/8/8/7R/6rK w - - 0 1";
  ASSERT_EQ(PlayGenGame(queen, &r, &count), RESULT_BLACK_WON);
  EXPECT_GT(count, 0);
  Records(r, count, RESULT_BLACK_WON);
  SetTablebasePath(VORN_TEST_DATA "/syzygy");
  EXPECT_EQ(PlayGenGame(queen, &r, &count), RESULT_BLACK_WON);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PlayGenGame(rooks, &r, &count), RESULT_DRAW);
  EXPECT_EQ(count, 0);
}
