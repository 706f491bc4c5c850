// Weaker levels for playing people (UCI_LimitStrength and UCI_Elo): a
// smaller search, and a move picked among the few best root lines rather
// than always the best one, so that the engine errs the way a weaker
// player does (a quieter move, a missed tactic) and not by random blunders.
#pragma once
#include <cstdint>

// What a level gives one search: its node budget, the margin in
// centipawns below the best line within which another line may be played,
// how many root lines are compared (0: play at full strength), and the
// evaluation it plays with (1: the net, 0: the built-in one).
struct STRENGTH {
  int64_t nodes;
  int margin;
  int lines;
  int net;
};

STRENGTH StrengthOfElo(int elo);
// Puts the level in force (or full strength) into PBlock for the search
// about to start, with the evaluation the level was measured with.
void PrepareStrength();
// The line to play among count lines scored best first: every line within
// margin of the best may be chosen, the better ones more often. random is
// any value of the random generator.
int PickLine(const int *scores, int count, int margin, unsigned random);
