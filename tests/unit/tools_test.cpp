// The PGN scan on small game files, and the tuner's arithmetic and
// searches with error functions whose answer is known, and the positions of
// "bench".
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include "tests/unit/common.h"
#include "tools/tools.h"

// Each test runs in a scratch directory of its own: the tools write
// "tmp.pgn", "tmp.epd" and "tune.log" where they run.
class ToolsDir : public testing::Test {
 protected:
  char old_dir[4096];
  char dir[64];
  PERSONALITY saved;
  void SetUp() override {
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    snprintf(dir, sizeof dir, "/tmp/vorn-tools-XXXXXX");
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    saved = Personality;
  }
  void TearDown() override {
    Personality = saved;
    InitEval();
    ClearEvalCaches();
    AtomicStore(PBlock.quit, 0);
    ASSERT_EQ(chdir(old_dir), 0);
    std::string command = std::string("rm -rf ") + dir;
    ASSERT_EQ(system(command.c_str()), 0);
  }
  static void Write(const char *name, const std::string &text) { std::ofstream(name, std::ios::binary) << text; }
  static std::vector<std::string> Lines(const char *name) {
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Scans text as "games.pgn"; the status and what was printed.
  static int Scan(const std::string &text, int mode, std::string *printed) {
    Write("games.pgn", text);
    testing::internal::CaptureStdout();
    int status = Scan_PGN_File("games.pgn", mode);
    *printed = testing::internal::GetCapturedStdout();
    return status;
  }
  // The "bm" and "ce" parts of the lines of "tmp.epd".
  static std::vector<std::string> MovesAndScores() {
    std::vector<std::string> found;
    for (auto &line : Lines("tmp.epd"))
      if (line.find(" bm ") != std::string::npos) found.push_back(line.substr(line.find(" bm ") + 1));
    return found;
  }
};

// ------------------------------------------------------------ comments

TEST(PgnComments, ScoreOfEachCommentForm) {
  struct {
    const char *text;
    int black;
    int score;
  } cases[] = {
      {"+0.35/14 2.1s", 0, 35},
      {"-1.20/9", 0, -120},
      {"-1.20/9", 1, -120},  // already the mover's view
      {"book", 0, 0},
      {" 1.0s, book move ", 1, 0},
      {" -0.22/4 2.7s ", 1, -22},  // the match-runner form, blank first
      {"\t+1.05/3", 0, 105},
      {"0.29/7", 0, 29},              // not 28: decimal, not binary, hundredths
      {"eval 50, depth 12", 1, -50},  // White's view, turned for Black
      {"eval 50, depth 12", 0, 50},
      {"eval -35, depth 4", 1, 35},
      {"eval , depth 4", 0, -29999},
      {"+M5/10", 0, -29999},
      {"-M3/7", 1, -29999},
      {"+400.00/20", 0, 9999},  // held, never wrapped through 16 bits
      {"-400.00/20", 1, -9999},
      {"eval 70000,", 1, -9999},
      {"1.2s", 0, -29999},
      {"depth 5/6", 0, -29999},
  };
  for (auto &c : cases) EXPECT_EQ(PGNCommentScore(c.text, c.black), c.score) << "{" << c.text << "}";
}

// Comments across lines, nested braces, "eval" on both sides and a game
// from a set-up position with Black to move.
TEST_F(ToolsDir, CommentsAreTiedToTheirMoves) {
  std::string printed;
  ASSERT_EQ(Scan("[Event \"a\"]\n[Result \"1/2-1/2\"]\n\n"
                 "1. e4 {+0.35/14\n2.1s} e5 {eval 20, depth 9} 2. Nf3 {eval 30, depth 9}\n"
                 "Nc6 {-0.20/3 {pv Bb5 a6} 1.0s} 3.Bb5 {book} *\n\n"
                 "[Event \"b\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\n\n"
                 "7... Kd7 {eval 40, depth 3} 8. Kd2 {eval 40, depth 3} *\n",
                 3, &printed),
            1);
  std::vector<std::string> expected = {"bm e4; ce 35;", "bm e5; ce -20;",  "bm Nf3; ce 30;", "bm Nc6; ce -20;",
                                       "bm Bb5; ce 0;", "bm Kd7; ce -40;", "bm Kd2; ce 40;"};
  EXPECT_EQ(MovesAndScores(), expected);
  auto lines = Lines("tmp.epd");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; ce 35;");
  EXPECT_EQ(lines[5], "4k3/8/8/8/8/8/4P3/4K3 b - - bm Kd7; ce -40;");
  EXPECT_EQ(printed, "games= 2, positions= 7\n");
}

// ------------------------------------------------------------ limits

TEST_F(ToolsDir, LongGamesKeepTheirFirst800Plies) {
  std::string game = "[Event \"long\"]\n[Result \"1/2-1/2\"]\n\n";
  const char *shuffle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  for (int i = 0; i < 900; i++) game += std::string(shuffle[i % 4]) + " {+0.10/5} ";
  game += "1/2-1/2\n";
  std::string printed;
  ASSERT_EQ(Scan(game, 1, &printed), 1);
  EXPECT_EQ(printed, "game 1 has 900 plies: the first 800 are kept\ngames= 1, positions= 0\n");
  int moves = 0;
  for (auto &line : Lines("tmp.pgn")) moves += line.find("{") != std::string::npos;
  EXPECT_EQ(moves, 800);
}

TEST_F(ToolsDir, ALongTokenEndsTheReplay) {
  std::string printed;
  ASSERT_EQ(Scan("[Event \"a\"]\n\n1. e4 {+0.10/3} e5 {+0.10/3} 2. Nf3" + std::string(37, 'x') +
                     " {+0.10/3} Nc6 {+0.10/3} *\n",
                 3, &printed),
            1);
  std::vector<std::string> expected = {"bm e4; ce 10;", "bm e5; ce 10;"};
  EXPECT_EQ(MovesAndScores(), expected);
}

// A comment never closed swallows the rest of its game, not the next.
TEST_F(ToolsDir, AnUnclosedCommentEndsWithItsGame) {
  std::string printed;
  std::string open_comment = "{+0.10/3 " + std::string(3000, 'z') + "\n e5 2. Nf3\n\n";
  ASSERT_EQ(
      Scan("[Event \"a\"]\n\n1. e4 " + open_comment + "[Event \"b\"]\n\n1. d4 {+0.10/3} d5 {-0.10/3} *\n", 3, &printed),
      1);
  std::vector<std::string> expected = {"bm e4; ce -10000;", "bm d4; ce 10;", "bm d5; ce -10;"};
  EXPECT_EQ(MovesAndScores(), expected);
  EXPECT_EQ(printed, "games= 2, positions= 3\n");
}

TEST_F(ToolsDir, FilesThatCannotBeUsedAreReported) {
  std::string printed;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Scan_PGN_File("missing.pgn", 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot open missing.pgn\n");

  // Scanning the output file itself would empty it before reading it.
  Write("tmp.pgn", "[Event \"a\"]\n\n1. e4 {+0.10/3} *\n");
  for (const char *name : {"tmp.pgn", "./tmp.pgn"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Scan_PGN_File(name, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(name) + " is the output file of this scan: choose another name for the games\n");
  }
  EXPECT_EQ(Lines("tmp.pgn").size(), 3u);

  ASSERT_EQ(mkdir("tmp.epd", 0700), 0);
  EXPECT_EQ(Scan("[Event \"a\"]\n\n1. e4 {+0.10/3} *\n", 2, &printed), 0);
  EXPECT_EQ(printed, "cannot create tmp.epd\n");
}

// ------------------------------------------------------------ mode 1

// Fourteen plies of knight moves; every move scored 0 except the pattern
// around ply i that makes move i look like a mistake: its own score s,
// the opponent's next score up by d1 and three plies on up by d3.
static std::string MarkGame(const char *result, int i, int s, int d1, int d3) {
  int score[14] = {0};
  score[i] = s;
  score[i + 1] = d1;
  score[i + 3] = d3;
  const char *shuffle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  std::string text = std::string("[Event \"m\"]\n[Result \"") + result + "\"]\n\n";
  char move[64];
  for (int k = 0; k < 14; k++) {
    snprintf(move, sizeof move, "%s {%+.2f/5} ", shuffle[k % 4], score[k] / 100.0);
    text += move;
  }
  return text + result + "\n\n";
}

TEST_F(ToolsDir, SuspiciousMovesAreMarkedAtTheThresholds) {
  struct {
    const char *result;
    int i, s, d1, d3;
    bool marked;
  } cases[] = {
      {"1/2-1/2", 6, 0, 41, 51, true},                                      // six plies from the start
      {"1/2-1/2", 5, 0, 41, 51, false},   {"1/2-1/2", 8, 0, 41, 51, true},  // six plies from the end
      {"1/2-1/2", 9, 0, 41, 51, false},   {"1/2-1/2", 6, 0, 40, 51, false},    {"1/2-1/2", 6, 0, 41, 50, false},
      {"1/2-1/2", 6, -149, 41, 51, true}, {"1/2-1/2", 6, -150, 41, 51, false}, {"1/2-1/2", 6, 149, 41, 51, true},
      {"1/2-1/2", 6, 150, 41, 51, false}, {"1/2-1/2", 6, 0, 41, 1000, false},  // a neighbour's score beyond 999
      {"1-0", 6, 0, 41, 51, false},                                            // the winner's own move
      {"1-0", 7, 0, 41, 51, true},        {"0-1", 7, 0, 41, 51, false},
  };
  for (auto &c : cases) {
    std::string printed;
    ASSERT_EQ(Scan(MarkGame(c.result, c.i, c.s, c.d1, c.d3), 1, &printed), 1);
    std::vector<int> marked;
    int ply = 0;
    for (auto &line : Lines("tmp.pgn")) {
      if (line.find("  {") == std::string::npos) continue;
      if (line.find(" ? ") != std::string::npos) marked.push_back(ply);
      ply++;
    }
    EXPECT_EQ(ply, 14);
    EXPECT_EQ(marked, c.marked ? std::vector<int>{c.i} : std::vector<int>{})
        << c.result << " ply " << c.i << " s " << c.s << " d1 " << c.d1 << " d3 " << c.d3;
  }
}

TEST_F(ToolsDir, TheGamesAreWrittenMoveByMove) {
  std::string printed;
  ASSERT_EQ(Scan(MarkGame("1/2-1/2", 6, 0, 41, 51), 1, &printed), 1);
  auto lines = Lines("tmp.pgn");
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0], "[Event \"m\"]");
  EXPECT_EQ(lines[2], "  1.  Nf3     {  0.00}");
  EXPECT_EQ(lines[3], "      Nf6     {  0.00}");
  // A Black score is written from White's point of view.
  EXPECT_EQ(lines[9], "      Ng8     { -0.41}");
  EXPECT_EQ(lines[8], "  4.  Ng1     {  0.00 ? rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -}");
  EXPECT_EQ(lines[16], "1/2-1/2");
  EXPECT_EQ(printed, "games= 1, positions= 1\n");
}

// ------------------------------------------------------------ tuner

TEST(TunerArithmetic, StepsAndChanges) {
  struct {
    int p;
    double s;
    int d;
  } steps[] = {{0, 0.51, 1}, {100, 2.51, 3}, {-100, 2.51, 3}, {-25, 1.01, 1}, {1000, 20.51, 21}};
  for (auto &c : steps) {
    double s;
    EXPECT_EQ(TuneStep(c.p, &s), c.d) << c.p;
    EXPECT_NEAR(s, c.s, 1e-9) << c.p;
  }
  // -k0 * g * (|v| + 0.51), held within +-s.
  EXPECT_DOUBLE_EQ(TuneChange(0.0, 335, 7.21), 0.0);
  EXPECT_NEAR(TuneChange(-1e-6, 99.49, 2.5), 0.4, 1e-12);
  EXPECT_NEAR(TuneChange(1e-6, -99.49, 2.5), -0.4, 1e-12);
  EXPECT_DOUBLE_EQ(TuneChange(-1.0, 335, 7.21), 7.21);
  EXPECT_DOUBLE_EQ(TuneChange(1.0, 335, 7.21), -7.21);
}

// The squared-error measure: K is recovered from results that follow the
// curve, and doubling every score halves K and leaves the error as it was,
// so that scaling the evaluation cannot win the measure.
TEST(MseTuner, KFitsTheCurveAndScaleDoesNotPay) {
  std::vector<int> score, doubled;
  std::vector<double> result;
  for (int q = -900; q <= 900; q++) {
    score.push_back(q);
    doubled.push_back(2 * q);
    result.push_back(MsePrediction(1.3, q));
  }
  int n = (int)score.size();
  double k = FitK(score.data(), result.data(), n);
  EXPECT_NEAR(k, 1.3, 1e-3);
  EXPECT_LT(MseError(score.data(), result.data(), n, k, 0), 1e-9);
  double k2 = FitK(doubled.data(), result.data(), n);
  EXPECT_NEAR(k2, 0.65, 1e-3);
  // With K held, a doubled evaluation measures worse.
  EXPECT_GT(MseError(doubled.data(), result.data(), n, k, 0), 1e-3);
  // Every tenth position is held out, and only the held-out part counts
  // for held_out 1.
  std::vector<double> off = result;
  for (int i = 0; i < n; i++)
    if (MseHeldOut(i, n)) off[i] = 1 - off[i];
  EXPECT_LT(MseError(score.data(), off.data(), n, k, 0), 1e-9);
  EXPECT_GT(MseError(score.data(), off.data(), n, k, 1), 1e-3);
  // Runs of MSE_HELD_OUT_RUN positions: the tenth run of every ten.
  int run = MSE_HELD_OUT_RUN, big = 100000;
  EXPECT_TRUE(MseHeldOut(9 * run, big) && MseHeldOut(10 * run - 1, big) && MseHeldOut(19 * run, big));
  EXPECT_FALSE(MseHeldOut(0, big) || MseHeldOut(9 * run - 1, big) || MseHeldOut(10 * run, big) || MseHeldOut(9, big));
  // A set of fewer than ten runs holds a tenth of itself out in shorter
  // runs: from the smallest set the tuner takes, none is left without.
  for (int size = MSE_HELD_OUT_EVERY; size <= 12 * run; size++) {
    int held = 0, last = -1;
    for (int i = 0; i < size; i++)
      if (MseHeldOut(i, size)) held++, last = i;
    int expected = size < 10 * run ? size / MSE_HELD_OUT_EVERY : run;
    ASSERT_EQ(held, expected) << size;
    ASSERT_EQ(last, 10 * MseHeldOutRun(size) - 1) << size;
  }
  // The prior costs nothing at the start and grows with the square of the
  // move against the weight's size.
  EXPECT_EQ(MsePrior(335, 335), 0.0);
  EXPECT_NEAR(MsePrior(335 + 355, 335), MSE_PRIOR, 1e-12);
  EXPECT_NEAR(MsePrior(0, 335), MsePrior(670, 335), 1e-12);
  EXPECT_NEAR(MsePrior(40, 0), 4 * MSE_PRIOR, 1e-12);
}

// Adam's first step is a whole step against the gradient's sign, whatever
// its size; a gradient that turns shrinks the step.
TEST(MseTuner, AdamSteps) {
  for (double g : {1e-7, 3.0}) {
    ADAM_STATE a = {};
    EXPECT_NEAR(AdamStep(&a, g, 1), -1.0, 1e-4) << g;
    ADAM_STATE b = {};
    EXPECT_NEAR(AdamStep(&b, -g, 1), 1.0, 1e-4) << g;
  }
  ADAM_STATE a = {};
  AdamStep(&a, 1e-6, 1);
  double second = AdamStep(&a, -1e-6, 2);
  EXPECT_GT(std::fabs(second), 0.0);
  EXPECT_LT(std::fabs(second), 0.5);
  ADAM_STATE zero = {};
  EXPECT_EQ(AdamStep(&zero, 0.0, 1), 0.0);
}

// Error functions over the weights, lowest at knight_value_op = 117.
static std::vector<int> seen;
static double KnightError() {
  int w = Personality.knight_value_op;
  seen.push_back(w);
  return (w - 117.0) * (w - 117.0) / 1e6;
}

TEST_F(ToolsDir, LineSearchBracketsTheBestValue) {
  Personality.knight_value_op = 110;
  seen.clear();
  testing::internal::CaptureStdout();
  int best = LineSearch("knight_value_op", &Personality.knight_value_op, 12, KnightError);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(best, 117);
  EXPECT_EQ(Personality.knight_value_op, 110);
  EXPECT_EQ(seen, (std::vector<int>{110, 116, 119, 113, 117}));
  EXPECT_EQ(printed.substr(0, printed.find('\n')), "best= 110, err= 4.90000e-05, min= 98, max= 122");
  EXPECT_NE(printed.find("knight_value_op= 116, err= 1.00000e-06\n"), std::string::npos);

  // A huge range: every trial value is the one printed, inside the
  // weight's range.
  seen.clear();
  testing::internal::CaptureStdout();
  LineSearch("knight_value_op", &Personality.knight_value_op, 10000, KnightError);
  printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("min= 0, max= 2000"), std::string::npos);
  std::istringstream in(printed);
  std::vector<int> trials = {110};
  for (std::string line; std::getline(in, line);)
    if (!line.compare(0, 16, "knight_value_op=")) trials.push_back(atoi(line.c_str() + 16));
  EXPECT_EQ(seen, trials);
  EXPECT_GT(trials.size(), 2u);
}

