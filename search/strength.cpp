// Weaker levels: from the Elo asked for to a node budget and a margin for
// picking among the best root lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "board/constants.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "records/control.h"
#include "search/strength.h"

// The levels measured in games, weakest first: the node budget of a move,
// the margin in centipawns and the evaluation. Between two of them the
// budget grows by the same factor for every step of Elo (every doubling
// of a search buys about the same strength) and the margin shrinks in
// proportion. The built-in evaluation's full strength falls short of the
// top levels, so they play with the net: at 2200 both evaluations have a
// point, the net's with the budget at which it plays as strong as the
// built-in one there, and a level above 2200 plays with the net.
struct STRENGTH_POINT {
  int elo;
  double nodes;
  int margin;
  int net;
};
static const STRENGTH_POINT StrengthPoints[] = {
    {ELO_LOWEST, 1700, 110, 0}, {1500, 4750, 86, 0},  {1750, 11000, 58, 0},         {2000, 160000, 15, 0},
    {2200, 500000, 8, 0},       {2200, 150000, 8, 1}, {ELO_HIGHEST, 4000000, 0, 1},
};

STRENGTH StrengthOfElo(int elo) {
  elo = std::clamp(elo, (int)ELO_LOWEST, (int)ELO_HIGHEST);
  const STRENGTH_POINT *a = StrengthPoints, *b = a + 1;
  while (b->elo < elo) a = b++;
  double t = (elo - a->elo) / double(b->elo - a->elo);
  STRENGTH s;
  s.nodes = (int64_t)std::llround(a->nodes * std::pow(b->nodes / a->nodes, t));
  s.margin = (int)std::lround(a->margin + (b->margin - a->margin) * t);
  // Without a margin only the best line is ever played: one line is enough.
  s.lines = s.margin > 0 ? 4 : 0;
  s.net = b->net;
  return s;
}

// A person on a clock spends some of the time the move deserves, more on
// one move and less on another; a level whose budget is spent long before
// that holds its answer until then.
static double ThinkingTime() {
  if (PBlock.level_moves == LEVEL_PER_MOVE) return 0;
  return PBlock.target_time * (0.5 + 0.5 * (rand() % 1000) / 1000.0);
}

// A level plays with the evaluation it was measured with, whatever "Use
// NNUE" says; the caches keep one evaluation's scores, so they are
// emptied when a search evaluates otherwise than the one before.
static void PutEvaluationInForce(int level_net) {
  static int last_net = -1;
  nnue_level = level_net;
  int net = NnueInUse();
  if (last_net >= 0 && net != last_net) ClearEvalCaches();
  last_net = net;
}

void PrepareStrength() {
  PBlock.report_after = 0;
  // A search for a mate is a question about the position, not a game:
  // it is answered at full strength.
  if (!PBlock.limit_strength || PBlock.mate_moves) {
    PBlock.strength_nodes = 0;
    PBlock.strength_margin = 0;
    PBlock.strength_lines = 0;
    PutEvaluationInForce(-1);
    return;
  }
  STRENGTH s = StrengthOfElo(PBlock.uci_elo);
  PutEvaluationInForce(s.net);
  PBlock.strength_nodes = s.nodes;
  PBlock.strength_margin = (int16_t)s.margin;
  PBlock.strength_lines = (int16_t)std::min(s.lines, (int)STRENGTH_MAX_LINES);
  PBlock.report_after = ThinkingTime();
}

int PickLine(const int *scores, int count, int margin, unsigned random) {
  // A line's weight falls linearly from margin + 1 for the best line to 1
  // for a line just inside the margin; lines further down are never played.
  count = std::min(count, (int)STRENGTH_MAX_LINES);
  if (count < 1) return 0;
  // The lines come best first, but a later line may still have come out a
  // little better than an earlier one.
  int best = *std::max_element(scores, scores + count);
  int weights[STRENGTH_MAX_LINES], total = 0;
  for (int i = 0; i < count; i++) {
    int below = best - scores[i];
    weights[i] = below <= margin ? margin + 1 - below : 0;
    total += weights[i];
  }
  if (total <= 0) return 0;
  int pick = (int)(random % (unsigned)total);
  for (int i = 0; i < count; i++) {
    if (pick < weights[i]) return i;
    pick -= weights[i];
  }
  return 0;
}
