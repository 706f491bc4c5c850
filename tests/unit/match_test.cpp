// Self-play matches: how a game is decided after each search, the
// statistics line, and evaluation caches that never mix the two players'
// weights.
#include <cmath>
#include <cstring>
#include "tests/unit/common.h"
#include "tools/tools.h"

// The decision after one match move of the game position, searched with
// the default weights at a node limit as in a match.
static int DecideAfterMatchMove(MOVE *move) {
  PBlock.node_limit = 25000;
  PBlock.noise = NOISE_SILENT;
  PBlock.hash_use = 0;
  MatchSearch(&DefaultPersonality, 0);
  Collect();
  *move = PBlock.pv[1];
  return MatchDecision(Game(), PBlock.best_score, PBlock.pv[1]);
}

TEST(Match, DecisionsAfterEachMove) {
  struct {
    const char *fen;
    const char *moves;  // played before the search
    int fifty;          // set after the moves when not -1
    int decision;
    bool has_move;
  } cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - -", "", -1, MATCH_LOSS, false},  // mated: no move to record
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", "", -1, MATCH_DRAW, false},  // stalemate
      // The knights shuttle twice: the start position stands for the third time.
      {"4k3/8/8/8/8/8/8/1N2K1n1 w - -", "b1c3 g1f3 c3b1 f3g1 b1c3 g1f3 c3b1 f3g1", -1, MATCH_DRAW, false},
      {"4k3/8/8/8/8/8/8/Q3K3 w - -", "", -1, MATCH_WIN, true},     // a queen up: past +900
      {"4K3/8/8/8/8/8/8/q3k3 w - -", "", -1, MATCH_LOSS, true},    // a queen down: past -900
      {"4k3/8/8/8/8/8/3P4/4K3 w - -", "", 101, MATCH_DRAW, true},  // past the fifty-move point
      {fen_opn, "e2e4 e7e5", -1, MATCH_ON, true},
  };
  for (auto &c : cases) {
    Load(c.fen);
    char text[512];
    snprintf(text, sizeof text, "%s", c.moves);
    for (char *w = strtok(text, " "); w; w = strtok(nullptr, " ")) PlayGameMove(M(w));
    if (c.fifty >= 0) Game()->fifty = (uint8_t)c.fifty;
    MOVE move;
    EXPECT_EQ(DecideAfterMatchMove(&move), c.decision) << c.fen << " " << c.moves;
    EXPECT_EQ(move != 0, c.has_move) << c.fen << " " << c.moves;
    if (!c.has_move) { EXPECT_EQ(PBlock.best_score == 0, c.decision == MATCH_DRAW) << c.fen; }
  }
}

TEST(Match, StatisticsLine) {
  // Equal players after 1000 games: an error of 1.5 x sqrt(1010) / 1001.
  EXPECT_NEAR(MatchError(1000), 0.048, 0.0005);
  struct {
    int games, a, b, draws;
    const char *line;
  } cases[] = {
      {9, 4, 5, 0, "   9 games,    4   5   0  0.444 (+/- 0.654)  "},
      {199, 150, 20, 29, " 199 games,  150  20  29  0.827 (+/- 0.108)  "},  // no mark before game 201
      {209, 150, 20, 39, " 209 games,  150  20  39  0.811 (+/- 0.106) *"},
      {209, 20, 150, 39, " 209 games,   20 150  39  0.189 (+/- 0.106) *"},
      {209, 90, 80, 39, " 209 games,   90  80  39  0.524 (+/- 0.106)  "},
  };
  for (auto &c : cases) {
    char line[96];
    MatchLine(line, c.games, c.a, c.b, c.draws);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(Match, EachPlayerIsScoredWithItsOwnWeights) {
  // B values knights far higher than A. A position scored with A's weights
  // lands in the caches; on B's move it must be scored with B's weights.
  PERSONALITY a = DefaultPersonality, b = DefaultPersonality;
  b.knight_value_op = (int16_t)(a.knight_value_op + 300);
  b.knight_value_en = (int16_t)(a.knight_value_en + 300);
  const char *fen = "4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - -";
  THREAD_BLOCK *t = ThreadData[1];
  PBlock.node_limit = 2000;
  PBlock.noise = NOISE_SILENT;

  Personality = b;
  InitEval();
  ClearEvalCaches();
  Load(fen);
  t->position = *Game();
  int with_b = Evaluate(t, WHITE, 1, 0);

  Load(fen);
  MatchSearch(&a, 0);  // A's move fills the caches with A's scores
  Load(fen);
  t->position = *Game();
  Personality = a;
  InitEval();
  int with_a = Evaluate(t, WHITE, 1, 0);
  ASSERT_LT(with_a, with_b - 200);

  MatchSearch(&b, 0);  // now B moves in the same position
  EXPECT_EQ(Evaluate(t, WHITE, 1, 0), with_b);
  Personality = DefaultPersonality;
  InitEval();
  ClearEvalCaches();
}