// An error function that only the opening knight value changes.
static double KnightOnlyError() { return std::fabs(Personality.knight_value_op - 400.0) / 1000; }

// Quits during the second pass, after the first weight's trial.
static int calls;
static double QuittingError() {
  if (++calls == 1 + 46 + 2) AtomicStore(PBlock.quit, 1);
  return KnightOnlyError();
}

static int Count(const std::vector<std::string> &lines, const std::string &prefix) {
  int n = 0;
  for (auto &l : lines) n += !l.compare(0, prefix.size(), prefix);
  return n;
}

TEST_F(ToolsDir, GradientPassMovesOnlyWeightsThatChangeTheError) {
  PERSONALITY start = Personality;
  testing::internal::CaptureStdout();
  ASSERT_EQ(GradientTune(2, KnightOnlyError), 1);
  testing::internal::GetCapturedStdout();
  // Each pass moves it by its whole step: 335 + 7.21, then + 7.35.
  EXPECT_EQ(Personality.knight_value_op, 350);
  Personality.knight_value_op = start.knight_value_op;
  for (int i = 0; i < TUNE_WEIGHTS; i++) EXPECT_EQ(*Weight(&Personality, i), *Weight(&start, i)) << Params[i].name;
  auto log = Lines("tune.log");
  EXPECT_EQ(Count(log, "err= "), 3);
  EXPECT_EQ(Count(log, "** param_"), 3 * 45);
  EXPECT_EQ(Count(log, "pass= "), 2);
  EXPECT_EQ(log[1], "** param_0, value= 80");
  EXPECT_NE(std::find(log.begin(), log.end(), "** param_2, value= 342"), log.end());
}

