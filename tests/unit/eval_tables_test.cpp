// The evaluation tables built from the default weights, the reduction
// tables, and the parameter record's start-up copy.
#include <cstring>
#include <vector>
#include "eval/internal.h"
#include "tests/unit/common.h"

// Pins the numbers that evaluation and search read from tables. The first two tests call InitEval
// and compare its output with literal values, then damage the tables or change weights in the
// global Personality and rebuild. The rest read the reduction tables, the start-up parameter copy
// and the printed listing as they find them. Personality and the tables are shared across tests,
// so a test that alters a weight has to put it back and run InitEval again before it ends.
static int Sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST(EvalTables, DefaultWeightsGiveTheKnownTables) {
  InitEval();
  // The length of expected decides how many entries are compared, so a short list leaves the tail
  // of its table unchecked.
  struct Row {
    const char *name;
    const int16_t *table;
    std::vector<int> expected;
  };
  // From index 17 on the curve is a straight line of 24 a step: 181 + 14 * 24 = 517 at index 31.
  std::vector<int> danger = {0, 0, 0, 0, 0, 0, 0, 5, 14, 26, 40, 55, 73, 92, 112, 134, 157, 181};
  while (danger.size() < 32) danger.push_back(danger.back() + 24);
  std::vector<int> queen = {-9, -6, -3, 0, 3, 5, 7, 10, 12, 14};
  while (queen.size() < 32) queen.push_back(15);
  Row rows[] = {
      {"PP_ADVANCE", PP_ADVANCE, {0, 7, 7, 18, 38, 77, 120, 180}},
      {"KnightMobility", KnightMobility, {-20, -13, -6, 0, 6, 12, 17, 22, 27, 31, 35, 39, 42, 46, 49, 52}},
      {"BishopMobility", BishopMobility, {-15, -10, -5, 0, 4, 9, 12, 16, 20, 23, 26, 29, 31, 34, 36, 38}},
      {"RookMobility", RookMobility, {-12, -8, -4, 0, 4, 7, 10, 13, 16, 18, 21, 23, 25, 27, 29, 30}},
      {"QueenMobility", QueenMobility, queen},
      {"KingDanger", KingDanger, danger},
  };
  for (auto &r : rows)
    for (size_t i = 0; i < r.expected.size(); i++) EXPECT_EQ(r.table[i], r.expected[i]) << r.name << "[" << i << "]";
  EXPECT_EQ(KingDanger[31], 517);

  // The index is a square for the piece-square tables but a piece count for the Mtl tables. Those
  // need not be linear: two bishops give 706, not 2 * 335 = 670, and two rooks 1140, not 2 * 580 =
  // 1160, while eight pawns are exactly 8 * 102 = 816.
  struct Sample {
    const char *name;
    const int16_t *table;
    int index;
    int expected;
  } samples[] = {
      {"KnightOpening", KnightOpening, Sq("a1"), -35},
      {"KnightOpening", KnightOpening, Sq("d1"), -14},
      {"KnightOpening", KnightOpening, Sq("d4"), 7},
      {"KnightOpening", KnightOpening, Sq("e5"), 7},
      {"KingOpening", KingOpening, Sq("a1"), 10},
      {"KingOpening", KingOpening, Sq("b1"), 10},
      {"KingOpening", KingOpening, Sq("g1"), 10},
      {"KingOpening", KingOpening, Sq("h1"), 10},
      {"KingOpening", KingOpening, Sq("c1"), 0},
      {"KingOpening", KingOpening, Sq("f1"), 0},
      {"KingOpening", KingOpening, Sq("d1"), -10},
      {"KingOpening", KingOpening, Sq("e1"), -10},
      {"KingOpening", KingOpening, Sq("a5"), -32},
      {"KingOpening", KingOpening, Sq("h8"), -32},
      {"KingOpening", KingOpening, Sq("b6"), -32},
      {"KingOpening", KingOpening, Sq("g7"), -32},
      {"PawnOpening", PawnOpening, Sq("d5"), 16},
      {"PawnOpening", PawnOpening, Sq("e5"), 16},
      {"PawnOpening", PawnOpening, Sq("d2"), -5},
      {"PawnOpening", PawnOpening, Sq("e2"), -5},
      // -5 * 57 / 16 truncates toward zero.
      {"KnightOpening", KnightOpening, Sq("c1"), -17},
      {"MtlBishopOp", MtlBishopOp, 2, 706},
      {"MtlRookEn", MtlRookEn, 2, 1140},
      {"MtlQueenEn", MtlQueenEn, 2, 2120},
      {"MtlBishopOp", MtlBishopOp, 1, 335},
      {"MtlRookEn", MtlRookEn, 1, 580},
      {"MtlPawnEn", MtlPawnEn, 8, 816},
  };
  for (auto &s : samples) EXPECT_EQ(s.table[s.index], s.expected) << s.name << "[" << s.index << "]";
  for (int sq = 0; sq < 64; sq++) EXPECT_EQ(RookEnding[sq], 0) << sq;

  // Bit 0 is the leftmost file. 0x66 sets bits 1, 2, 5 and 6, so left is 1, right is 6 and there
  // are two runs. The empty mask has no such bit and yields 8 and 255, both outside 0 to 7.
  struct Mask {
    int mask, left, right, runs;
  } masks[] = {{0, 8, 255, 0}, {255, 0, 7, 1}, {0x55, 0, 6, 4}, {0x80, 7, 7, 1}, {1, 0, 0, 1}, {0x66, 1, 6, 2}};
  for (auto &m : masks) {
    EXPECT_EQ(leftbit[m.mask], m.left) << m.mask;
    EXPECT_EQ(rightbit[m.mask], m.right) << m.mask;
    EXPECT_EQ(islands[m.mask], m.runs) << m.mask;
  }
}

