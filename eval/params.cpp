// The parameter record: evaluation weights and search selectivity, their
// defaults, and the late-move-reduction tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "eval/eval.h"

// Holds the live weights and search settings, and derives the late-move-reduction tables from four
// coefficients kept in hundredths. InitPersonality writes Personality and then calls
// FillReductions on it, while ParseParamsOver calls the same function on its own copy. The tables
// are plain stored results, so changing a coefficient has no effect on them until FillReductions
// runs again.
PERSONALITY Personality;
PERSONALITY DefaultPersonality;

// Reductions grow with the square root of depth plus move number; PV
// nodes (table 0) reduce less and never below half the move number.
void FillReductions(PERSONALITY *p) {
  // Hundredths divided once: 55 / 100.0 is the very double 0.55 is.
  double pv_slope = p->LMR_pv_slope / 100.0, pv_offset = p->LMR_pv_offset / 100.0;
  double slope = p->LMR_slope / 100.0, offset = p->LMR_offset / 100.0;
  for (int i = 0; i < MAX_PLY; i++)
    for (int j = 0; j < 32; j++) {
      // With i = 10 and j = 6 the root is 4: default coefficients give 0.75, rounded to 1, in
      // table 0 and 1.95, rounded to 2, in table 1.
      double s = std::sqrt((double)(i + j));
      int a = (int)std::round(pv_slope * s + pv_offset);
      if (a >= i - 2) a = i - 3;
      if (a > j / 2) a = j / 2;
      // Clamping comes last because i - 3 is negative for i below 3.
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
  p.pawn_value_op = 80;
  p.pawn_value_en = 102;
  p.knight_value_op = 335;
  p.knight_value_en = 325;
  p.bishop_value_op = 335;
  p.bishop_value_en = 330;
  p.rook_value_op = 455;
  p.rook_value_en = 580;
  p.queen_value_op = 1000;
  p.queen_value_en = 1080;
  p.bishop_pair = 36;
  p.ppawn_r7 = 120;
  // Penalties that EvalPawn adds are stored negative; pawn_storm is positive because EvalKing
  // subtracts it.
  p.pawn_isolated = -8;
  p.pawn_backward = -4;
  p.pawn_doubled = -5;
  p.pawn_weak = -8;
  p.pawn_candidate = 16;
  p.knight_mobility = 68;
  p.knight_outpost = 15;
  p.bishop_mobility = 50;
  p.bishop_trapped = -100;
  p.rook_mobility = 40;
  p.rook_open_file = 14;
  p.rook_half_open_file = 4;
  p.rook_rank7 = 15;
  p.rook_trapped = -25;
  p.queen_mobility = 30;
  p.queen_rank7 = 6;
  p.pawn_shield = 9;
  p.pawn_storm = 12;
  p.king_safety = 110;
  p.hung = -17;
  p.pinned = -17;
  p.PST_P_op = 90;
  p.PST_P_en = 15;
  p.PST_N_op = 57;
  p.PST_N_en = 48;
  p.PST_B_op = 17;
  p.PST_B_en = 18;
  p.PST_R_op = 24;
  p.PST_R_en = 0;
  p.PST_Q_op = 13;
  p.PST_Q_en = 32;
  p.PST_K_op = 175;
  p.PST_K_en = 70;

  p.draw_value = 0;
  p.RP_depth = 2;
  p.CNP_depth = 3;
  p.NMP_depth = 3;
  p.LMP_depth = 4;
  p.LMR_depth = 3;
  p.LMR_pv_slope = 50;
  p.LMR_pv_offset = -125;
  p.LMR_slope = 55;
  p.LMR_offset = -25;
  // At d = 7 these reach 625, 525, 896 and 21, so LMP_count still fits its signed byte.
  for (int d = 0; d < 8; d++) {
    p.RP_margin[d] = (int16_t)(100 + 75 * d);
    p.CNP_margin[d] = (int16_t)(75 * d);
    p.LMP_margin[d] = (int16_t)(128 * d);
    p.LMP_count[d] = (int8_t)(3 * d);
  }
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
