// The parameter record: the one table of every parameter (its name, field,
// default, range and unit), the built-in set made from it, and the
// late-move-reduction tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "eval/eval.h"
#include "eval/params.h"

// Holds the live weights and search settings, and derives the late-move-reduction tables from four
// coefficients kept in hundredths. InitPersonality writes Personality and then calls
// FillReductions on it, while ParseParamsOver calls the same function on its own copy. The tables
// are plain stored results, so changing a coefficient has no effect on them until FillReductions
// runs again.
PERSONALITY Personality;
PERSONALITY DefaultPersonality;

// The ranges keep every term of the evaluation a few thousand centipawns
// at most, so that the tables built from the weights stay within 16 bits
// and a set at the ends of its ranges still scores positions far below a
// mate: a piece is worth at most twenty pawns, any other weight at most
// ten. The margins of the selective searches run to forty pawns.
enum { PIECE_MOST = 2000, WEIGHT_MOST = 1000, MARGIN_MOST = 4000 };

#define ONE(name, field, initial, low, high, scale, named) \
  { name, offsetof(PERSONALITY, field), (int)sizeof(PERSONALITY::field), 1, initial, 0, low, high, scale, named }
#define ROW(name, field, initial, step, low, high)                                                        \
  {                                                                                                       \
    name, offsetof(PERSONALITY, field), (int)sizeof(PERSONALITY::field[0]),                               \
        (int)(sizeof(PERSONALITY::field) / sizeof(PERSONALITY::field[0])), initial, step, low, high, 1, 1 \
  }