TEST_F(ToolsDir, AQuitDropsThePassInProgress) {
  calls = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(GradientTune(30, QuittingError), 1);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Personality.knight_value_op, 342);  // as the first pass left it
  auto log = Lines("tune.log");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(Count(log, "err= "), 2);
  EXPECT_EQ(Count(log, "** param_"), 2 * 45);
  EXPECT_EQ(log.back(), "quit: pass 1 dropped, the weights of the last whole pass stay");
  EXPECT_NE(printed.find("quit: pass 1 dropped"), std::string::npos);
}

// The caches are keyed by position only: a pass after a trial with other
// weights must measure what a pass from empty caches measures.
TEST_F(ToolsDir, EveryErrorMeasuresTheWeightsInForce) {
  snprintf(PBlock.epd_file, sizeof PBlock.epd_file, "%s/wac.epd", VORN_TEST_DATA);
  PBlock.max_depth = 0;
  PBlock.noise = NOISE_SILENT;
  double first = Analyze_EPD_File();
  Personality.knight_value_op += 100;
  Personality.pawn_value_en += 40;
  double trial = Analyze_EPD_File();
  ClearEvalCaches();
  EXPECT_EQ(Analyze_EPD_File(), trial);
  Personality = saved;
  double again = Analyze_EPD_File();
  EXPECT_NE(trial, first);
  EXPECT_EQ(again, first);
  PBlock.hash_use = 1;
  PBlock.max_depth = MAX_DEPTH;
}

