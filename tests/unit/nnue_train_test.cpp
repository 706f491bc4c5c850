// The network trainer: records and lines read as positions, the float
// network against the integer evaluation of its net file, and training
// runs that learn, repeat themselves and resume.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "tests/unit/common.h"
#include "tools/nnue_train.h"

// Names of this process alone: other checkouts run these tests at once.
static std::string NnuePath(const char *name) {
  static const std::string tag = std::to_string(std::random_device{}());
  return testing::TempDir() + "vorn_nnue_" + tag + "_" + name;
}
static std::string FixturePath() { return std::string(VORN_TEST_DATA) + "/nnue_positions.txt"; }

static std::vector<uint8_t> FileBytesOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static UNPACKED_POSITION Parsed(const char *line) {
  PACKED_POSITION r;
  UNPACKED_POSITION p = {};
  EXPECT_EQ(ParseTrainLine(line, &r), 1) << line;
  EXPECT_EQ(UnpackPosition(&r, &p), 1) << line;
  return p;
}

TEST(NnueRecords, LinesBecomeRecordsThatDecodeToTheSamePosition) {
  UNPACKED_POSITION p = Parsed("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 | -35 | 0.0");
  EXPECT_EQ(p.count, 32);
  EXPECT_EQ(p.stm, BLACK);
  EXPECT_EQ(p.score_white, -35);
  EXPECT_EQ(p.result_white, 0);
  EXPECT_EQ(p.ply, 1);
  // Ascending squares: a1 first (a white rook), e4 among them, h8 last.
  EXPECT_EQ(p.square[0], 0);
  EXPECT_EQ(p.code[0], WHITE * 8 + ROOK);
  EXPECT_EQ(p.square[31], 63);
  EXPECT_EQ(p.code[31], BLACK * 8 + ROOK);
  bool e4 = false;
  for (int i = 0; i < p.count; i++) e4 |= p.square[i] == 28 && p.code[i] == WHITE * 8 + PAWN;
  EXPECT_TRUE(e4);

  p = Parsed("8/8/3k4/8/8/4K3/8/7Q w - - 12 60 | 1500 | 1");
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.fifty, 12);
  EXPECT_EQ(p.ply, 118);
  EXPECT_EQ(p.result_white, 2);
  EXPECT_EQ(Parsed("8/8/3k4/8/8/4K3/8/8 w - - | 0 | 0.5").result_white, 1);

  const char *refused[] = {
      "8/8/3k4/8/8/8/8/8 w - - 0 1 | 0 | 0.5",        // no white king
      "8/8/3k4/8/8/4K3/8/8/8 w - - 0 1 | 0 | 0.5",    // nine ranks
      "9/8/3k4/8/8/4K3/8/8 w - - 0 1 | 0 | 0.5",      // nine files
      "8/8/3k4/8/8/4K3/8/8 x - - 0 1 | 0 | 0.5",      // no side to move
      "8/8/3k4/8/8/4K3/8/8 w - - 0 1 | 0 | 0.7",      // no result
      "8/8/3k4/8/8/4K3/8/8 w - - 0 1 | 40000 | 0.5",  // a score beyond int16
      "8/8/3k4/8/8/4K3/8/8 w - - 0 1 | 0",            // one field short
      "8/8/3kX3/8/8/4K3/8/8 w - - 0 1 | 0 | 0.5",     // no piece letter
      "kkkkkkkk/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/KKKKKKKK w - - 0 1 | 0 | 1",
  };
  PACKED_POSITION r;
  for (const char *line : refused) EXPECT_EQ(ParseTrainLine(line, &r), 0) << line;
}

// The colours swapped and the board mirrored, with the other side to
// move: the same position for the side to move, so the same output.
static UNPACKED_POSITION Mirrored(const UNPACKED_POSITION &p) {
  UNPACKED_POSITION m = p;
  for (int i = 0; i < p.count; i++) {
    m.square[i] = p.square[i] ^ 56;
    m.code[i] = p.code[i] ^ 8;
  }
  m.stm = p.stm ^ 1;
  return m;
}