const PARAM Params[] = {
    // The evaluation weights in centipawns (penalties negative; the PST_
    // weights scale the piece-square tables, in sixteenths).
    ONE("pawn_value_op", pawn_value_op, 80, 0, PIECE_MOST, 1, 1),
    ONE("pawn_value_en", pawn_value_en, 102, 0, PIECE_MOST, 1, 1),
    ONE("knight_value_op", knight_value_op, 335, 0, PIECE_MOST, 1, 1),
    ONE("knight_value_en", knight_value_en, 325, 0, PIECE_MOST, 1, 1),
    ONE("bishop_value_op", bishop_value_op, 335, 0, PIECE_MOST, 1, 1),
    ONE("bishop_value_en", bishop_value_en, 330, 0, PIECE_MOST, 1, 1),
    ONE("rook_value_op", rook_value_op, 455, 0, PIECE_MOST, 1, 1),
    ONE("rook_value_en", rook_value_en, 580, 0, PIECE_MOST, 1, 1),
    ONE("queen_value_op", queen_value_op, 1000, 0, PIECE_MOST, 1, 1),
    ONE("queen_value_en", queen_value_en, 1080, 0, PIECE_MOST, 1, 1),
    ONE("bishop_pair", bishop_pair, 36, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("knight_mobility", knight_mobility, 68, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("bishop_mobility", bishop_mobility, 50, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("rook_mobility", rook_mobility, 40, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("queen_mobility", queen_mobility, 30, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("ppawn_r7", ppawn_r7, 120, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_doubled", pawn_doubled, -5, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_backward", pawn_backward, -4, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_isolated", pawn_isolated, -8, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_weak", pawn_weak, -8, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_candidate", pawn_candidate, 16, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("knight_outpost", knight_outpost, 15, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("bishop_trapped", bishop_trapped, -100, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("rook_open_file", rook_open_file, 14, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("rook_half_open_file", rook_half_open_file, 4, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("rook_rank7", rook_rank7, 15, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("rook_trapped", rook_trapped, -25, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("queen_rank7", queen_rank7, 6, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("king_safety", king_safety, 110, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_shield", pawn_shield, 9, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pawn_storm", pawn_storm, 12, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_P_op", PST_P_op, 90, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_P_en", PST_P_en, 15, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_N_op", PST_N_op, 57, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_N_en", PST_N_en, 48, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_B_op", PST_B_op, 17, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_B_en", PST_B_en, 18, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_R_op", PST_R_op, 24, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_R_en", PST_R_en, 0, -WEIGHT_MOST, WEIGHT_MOST, 1, 0),
    ONE("PST_Q_op", PST_Q_op, 13, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_Q_en", PST_Q_en, 32, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_K_op", PST_K_op, 175, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("PST_K_en", PST_K_en, 70, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("hung", hung, -17, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    ONE("pinned", pinned, -17, -WEIGHT_MOST, WEIGHT_MOST, 1, 1),
    // Search settings: the score of a draw, the depths up to which each
    // selectivity works (99: never), the reduction tables' coefficients in
    // hundredths, and the margins and move counts by remaining depth.
    ONE("draw_value", draw_value, 0, -500, 500, 1, 1),
    ONE("RP_depth", RP_depth, 2, 0, 99, 1, 1),
    ONE("CNP_depth", CNP_depth, 3, 0, 99, 1, 1),
    ONE("NMP_depth", NMP_depth, 3, 0, 99, 1, 1),
    ONE("LMP_depth", LMP_depth, 4, 0, 99, 1, 1),
    ONE("LMR_depth", LMR_depth, 3, 0, 99, 1, 1),
    ROW("RP_margin", RP_margin, 100, 75, -MARGIN_MOST, MARGIN_MOST),
    ROW("CNP_margin", CNP_margin, 0, 75, -MARGIN_MOST, MARGIN_MOST),
    ROW("LMP_margin", LMP_margin, 0, 128, -MARGIN_MOST, MARGIN_MOST),
    ROW("LMP_count", LMP_count, 0, 3, 0, 127),
    ONE("LMR_pv_slope", LMR_pv_slope, 50, -1000, 1000, 100, 1),
    ONE("LMR_pv_offset", LMR_pv_offset, -125, -1000, 1000, 100, 1),
    ONE("LMR_slope", LMR_slope, 55, -1000, 1000, 100, 1),
    ONE("LMR_offset", LMR_offset, -25, -1000, 1000, 100, 1),
};
#undef ONE
#undef ROW
const int PARAM_COUNT = (int)(sizeof Params / sizeof Params[0]);

int ParamGet(const PERSONALITY *p, const PARAM &f, int index) {
  const char *at = (const char *)p + f.offset + (size_t)(index * f.bytes);
  if (f.bytes == 1) return *(const int8_t *)at;
  int16_t v;
  memcpy(&v, at, sizeof v);
  return v;
}

void ParamSet(PERSONALITY *p, const PARAM &f, int index, int value) {
  value = std::clamp(value, f.low, f.high);
  char *at = (char *)p + f.offset + (size_t)(index * f.bytes);
  if (f.bytes == 1) {
    *(int8_t *)at = (int8_t)value;
  } else {
    int16_t v = (int16_t)value;
    memcpy(at, &v, sizeof v);
  }
}

const PARAM *FindParam(const char *name) {
  for (int k = 0; k < PARAM_COUNT; k++)
    if (!strcmp(name, Params[k].name)) return &Params[k];
  return nullptr;
}

int16_t *Weight(PERSONALITY *p, int i) { return (int16_t *)((char *)p + Params[i].offset); }

int16_t WeightInRange(int i, double value) {
  return (int16_t)(value > Params[i].high ? Params[i].high : value < Params[i].low ? Params[i].low : value);
}

// A coefficient in its units: hundredths divided once, so that 55 / 100.0
// is the very double 0.55 is.
static double InUnits(const PERSONALITY *p, size_t offset) {
  for (int k = 0; k < PARAM_COUNT; k++)
    if (Params[k].offset == offset) return ParamGet(p, Params[k], 0) / (double)Params[k].scale;
  return 0;
}

// Reductions grow with the square root of depth plus move number; PV
// nodes (table 0) reduce less and never below half the move number.
void FillReductions(PERSONALITY *p) {
  double pv_slope = InUnits(p, offsetof(PERSONALITY, LMR_pv_slope));
  double pv_offset = InUnits(p, offsetof(PERSONALITY, LMR_pv_offset));
  double slope = InUnits(p, offsetof(PERSONALITY, LMR_slope));
  double offset = InUnits(p, offsetof(PERSONALITY, LMR_offset));
  for (int i = 0; i < MAX_PLY; i++)
    for (int j = 0; j < 32; j++) {
      double s = std::sqrt((double)(i + j));
      int a = (int)std::round(pv_slope * s + pv_offset);
      if (a >= i - 2) a = i - 3;
      if (a > j / 2) a = j / 2;
      a = std::clamp(a, 0, 2);
      p->LMR_reduction[0][i][j] = (int8_t)a;

      int b = (int)std::round(slope * s + offset);
      if (b >= i - 1) b = i - 2;
      if (b > j) b = j;
      b = std::clamp(b, 0, 3);
      p->LMR_reduction[1][i][j] = (int8_t)b;
    }
}

void InitPersonality() {
  PERSONALITY &p = Personality;
  for (int k = 0; k < PARAM_COUNT; k++)
    for (int i = 0; i < Params[k].count; i++) ParamSet(&p, Params[k], i, Params[k].initial + Params[k].step * i);
  FillReductions(&p);
}

void PrintLMRTables() {
  for (int t = 0; t < 2; t++) {
    if (t) printf("\n\n");
    for (int i = 0; i < 30; i++) {
      // The row label is one more than the table index.
      printf("%2d  ", i + 1);
      for (int j = 0; j < 32; j++) printf("%d ", Personality.LMR_reduction[t][i][j]);
      printf("\n");
    }
  }
  fflush(stdout);
}
