// Weaker levels: the settings each Elo gets, and the pick among the best
// root lines.
#include <vector>
#include "eval/nnue.h"
#include "search/strength.h"
#include "tests/unit/common.h"

namespace {

// How often each line is picked over every value of the random generator
// that matters (the pick reads it modulo the sum of the weights).
std::vector<int> Picks(const std::vector<int> &scores, int margin) {
  std::vector<int> count(scores.size(), 0);
  for (unsigned r = 0; r < 5000; r++) count[PickLine(scores.data(), (int)scores.size(), margin, r)]++;
  return count;
}

TEST(Strength, PickKeepsWithinTheMarginAndFavoursBetterLines) {
  // Without a margin only the best line is played.
  EXPECT_EQ(Picks({50, 40, 10}, 0), (std::vector<int>{5000, 0, 0}));
  // A line further below the best than the margin is never played; the
  // best most often, then the next best.
  std::vector<int> c = Picks({50, 40, -100, 45}, 20);
  EXPECT_EQ(c[2], 0);
  EXPECT_GT(c[0], c[3]);
  EXPECT_GT(c[3], c[1]);
  EXPECT_GT(c[1], 0);
  // A later line that came out better is the best.
  EXPECT_EQ(Picks({40, 50}, 5), (std::vector<int>{0, 5000}));
  // A single line, and a mate against lines far below it.
  EXPECT_EQ(Picks({-30}, 100), (std::vector<int>{5000}));
  EXPECT_EQ(Picks({MateIn(4), 900, 850}, 150)[0], 5000);
}

TEST(Strength, HigherLevelsSearchMoreAndStrayLess) {
  STRENGTH previous = StrengthOfElo(ELO_LOWEST);
  EXPECT_GT(previous.margin, 0);
  EXPECT_GE(previous.lines, 2);
  EXPECT_EQ(previous.net, 0);
  for (int elo = ELO_LOWEST + 25; elo <= ELO_HIGHEST; elo += 25) {
    STRENGTH s = StrengthOfElo(elo);
    // The levels pass to the net once, above 2200, with a smaller budget
    // (the net is stronger at the same count); with one evaluation a
    // higher level searches more.
    EXPECT_EQ(s.net, elo > 2200) << elo;
    if (s.net == previous.net) {
      EXPECT_GT(s.nodes, previous.nodes) << elo;
    } else {
      EXPECT_LT(s.nodes, previous.nodes) << elo;
    }
    EXPECT_LE(s.margin, previous.margin) << elo;
    EXPECT_LE(s.lines, STRENGTH_MAX_LINES);
    previous = s;
  }
  EXPECT_EQ(StrengthOfElo(2201).margin, StrengthOfElo(2200).margin);
  // The strongest level plays only its best line; levels outside the range
  // are its ends.
  EXPECT_EQ(StrengthOfElo(ELO_HIGHEST).margin, 0);
  EXPECT_EQ(StrengthOfElo(ELO_HIGHEST + 500).nodes, StrengthOfElo(ELO_HIGHEST).nodes);
  EXPECT_EQ(StrengthOfElo(0).nodes, StrengthOfElo(ELO_LOWEST).nodes);
}

// At full strength, and in a search for a mate, the search gets no budget
// and no lines to pick from, whatever level is set.
TEST(Strength, FullStrengthHasNoBudget) {
  PBlock.limit_strength = 0;
  PBlock.uci_elo = ELO_LOWEST;
  PrepareStrength();
  EXPECT_EQ(PBlock.strength_nodes, 0);
  EXPECT_EQ(PBlock.strength_lines, 0);
  PBlock.limit_strength = 1;
  PrepareStrength();
  EXPECT_EQ(PBlock.strength_nodes, StrengthOfElo(ELO_LOWEST).nodes);
  EXPECT_EQ(PBlock.strength_margin, StrengthOfElo(ELO_LOWEST).margin);
  // A search for a mate is answered at full strength at any level.
  PBlock.mate_moves = 3;
  PrepareStrength();
  EXPECT_EQ(PBlock.strength_nodes, 0);
  EXPECT_EQ(PBlock.strength_lines, 0);
  PBlock.mate_moves = 0;
  PBlock.limit_strength = 0;
  PrepareStrength();
}

// A level plays with the evaluation it was measured with, whatever "Use
// NNUE" says; at full strength and in a mate search the option holds.
TEST(Strength, LevelsChooseTheirEvaluation) {
  struct {
    int limit, elo, mate, option, net;
  } cases[] = {
      {1, ELO_LOWEST, 0, 1, 0},  {1, 2200, 0, 1, 0},       {1, 2201, 0, 0, 1},       {1, ELO_HIGHEST, 0, 0, 1},
      {1, ELO_HIGHEST, 3, 0, 0}, {1, ELO_LOWEST, 3, 1, 1}, {0, ELO_LOWEST, 0, 1, 1}, {0, ELO_HIGHEST, 0, 0, 0},
  };
  char message[NNUE_MESSAGE];
  if (!NnueNet()) { ASSERT_TRUE(NnueLoadEmbedded(message)) << message; }
  for (const auto &c : cases) {
    PBlock.limit_strength = c.limit;
    PBlock.uci_elo = (int16_t)c.elo;
    PBlock.mate_moves = c.mate;
    nnue_enabled = c.option;
    PrepareStrength();
    EXPECT_EQ(NnueInUse(), c.net == 1) << c.limit << " " << c.elo << " " << c.mate << " " << c.option;
  }
  PBlock.limit_strength = 0;
  PBlock.mate_moves = 0;
  nnue_enabled = 0;
  PrepareStrength();
  EXPECT_FALSE(NnueInUse());
}

}  // namespace
