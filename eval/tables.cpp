// The evaluation's lookup tables, rebuilt from the weights in Personality.
#include <cmath>
#include "eval/internal.h"

// Fills the evaluation's global arrays from the weights in Personality: scores by piece count, by
// square, by mobility count, by advance and by attack weight, and three lookups over an eight-bit
// file mask that use no weight. InitEval runs one static helper for each group and works out
// PP_ADVANCE itself. The arrays hold finished products of the weights, so a change to a weight
// reaches them only when InitEval runs again.
int16_t MtlPawnOp[MTL_ENTRIES], MtlPawnEn[MTL_ENTRIES];
int16_t MtlKnightOp[MTL_ENTRIES], MtlKnightEn[MTL_ENTRIES];
int16_t MtlBishopOp[MTL_ENTRIES], MtlBishopEn[MTL_ENTRIES];
int16_t MtlRookOp[MTL_ENTRIES], MtlRookEn[MTL_ENTRIES];
int16_t MtlQueenOp[MTL_ENTRIES], MtlQueenEn[MTL_ENTRIES];
int16_t PawnOpening[64], PawnEnding[64];
int16_t KnightOpening[64], KnightEnding[64];
int16_t BishopOpening[64], BishopEnding[64];
int16_t RookOpening[64], RookEnding[64];
int16_t QueenOpening[64], QueenEnding[64];
int16_t KingOpening[64], KingEnding[64];
int16_t KnightMobility[16], BishopMobility[16], RookMobility[16], QueenMobility[32];
int16_t PP_ADVANCE[8];
int16_t KingDanger[32];
uint8_t leftbit[256], rightbit[256], islands[256];

// Seeds of the piece-square tables. center: by file or by rank, the middle
// is worth most. pawn_rank, king_rank: by rank 1..8. king_file: by file.
static const int center[8] = {-5, -2, 0, 1, 1, 0, -2, -5};
static const int pawn_rank[8] = {0, 0, 1, 4, 5, 6, 6, 0};
static const int king_rank[8] = {0, -1, -2, -3, -4, -4, -4, -4};
static const int king_file[8] = {1, 1, 0, -1, -1, 0, 1, 1};
// By square, rank 1 first: centre pawns advanced, rook pawns and the
// unmoved d- and e-pawns worth least.
static const int pawn_seed[64] = {0,  0, 0, 0,  0,  0, 0, 0,   //
                                  -1, 0, 0, -1, -1, 0, 0, -1,  //
                                  -1, 0, 0, 1,  1,  0, 0, -1,  //
                                  -1, 0, 1, 2,  2,  1, 0, -1,  //
                                  -1, 1, 2, 3,  3,  2, 1, -1,  //
                                  -1, 1, 2, 2,  2,  2, 1, -1,  //
                                  -1, 1, 2, 2,  2,  2, 1, -1,  //
                                  0,  0, 0, 0,  0,  0, 0, 0};

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast
// would drop the fraction.
static int16_t Round(double x) { return (int16_t)std::round(x); }

static void InitMaterial(const PERSONALITY &w) {
  for (int n = 0; n < MTL_ENTRIES; n++) {
    // The pair bonus is added once from two bishops on, not per bishop: three bishops score three
    // values plus one bonus.
    int pair = n >= 2 ? w.bishop_pair : 0;
    MtlPawnOp[n] = (int16_t)(n * w.pawn_value_op);
    MtlPawnEn[n] = (int16_t)(n * w.pawn_value_en);
    MtlKnightOp[n] = (int16_t)(n * w.knight_value_op);
    MtlKnightEn[n] = (int16_t)(n * w.knight_value_en);
    MtlBishopOp[n] = (int16_t)(n * w.bishop_value_op + pair);
    MtlBishopEn[n] = (int16_t)(n * w.bishop_value_en + pair);
    MtlRookOp[n] = (int16_t)(n * w.rook_value_op);
    // The deduction is a flat 20 from the second rook on, and in the ending table only; queens
    // below lose 40 in the same way.
    MtlRookEn[n] = (int16_t)(n * w.rook_value_en - (n >= 2 ? 20 : 0));
    MtlQueenOp[n] = (int16_t)(n * w.queen_value_op);
    MtlQueenEn[n] = (int16_t)(n * w.queen_value_en - (n >= 2 ? 40 : 0));
  }
}