// A stored result outside 0..1 is held to the nearer end and one that is
// no number counts as a draw, by both readers: the file's error stays a
// number (a "tune 0.7e351" once made it infinite).
TEST_F(ToolsDir, StoredResultsOutsideAGameScoreAreHeldToIt) {
  const char *fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - ";
  auto file = [&](const char *name, std::vector<const char *> results) {
    std::string text;
    for (const char *r : results) text += std::string(fen) + "bm Ng5; tune " + r + ";\n";
    Write(name, text);
  };
  file("held.epd", {"1", "0", "0.5", "1", "0"});
  file("wild.epd", {"0.7e351", "-5", "nan", "3", "-1e400"});
  PBlock.max_depth = 0;
  PBlock.noise = NOISE_SILENT;
  snprintf(PBlock.epd_file, sizeof PBlock.epd_file, "held.epd");
  double held = Analyze_EPD_File();
  ASSERT_EQ(LoadTuneSet(), 5);
  double held_set = TuneSetError();
  snprintf(PBlock.epd_file, sizeof PBlock.epd_file, "wild.epd");
  double wild = Analyze_EPD_File();
  ASSERT_EQ(LoadTuneSet(), 5);
  double wild_set = TuneSetError();
  EXPECT_TRUE(std::isfinite(wild));
  EXPECT_EQ(wild, held);
  EXPECT_EQ(wild_set, held_set);
  EXPECT_GT(held, 0.0);
  FreeTuneSet();
  PBlock.hash_use = 1;
  PBlock.max_depth = MAX_DEPTH;
}

// The positions of "bench": each sets up and has more than one legal move
// (a single one would let the clock end the search), none repeats, and the
// first ones are the benchmark scripts' tests/data/bench.epd, in order.
TEST(Bench, PositionsSetUpWithAChoiceOfMoves) {
  std::set<std::string> seen;
  for (const char *fen : bench_positions) {
    POSITION *p = Load(fen);
    EXPECT_GE(LegalMoves(p).size(), 2u) << fen;
    EXPECT_TRUE(seen.insert(Fen(p)).second) << fen << " appears twice";
  }
  std::vector<std::string> file = ReadDataLines("bench.epd");
  ASSERT_EQ(file.size(), 35u);
  for (size_t i = 0; i < file.size(); i++) {
    std::istringstream words(file[i]);
    std::string field, fields;
    for (int k = 0; k < 4 && words >> field; k++) fields += (k ? " " : "") + field;
    EXPECT_EQ(bench_positions[i], fields) << "position " << i + 1;
  }
}
