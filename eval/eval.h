// Evaluation: the parameter set, the tables built from it, the static
// evaluation with its caches, and the king-and-pawn-versus-king bitbase.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "board/constants.h"

struct THREAD_BLOCK;

// Every tunable number: evaluation weights (centipawns, penalties stored
// negative) and the search's selectivity settings.
struct PERSONALITY {
  int16_t pawn_value_op, pawn_value_en, knight_value_op, knight_value_en;
  int16_t bishop_value_op, bishop_value_en, rook_value_op, rook_value_en;
  int16_t queen_value_op, queen_value_en, bishop_pair, ppawn_r7;
  int16_t pawn_isolated, pawn_backward, pawn_doubled, pawn_weak, pawn_candidate;
  int16_t knight_mobility, knight_outpost, bishop_mobility, bishop_trapped;
  int16_t rook_mobility, rook_open_file, rook_half_open_file, rook_rank7, rook_trapped;
  int16_t queen_mobility, queen_rank7, pawn_shield, pawn_storm, king_safety, hung, pinned;
  int16_t PST_P_op, PST_P_en, PST_N_op, PST_N_en, PST_B_op, PST_B_en;
  int16_t PST_R_op, PST_R_en, PST_Q_op, PST_Q_en, PST_K_op, PST_K_en;
  // Search settings.
  int16_t draw_value;
  int8_t RP_depth, CNP_depth, NMP_depth, LMP_depth, LMR_depth;
  // The reduction tables' coefficients in hundredths: a reduction grows as
  // slope * sqrt(depth + move number) + offset (pv_ for PV nodes).
  int16_t LMR_pv_slope, LMR_pv_offset, LMR_slope, LMR_offset;
  int16_t RP_margin[8];
  int16_t CNP_margin[8];
  int16_t LMP_margin[8];
  int8_t LMP_count[8];
  int8_t LMR_reduction[2][MAX_PLY][32];  // [0 PV nodes, 1 others][remaining depth][move number]
};

extern PERSONALITY Personality;
extern PERSONALITY DefaultPersonality;

// Stores the defaults and fills the reduction tables.
void InitPersonality();
// Fills the reduction tables of p from its coefficients.
void FillReductions(PERSONALITY *p);
// Rebuilds every evaluation table from Personality.
void InitEval();
// Empties the evaluation and pawn caches of every thread; called whenever
// the weights change, as the cache keys do not hold them.
void ClearEvalCaches();
// Builds the king-and-pawn-versus-king bitbase.
void KPKgen();
// Prints the two reduction tables (console "lmr").
void PrintLMRTables();

int Evaluate(THREAD_BLOCK *thread, int side, int ply, int in_check);
// Starts loading the evaluation and pawn cache slots of the thread's
// position (key: its full hash key) so that Evaluate's probes find them in
// the processor's cache; changes nothing.
void PrefetchEvalCaches(const THREAD_BLOCK *thread, BITBOARD key);
int EvalKPK(const POSITION *p, int side);