// Scales are in sixteenths; the division truncates toward zero.
static void InitPieceSquare(const PERSONALITY &w) {
  for (int s = 0; s < 64; s++) {
    // c runs from -10 in a corner (-5 for the rank and -5 for the file) to 2 on the four centre
    // squares.
    int f = File(s), r = Rank(s), c = center[r] + center[f];
    PawnOpening[s] = (int16_t)(pawn_seed[s] * w.PST_P_op / 16);
    PawnEnding[s] = (int16_t)(pawn_rank[r] * w.PST_P_en / 16);
    KnightOpening[s] = (int16_t)(c * w.PST_N_op / 16);
    KnightEnding[s] = (int16_t)(c * w.PST_N_en / 16);
    BishopOpening[s] = (int16_t)(c * w.PST_B_op / 16);
    BishopEnding[s] = (int16_t)(c * w.PST_B_en / 16);
    QueenOpening[s] = (int16_t)(c * w.PST_Q_op / 16);
    QueenEnding[s] = (int16_t)(c * w.PST_Q_en / 16);
    KingEnding[s] = (int16_t)(c * w.PST_K_en / 16);
    // Rooks are scored by file alone, so all eight squares of a file get the same value.
    RookOpening[s] = (int16_t)(center[f] * w.PST_R_op / 16);
    RookEnding[s] = (int16_t)(center[f] * w.PST_R_en / 16);
    // File and rank seeds add up: g1 gives 1 + 0 = 1, while e4 gives -1 - 3 = -4.
    KingOpening[s] = (int16_t)((king_file[f] + king_rank[r]) * w.PST_K_op / 16);
  }
}

// Mobility is negative below three squares and grows ever more slowly.
static void InitMobility(const PERSONALITY &w) {
  for (int i = 0; i < 16; i++) {
    // The factor is -0.3 at 0 squares, 0 at 3 and about 0.52 at 10, so a weight of 100 gives -30,
    // 0 and 52.
    double factor = std::pow(0.97, i) * 0.1 * (i - 3);
    KnightMobility[i] = Round(factor * w.knight_mobility);
    BishopMobility[i] = Round(factor * w.bishop_mobility);
    RookMobility[i] = Round(factor * w.rook_mobility);
    QueenMobility[i] = Round(factor * w.queen_mobility);
  }
  // Queens gain nothing beyond ten squares. This must follow the loop above, which sets entry 10
  // and also writes 11 to 15, replaced here.
  for (int i = 11; i < 32; i++) QueenMobility[i] = QueenMobility[10];
}

// Attack weight turns into danger from 7 on, rising by at most 24 a step.
static void InitKingDanger(const PERSONALITY &w) {
  KingDanger[0] = 0;
  for (int i = 1; i < 32; i++) {
    int v = i <= 6 ? 0 : Round(std::pow(i - 6, 1.5) * w.king_safety * 0.045);
    // The cap builds on the previous entry as stored, so the entries must be filled in ascending
    // order. With king_safety 200, steps 7 to 9 give 9, 25 and 47; step 10 works out at 72 but is
    // held to 47 + 24 = 71.
    int cap = KingDanger[i - 1] + 24;
    KingDanger[i] = (int16_t)std::min(v, cap);
  }
}

static void InitFileMasks() {
  for (int m = 0; m < 256; m++) {
    // An empty mask keeps these starting values: leftbit 8, rightbit 255 and no islands. Mask 0x16
    // (files 1, 2 and 4) gives 1, 4 and 2.
    int low = 8, high = 255, runs = 0;
    for (int f = 0; f < 8; f++)
      if (m & (1 << f)) {
        if (low == 8) low = f;
        high = f;
        // A run is counted at its lowest file, the one whose lower neighbour is clear. File 0 is
        // tested first because it has no neighbour and the shift count would be negative.
        if (f == 0 || !(m & (1 << (f - 1)))) runs++;
      }
    leftbit[m] = (uint8_t)low;
    rightbit[m] = (uint8_t)high;
    islands[m] = (uint8_t)runs;
  }
}

void InitEval() {
  const PERSONALITY &w = Personality;
  InitMaterial(w);
  InitPieceSquare(w);
  // Each entry is a share of this one weight, which entry 6 holds whole: a weight of 100 gives 0,
  // 6, 6, 15, 32, 64, 100, 150.
  int p = w.ppawn_r7;
  PP_ADVANCE[0] = 0;
  PP_ADVANCE[1] = Round(0.06 * p);
  PP_ADVANCE[2] = Round(0.06 * p);
  PP_ADVANCE[3] = Round(0.15 * p);
  PP_ADVANCE[4] = Round(0.32 * p);
  PP_ADVANCE[5] = Round(0.64 * p);
  PP_ADVANCE[6] = (int16_t)p;
  PP_ADVANCE[7] = Round(1.5 * p);
  InitMobility(w);
  InitKingDanger(w);
  InitFileMasks();
}
