// Weaker levels: the settings each Elo gets, and the pick among the best
// root lines.
#include <vector>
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
  for (int elo = ELO_LOWEST + 25; elo <= ELO_HIGHEST; elo += 25) {
    STRENGTH s = StrengthOfElo(elo);
    EXPECT_GT(s.nodes, previous.nodes) << elo;
    EXPECT_LE(s.margin, previous.margin) << elo;
    EXPECT_LE(s.lines, STRENGTH_MAX_LINES);
    previous = s;
  }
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

}  // namespace