// A rebuild starts from the weights alone: scribbled tables come back, and
// a changed weight changes only its own tables.
TEST(EvalTables, RebuildIsCompleteAndFollowsTheWeights) {
  InitEval();
  int16_t knight[64], danger[32];
  memcpy(knight, KnightOpening, sizeof knight);
  memcpy(danger, KingDanger, sizeof danger);
  // Both values are ones the build would not produce, so they survive if InitEval skips or adds to
  // an entry instead of overwriting it.
  KingDanger[0] = 99;
  KnightOpening[10] = 1234;
  InitEval();
  EXPECT_EQ(memcmp(knight, KnightOpening, sizeof knight), 0);
  EXPECT_EQ(memcmp(danger, KingDanger, sizeof danger), 0);

  PERSONALITY saved = Personality;
  Personality.PST_N_op = -57;
  Personality.king_safety = 220;
  InitEval();
  EXPECT_EQ(KnightOpening[Sq("a1")], 35);
  EXPECT_EQ(KnightOpening[Sq("d1")], 14);  // -4 * -57 / 16 = 14.25
  EXPECT_EQ(KingDanger[7], 10);            // round(220 * 0.045) = 9.9
  // The cap on a step holds under the heavier weight too, though entry 7 has doubled from 5 to 10.
  for (int i = 1; i < 32; i++) EXPECT_LE(KingDanger[i] - KingDanger[i - 1], 24) << i;
  // Restoring the weights alone would leave the tables built from the altered ones, hence the
  // rebuild that follows.
  Personality = saved;
  InitEval();
  EXPECT_EQ(memcmp(knight, KnightOpening, sizeof knight), 0);
}

TEST(EvalTables, ReductionTables) {
  // Indexed by table, depth and move number; depths below 3 reduce nothing.
  const auto &lmr = Personality.LMR_reduction;
  for (int d = 0; d < 3; d++)
    for (int m = 0; m < 32; m++) {
      EXPECT_EQ(lmr[0][d][m], 0) << d << " " << m;
      EXPECT_EQ(lmr[1][d][m], 0) << d << " " << m;
    }
  for (int m = 0; m < 32; m++) {
    EXPECT_EQ(lmr[0][3][m], 0) << m;
    EXPECT_EQ(lmr[1][3][m], m == 0 ? 0 : 1) << m;
    EXPECT_EQ(lmr[0][10][m], m < 3 ? 0 : m < 21 ? 1 : 2) << m;
    EXPECT_EQ(lmr[1][10][m], m == 0 ? 0 : m == 1 ? 1 : m < 15 ? 2 : 3) << m;
  }
  // Deep enough, the rows settle: table 0 reads 0,0,1,1 then 2 from depth
  // 27 on, table 1 reads 0,1,2 then 3 from depth 22 on.
  for (int d = 22; d < 70; d++)
    for (int m = 0; m < 32; m++) {
      if (d >= 27) { EXPECT_EQ(lmr[0][d][m], m < 2 ? 0 : m < 4 ? 1 : 2) << d << " " << m; }
      EXPECT_EQ(lmr[1][d][m], m < 3 ? m : 3) << d << " " << m;
    }
  // These two pin the last depth before each table settles: one ply deeper the entries become 2
  // and 3.
  EXPECT_EQ(lmr[0][26][4], 1);
  EXPECT_EQ(lmr[1][21][3], 2);
}

TEST(EvalTables, StartUpCopyOfTheParameters) {
  // Compares the whole record, so it also fails if an earlier test in the same run left a weight
  // changed.
  EXPECT_EQ(memcmp(&DefaultPersonality, &Personality, sizeof(PERSONALITY)), 0);
  EXPECT_EQ(DefaultPersonality.pawn_value_en, 102);
  EXPECT_EQ(DefaultPersonality.PST_K_en, 70);
  EXPECT_EQ(DefaultPersonality.RP_margin[7], 625);
  EXPECT_EQ(DefaultPersonality.CNP_margin[3], 225);
  EXPECT_EQ(DefaultPersonality.LMP_margin[2], 256);
  EXPECT_EQ(DefaultPersonality.LMP_count[5], 15);
  EXPECT_EQ(DefaultPersonality.NMP_depth, 3);
  EXPECT_EQ(DefaultPersonality.LMR_depth, 3);
}

TEST(EvalTables, ReductionListing) {
  testing::internal::CaptureStdout();
  PrintLMRTables();
  std::string text = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Thirty rows for each table plus two blank lines between them. This has to stop the test on
  // failure, since the fixed indexes below would run past a shorter list.
  ASSERT_EQ(lines.size(), 62u);
  EXPECT_EQ(lines[0], " 1  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
  // Row 11 of the second table is depth 10.
  EXPECT_EQ(lines[42], "11  0 1 2 2 2 2 2 2 2 2 2 2 2 2 2 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 ");
  EXPECT_EQ(lines[30], "");
  EXPECT_EQ(lines[31], "");
  EXPECT_EQ(lines[61].substr(0, 4), "30  ");
}