TEST(NnueNet, MirroredPositionsEvaluateAlike) {
  NNUE_FLOAT_NET net;
  ASSERT_TRUE(NnueNetAlloc(&net, 32));
  NnueNetRandom(&net, 7);
  const char *lines[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4 | 30 | 0.5",
      "8/2R2p2/4k1p1/2n1p3/4P1P1/2r2PNp/7P/5K2 b - - 4 33 | -120 | 0.5",
  };
  for (const char *line : lines) {
    UNPACKED_POSITION p = Parsed(line), m = Mirrored(p);
    EXPECT_NEAR(NnueForward(&net, &p), NnueForward(&net, &m), 1e-5) << line;
  }
  // The board record gives what its decoded record gives.
  POSITION *game = Load("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  UNPACKED_POSITION p = Parsed(lines[0]);
  EXPECT_DOUBLE_EQ(NnueForwardPosition(&net, game), NnueForward(&net, &p));
  NnueNetFree(&net);
}

// The engine's integer evaluation of the net in force, unlimited.
static int IntegerEval(const UNPACKED_POSITION &u) {
  POSITION p;
  ClearBoard(&p);
  for (int i = 0; i < u.count; i++) AddPiece(&p, PieceColour(u.code[i]), PieceType(u.code[i]), u.square[i]);
  p.stm = (uint8_t)u.stm;
  int16_t sums[2][NNUE_MAX_WIDTH];
  NnueRefresh(NnueNet(), &p, sums[WHITE], sums[BLACK]);
  return NnueOutput(NnueNet(), sums[p.stm], sums[p.stm ^ 1]);
}

static std::vector<UNPACKED_POSITION> FixturePositions() {
  std::vector<UNPACKED_POSITION> list;
  std::ifstream in(FixturePath());
  for (std::string line; std::getline(in, line);) {
    PACKED_POSITION r;
    UNPACKED_POSITION p;
    if (line[0] != '#' && ParseTrainLine(line.c_str(), &r) && UnpackPosition(&r, &p)) list.push_back(p);
  }
  return list;
}

TEST(NnueNet, TheEnginesEvaluationOfTheFileMatchesTheFloatNetwork) {
  std::vector<UNPACKED_POSITION> positions = FixturePositions();
  ASSERT_EQ(positions.size(), 3000u);
  // A net with weights of the trained size, the output bias off zero.
  NNUE_FLOAT_NET net;
  ASSERT_TRUE(NnueNetAlloc(&net, 64));
  NnueNetRandom(&net, 11);
  net.b[0] = 0.137f;
  char message[1200];
  std::string path = NnuePath("float.nnue");
  ASSERT_TRUE(NnueWriteNet(&net, path.c_str(), message, sizeof message)) << message;
  // The net read back (and put in force) holds the quantised values: the
  // float pass on it differs from the integer one by the final truncation
  // alone (< 1 cp).
  NNUE_FLOAT_NET back;
  ASSERT_TRUE(NnueReadNet(&back, path.c_str(), message, sizeof message)) << message;
  ASSERT_EQ(NnueNet()->width, 64);
  double worst_back = 0, worst = 0, total = 0;
  for (const UNPACKED_POSITION &p : positions) {
    int integer = IntegerEval(p);
    worst_back = std::fmax(worst_back, std::fabs(NnueForward(&back, &p) * 400 - integer));
    double d = std::fabs(NnueForward(&net, &p) * 400 - integer);
    worst = std::fmax(worst, d), total += d;
    // Against the unrounded weights, the rounding's bound: each unit's sum
    // is off by at most half a step (1/255) per piece and for its bias,
    // each output weight by half of 1/64, the output bias by half of
    // 1/(255*64); plus the final truncation.
    double unit = (p.count + 1) * 0.5 / 255, out = 0.5 / 64, bound = 0.5 / (255 * 64);
    for (int side = 0; side < 2; side++) {
      UNPACKED_POSITION one = p;
      float acc[64];
      int perspective = side == 0 ? p.stm : p.stm ^ 1;
      for (int i = 0; i < 64; i++) {
        acc[i] = net.bf[i];
        for (int j = 0; j < one.count; j++)
          acc[i] += net.w[NnueCodeFeature(perspective, one.code[j], one.square[j]) * 64 + i];
        double v = std::fmin(std::fmax(acc[i], 0.0f), 1.0f);
        bound += std::fabs(net.o[side * 64 + i]) * unit + v * out + unit * out;
      }
    }
    EXPECT_LE(d, bound * 400 + 1) << "position " << &p - &positions[0];
  }
  EXPECT_LT(worst_back, 1.001);
  printf("integer against float: worst %.3f cp, mean %.3f cp; against the read-back net: worst %.3f cp\n", worst,
         total / positions.size(), worst_back);
  NnueNetFree(&net);
  NnueNetFree(&back);
  remove(path.c_str());
  NnueLoadEmbedded(message);
}

// ---------------------------------------------------------------- runs
static const char *fixture_files[1];

static NNUE_TRAIN_ARGS SmallRun(const std::string &out, int threads) {
  static std::string fixture;
  fixture = FixturePath();
  fixture_files[0] = fixture.c_str();
  NNUE_TRAIN_ARGS a;
  NnueTrainDefaults(&a);
  a.out = out.c_str();
  a.data = fixture_files;
  a.data_count = 1;
  a.hidden = 32, a.passes = 12, a.drop = 9, a.batch = 128, a.threads = threads;
  a.holdout = 0.1, a.lr = 0.005;
  a.pass_nets = 0, a.quiet = 1;
  return a;
}

static void Remove(const std::string &out) {
  remove(out.c_str());
  remove((out + ".ckpt").c_str());
}

static NNUE_TRAIN_REPORT report;

TEST(NnueTrain, LowersTheHeldOutLoss) {
  std::string out = NnuePath("learn.nnue");
  Remove(out);
  NNUE_TRAIN_ARGS a = SmallRun(out, 2);
  ASSERT_TRUE(NnueTrain(&a, &report));
  EXPECT_EQ(report.passes_done, 12);
  EXPECT_EQ(report.training + report.held_out, 3000);
  EXPECT_GT(report.held_out, 0);
  // 2,700 positions: the held-out loss falls by about 40% (0.057 to 0.034)
  // while the net learns the training positions by heart.
  EXPECT_LT(report.held_loss[12], report.held_loss_start * 0.7);
  EXPECT_LT(report.train_loss[12], report.train_loss[1]);
  EXPECT_EQ(FileBytesOf(out).size(), 24 + 2 * 768 * 32 + 2 * 32 + 4 * 32 + 4u);
  Remove(out);
}

TEST(NnueTrain, SameSeedSameNetOnAnyThreadsAndAStoppedRunResumesToIt) {
  std::string one = NnuePath("one.nnue"), two = NnuePath("two.nnue"), other = NnuePath("other.nnue");
  Remove(one), Remove(two), Remove(other);
  NNUE_TRAIN_ARGS a = SmallRun(one, 3);
  ASSERT_TRUE(NnueTrain(&a, &report));
  std::vector<uint8_t> unstopped = FileBytesOf(one);

  // Stopped and resumed, on another number of threads.
  NNUE_TRAIN_ARGS b = SmallRun(two, 1);
  b.stop_after = 5;
  ASSERT_TRUE(NnueTrain(&b, &report));
  EXPECT_EQ(report.passes_done, 5);
  EXPECT_TRUE(FileBytesOf(two).empty());  // no final net yet
  b.stop_after = 0;
  b.threads = 4;
  ASSERT_TRUE(NnueTrain(&b, &report));
  EXPECT_EQ(report.first_pass, 6);
  EXPECT_EQ(FileBytesOf(two), unstopped);

  // Another seed gives another net: the comparisons above can fail.
  NNUE_TRAIN_ARGS c = SmallRun(other, 3);
  c.seed = 2;
  ASSERT_TRUE(NnueTrain(&c, &report));
  EXPECT_NE(FileBytesOf(other), unstopped);

  // A checkpoint of another run is refused and left as it was.
  std::vector<uint8_t> checkpoint = FileBytesOf(two + ".ckpt");
  b.hidden = 48;
  EXPECT_FALSE(NnueTrain(&b, &report));
  EXPECT_EQ(FileBytesOf(two + ".ckpt"), checkpoint);
  Remove(one), Remove(two), Remove(other);
}

TEST(NnueTrain, PackedFilesReadAsTheirLines) {
  size_t text_count = 0, packed_count = 0;
  char message[1200];
  std::string fixture = FixturePath(), packed = NnuePath("fixture.vpk");
  const char *text_files[] = {fixture.c_str()}, *packed_files[] = {packed.c_str()};
  nnue_quiet = 1;
  ASSERT_TRUE(NnueWorkersStart(3));
  PACKED_POSITION *text = NnueLoadPositions(text_files, 1, &text_count, message, sizeof message);
  ASSERT_TRUE(text) << message;
  ASSERT_EQ(text_count, 3000u);
  // The records, a malformed one among them, and half a record at the end.
  FILE *f = fopen(packed.c_str(), "wb");
  fwrite(text, sizeof *text, 1000, f);
  PACKED_POSITION bad = text[0];
  bad.bytes[26] = 7;
  fwrite(&bad, sizeof bad, 1, f);
  fwrite(text + 1000, sizeof *text, 2000, f);
  fwrite(text, 1, 16, f);
  fclose(f);
  PACKED_POSITION *read = NnueLoadPositions(packed_files, 1, &packed_count, message, sizeof message);
  ASSERT_TRUE(read) << message;
  ASSERT_EQ(packed_count, 3000u);
  EXPECT_EQ(memcmp(read, text, 3000 * sizeof *text), 0);
  free(read);
  free(text);
  const char *missing[] = {"no-such-file.vpk"};
  EXPECT_FALSE(NnueLoadPositions(missing, 1, &packed_count, message, sizeof message));
  NnueWorkersStop();
  remove(packed.c_str());
}

TEST(NnueTrain, Arguments) {
  NNUE_TRAIN_ARGS a;
  char message[1200];
  const char *good[] = {"out.nnue", "a.txt", "hidden", "64", "b.vpk", "passes", "8", "lambda", "0.5", "seed", "9"};
  ASSERT_TRUE(NnueTrainArgs(11, (char **)good, &a, message, sizeof message)) << message;
  EXPECT_EQ(a.data_count, 2);
  EXPECT_STREQ(a.data[1], "b.vpk");
  EXPECT_EQ(a.hidden, 64);
  EXPECT_EQ(a.drop, 6);  // the last quarter at a tenth of the rate
  EXPECT_EQ(a.lambda, 0.5);
  EXPECT_EQ(a.seed, 9u);
  struct CASE {
    std::vector<const char *> words;
  } bad[] = {
      {{"out.nnue"}},
      {{"out.nnue", "hidden", "64"}},
      {{"out.nnue", "a.txt", "hidden", "40"}},
      {{"out.nnue", "a.txt", "hidden", "2048"}},
      {{"out.nnue", "a.txt", "lambda", "1.5"}},
      {{"out.nnue", "a.txt", "passes", "ten"}},
      {{"out.nnue", "a.txt", "passes"}},
  };
  for (const CASE &c : bad)
    EXPECT_FALSE(NnueTrainArgs((int)c.words.size(), (char **)c.words.data(), &a, message, sizeof message))
        << c.words.back();
}
