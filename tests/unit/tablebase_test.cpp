// The Syzygy tables (the copies in tests/data/syzygy): the search's probe
// and its scores, and the moves the root keeps.
#include <algorithm>
#include "search/tablebase.h"
#include "tests/unit/common.h"

struct Tables : ::testing::Test {
  void SetUp() override {
    SetTablebasePath(VORN_TEST_DATA "/syzygy");
    ASSERT_EQ(tb_cardinality, 4);
  }
  void TearDown() override { SetTablebasePath(""); }
};

// The moves the root keeps for the game position as it stands, after the
// search's preparation has probed it.
static std::vector<MOVE> KeptRootMoves() {
  PBlock.noise = NOISE_SILENT;
  PBlock.max_depth = 1;
  InitSearch();
  POSITION *p = Game();
  std::vector<MOVE_ENTRY> list;
  for (const MOVE_ENTRY &e : Generated(p))
    if (MoveIsLegal(p, p->stm, e.move)) list.push_back(e);
  int legal = (int)list.size();
  list.push_back(MOVE_ENTRY{END_OF_LIST, 0, 0, 0, 0});
  int n = KeepTablebaseMoves(ThreadData[1], list.data(), legal, 0);
  std::vector<MOVE> kept;
  for (int i = 0; i < n; i++) kept.push_back(list[i].move);
  return kept;
}

TEST_F(Tables, ProbeScoresLieBetweenEvaluationsAndMates) {
  struct {
    const char *fen;
    int score, bound;  // at ply 3, a draw scoring 0
  } cases[] = {
      {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", TbWinIn(3), BOUND_LOWER},
      {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", TbLossIn(3), BOUND_UPPER},
      {"8/8/8/8/8/2k5/8/K1N5 w - - 0 1", 0, BOUND_EXACT},
      // KQvKR, won by taking the rook; KRvKQ lost.
      {"8/8/8/8/8/2k5/8/KQ4r1 w - - 0 1", TbWinIn(3), BOUND_LOWER},
      {"8/8/8/8/8/2k5/3q4/KR6 w - - 0 1", TbLossIn(3), BOUND_UPPER},
  };
  THREAD_BLOCK *block = ThreadData[1];
  block->draw_score[0] = block->draw_score[1] = 0;
  for (const auto &c : cases) {
    Load(c.fen);
    block->position = *Game();
    int score = 1, bound = 0;
    ASSERT_EQ(ProbeWDL(block, &block->position, 3, &score, &bound), 1) << c.fen;
    EXPECT_EQ(score, c.score) << c.fen;
    EXPECT_EQ(bound, c.bound) << c.fen;
    EXPECT_FALSE(IsWinningMate(score) || IsLosingMate(score)) << c.fen;
  }
}

TEST_F(Tables, OnlyPositionsTheTablesKnowAreProbed) {
  EXPECT_TRUE(TablebasePosition(Load("8/8/8/8/8/2k5/3q4/KR6 w - - 0 1")));
  // Five pieces, or a castling right, the tables do not know.
  EXPECT_FALSE(TablebasePosition(Load("8/8/8/8/8/2k5/3q4/KR5R w - - 0 1")));
  EXPECT_FALSE(TablebasePosition(Load("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1")));
  SetTablebaseLimit(2);
  EXPECT_FALSE(TablebasePosition(Load("8/8/8/8/8/2k5/8/KQ6 w - - 0 1")));
  SetTablebaseLimit(7);
  EXPECT_EQ(tb_cardinality, 4);
}

TEST_F(Tables, RootKeepsTheWinningCapture) {
  // Qxg1 wins; Ka2 only draws, the queen's other moves lose.
  Load("8/8/8/8/8/2k5/8/KQ4r1 w - - 0 1");
  EXPECT_EQ(KeptRootMoves(), std::vector<MOVE>{M("b1g1")});
}

TEST_F(Tables, AfterARepetitionOnlyTheQuickestWinsStay) {
  // KQvKR won in 33 plies to the capture: with the fifty-move count low
  // every move that keeps the win within the fifty moves may be played,
  // but once a position has come back, only those that bring the capture
  // nearest, or the game could go round for ever.
  const char *start = "8/8/8/7K/r7/7Q/5k2/8 w - - 4 1";
  Load(start);
  std::vector<MOVE> fresh = KeptRootMoves();
  Load("8/8/8/7K/r7/7Q/5k2/8 w - - 0 1");
  for (const char *m : {"h5h6", "f2e2", "h6h5", "e2f2"}) PlayGameMove(M(m));
  ASSERT_EQ(Fen(Game()), "8/8/8/7K/r7/7Q/5k2/8 w - -");
  std::vector<MOVE> repeated = KeptRootMoves();
  ASSERT_FALSE(repeated.empty());
  EXPECT_LT(repeated.size(), fresh.size());
  for (MOVE m : repeated) EXPECT_NE(std::find(fresh.begin(), fresh.end(), m), fresh.end());
}

TEST(TablesAbsent, NoFolderNoProbe) {
  SetTablebasePath("<empty>");
  EXPECT_EQ(tb_cardinality, 0);
  Load("8/8/8/8/8/2k5/8/KQ4r1 w - - 0 1");
  // The root keeps every legal move.
  EXPECT_EQ(KeptRootMoves().size(), 6u);
}
