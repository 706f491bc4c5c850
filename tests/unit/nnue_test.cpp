// The network evaluation: the sums brought up to date along a path of
// moves equal the sums computed from scratch, whatever the moves; the
// loader refuses every malformed net and keeps the one in force; Evaluate
// takes the net's score when "Use NNUE" is on.
#include <cstring>
#include <random>
#include "eval/eval.h"
#include "eval/nnue.h"
#include "tests/unit/common.h"

// A net of width n with random weights; a wide range makes the 16-bit
// sums wrap, which must not change the result either.
static std::vector<uint8_t> RandomNet(int n, uint32_t seed, int range) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> weight(-range, range), out(-120, 120);
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
  };
  auto i16 = [&](int v) {
    b.push_back((uint8_t)(v & 255));
    b.push_back((uint8_t)((v >> 8) & 255));
  };
  b.insert(b.end(), {'V', 'N', 'N', '1'});
  u32((uint32_t)n), u32(0), u32(255), u32(64), u32(400);
  for (int i = 0; i < 768 * n; i++) i16(weight(rng));
  for (int i = 0; i < n; i++) i16(weight(rng));
  for (int i = 0; i < 2 * n; i++) i16(out(rng));
  u32((uint32_t)out(rng));
  return b;
}

// Every test leaves the embedded net in force and the switch off.
struct NnueTest : testing::Test {
  void TearDown() override {
    char message[NNUE_MESSAGE];
    NnueLoadEmbedded(message);
    nnue_enabled = 0;
    ClearEvalCaches();
  }
  void LoadNet(const std::vector<uint8_t> &bytes) {
    char message[NNUE_MESSAGE];
    ASSERT_EQ(NnueLoadBytes(bytes.data(), bytes.size(), "test.nnue", 0, message), 1) << message;
  }
};

enum {
  KIND_CAPTURE,
  KIND_EN_PASSANT,
  KIND_PROMOTION,
  KIND_CAPTURE_PROMOTION,
  KIND_CASTLE_SHORT,
  KIND_CASTLE_LONG,
  KIND_960_CASTLE,
  KIND_KING,
  KIND_NULL,
  KIND_COUNT
};
static const char *const kind_names[KIND_COUNT] = {"capture",           "en passant",     "promotion",
                                                   "capture-promotion", "short castling", "long castling",
                                                   "Chess960 castling", "king move",      "null move"};

// The kind of a legal move before it is made; -1 for a plain move.
static int MoveKind(const POSITION *p, MOVE m) {
  int from = MoveFrom(m), to = MoveTo(m), c = p->stm, type = PieceType(p->board[from]);
  if (type == KING && IsCastling(p, c, from, to))
    return p->chess960 ? KIND_960_CASTLE : to > from ? KIND_CASTLE_SHORT : KIND_CASTLE_LONG;
  if (type == PAWN && to == p->ep_sq) return KIND_EN_PASSANT;
  if (m & PROMO_MASK) return p->board[to] ? KIND_CAPTURE_PROMOTION : KIND_PROMOTION;
  if (p->board[to]) return KIND_CAPTURE;
  return type == KING ? KIND_KING : -1;
}

// The thread's sums at ply equal the sums from scratch, both sides, and
// the score is the one from scratch.
static void ExpectFresh(THREAD_BLOCK *t, int ply, const char *where) {
  const NNUE_NET *net = NnueNet();
  const POSITION *p = &t->position;
  int n = net->width;
  int score = NnueEvaluate(t, p->stm, ply);
  std::vector<int16_t> white(n), black(n);
  NnueRefresh(net, p, white.data(), black.data());
  const int16_t *kept = t->nnue.values + (size_t)ply * 2 * n;
  ASSERT_EQ(memcmp(kept, white.data(), 2 * n), 0) << where << " " << Fen(p);
  ASSERT_EQ(memcmp(kept + n, black.data(), 2 * n), 0) << where << " " << Fen(p);
  ASSERT_EQ(score, NnueEvaluatePosition(p)) << where << " " << Fen(p);
}

// A search-like walk: moves made and taken back at random, null moves
// among them, the special moves preferred, the sums checked at about half
// of the positions passed (so that updates run over several plies).
static void RandomWalk(const char *fen, int chess960, uint32_t seed, int steps, int kinds[KIND_COUNT]) {
  THREAD_BLOCK *t = ThreadData[0];
  POSITION *p = &t->position;
  ASSERT_EQ(SetPosition(p, fen, chess960), 1) << fen;
  std::mt19937 rng(seed);
  std::vector<bool> null_made;
  ExpectFresh(t, p->ply, "root");
  for (int step = 0; step < steps; step++) {
    std::vector<MOVE> legal = LegalMoves(p);
    bool in_check = SqAtakd(p, KingSq(p, p->stm), p->stm ^ 1);
    bool deeper = null_made.size() < 12 && !legal.empty() && rng() % 100 < 60;
    if (!deeper && null_made.empty()) deeper = !legal.empty();
    if (!deeper && null_made.empty()) break;
    if (!deeper) {
      if (null_made.back()) UnmakeNullMove(p);
      else UnmakeMove(p);
      null_made.pop_back();
    } else if (!in_check && (null_made.empty() || !null_made.back()) && rng() % 100 < 10) {
      MakeNullMove(p);
      null_made.push_back(true);
      kinds[KIND_NULL]++;
    } else {
      std::vector<MOVE> special;
      for (MOVE m : legal)
        if (MoveKind(p, m) >= 0) special.push_back(m);
      MOVE m = !special.empty() && rng() % 2 ? special[rng() % special.size()] : legal[rng() % legal.size()];
      int kind = MoveKind(p, m);
      if (kind >= 0) kinds[kind]++;
      MakeMove(p, m);
      null_made.push_back(false);
    }
    if (rng() % 2) ExpectFresh(t, p->ply, "after a step");
    if (testing::Test::HasFatalFailure()) return;
  }
  while (!null_made.empty()) {
    if (null_made.back()) UnmakeNullMove(p);
    else UnmakeMove(p);
    null_made.pop_back();
  }
  ExpectFresh(t, p->ply, "back at the root");
}

TEST_F(NnueTest, SumsAlongAPathEqualSumsFromScratch) {
  static const struct {
    const char *fen;
    int chess960;
  } starts[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 0},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", 0},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -", 0},
      {"r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq -", 0},
      // Chess960: the king lands on its rook's square (e1-g1 with the rook
      // on g1), stays where it is (c1 with the rook on b1), or both move.
      {"r3k1r1/pppppppp/8/8/8/8/PPPPPPPP/R3K1R1 w KQkq -", 1},
      {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w KQkq -", 1},
      {"rk4r1/pp3ppp/8/8/8/8/PP3PPP/RK4R1 w KQkq -", 1},
  };
  int kinds[KIND_COUNT] = {0};
  for (int width : {48, 1024}) {
    LoadNet(RandomNet(width, 7u + width, 3000));
    uint32_t seed = 1;
    for (auto &s : starts)
      for (int run = 0; run < (width == 48 ? 6 : 1); run++) {
        SCOPED_TRACE(s.fen);
        RandomWalk(s.fen, s.chess960, seed++, 400, kinds);
        if (HasFatalFailure()) return;
      }
  }
  // The walks went through every kind of move.
  for (int k = 0; k < KIND_COUNT; k++) EXPECT_GT(kinds[k], 0) << kind_names[k];
}

// Positions of the games searched deep into a path, then another branch:
// a sum left at a deeper ply by the first branch is never taken for the
// second, whose positions differ.
TEST_F(NnueTest, SiblingBranchesDoNotShareStaleSums) {
  LoadNet(RandomNet(64, 3, 500));
  THREAD_BLOCK *t = ThreadData[0];
  POSITION *p = Load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  const char *branches[][3] = {{"e2a6", "b4c3", "e1g1"}, {"e1c1", "h3g2", "f3f6"}, {"e2a6", "e8g8", "a6b7"}};
  for (auto &branch : branches) {
    for (const char *m : branch) {
      ASSERT_TRUE(IsLegalMoveOf(p, M(m))) << m;
      MakeMove(p, M(m));
    }
    ExpectFresh(t, p->ply, branch[0]);
    for (int i = 0; i < 3; i++) UnmakeMove(p);
  }
  ExpectFresh(t, p->ply, "root");
}

TEST_F(NnueTest, LoaderRefusesMalformedNetsAndKeepsTheOneInForce) {
  std::vector<uint8_t> good = RandomNet(32, 5, 200);
  LoadNet(good);
  const NNUE_NET *before = NnueNet();
  uint32_t generation = before->generation;
  Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  int score = NnueEvaluatePosition(Game());
  auto put32 = [](std::vector<uint8_t> b, int at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
    return b;
  };
  // The output bias at the largest int32 leaves no room for the products.
  std::vector<uint8_t> big_out = put32(good, (int)NnueFileBytes(32) - 4, 0x7FFFFFFF);
  struct {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *says;
  } cases[] = {
      {"empty", {}, "header"},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24), "bytes where"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), "bytes where"},
      {"one byte more",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }(),
       "bytes where"},
      {"magic",
       [&] {
         auto b = good;
         b[3] = '2';
         return b;
       }(),
       "VNN1"},
      {"width 0", put32(good, 4, 0), "width"},
      {"width 40", put32(good, 4, 40), "width"},
      {"width 2048", put32(good, 4, 2048), "width"},
      {"width of another net", put32(good, 4, 16), "bytes where"},
      {"activation 1", put32(good, 8, 1), "activation"},
      {"QA 0", put32(good, 12, 0), "QA"},
      {"QB 0", put32(good, 16, 0), "QA"},
      {"SCALE negative", put32(good, 20, (uint32_t)-400), "QA"},
      {"output sum can overflow", big_out, "overflow"},
  };
  for (auto &c : cases) {
    char message[NNUE_MESSAGE] = "";
    EXPECT_EQ(NnueLoadBytes(c.bytes.data(), c.bytes.size(), "bad.nnue", 0, message), 0) << c.what;
    EXPECT_NE(strstr(message, c.says), nullptr) << c.what << ": " << message;
    EXPECT_EQ(strchr(message, '\n'), nullptr) << c.what;
    EXPECT_EQ(NnueNet(), before) << c.what;
    EXPECT_EQ(NnueNet()->generation, generation) << c.what;
  }
  EXPECT_STREQ(NnueNet()->name, "test.nnue");
  EXPECT_EQ(NnueEvaluatePosition(Game()), score);
}

// The output by the file's formula, worked by hand for a net with one
// piece column set: the clip at 0 and QA and C's truncating division.
TEST_F(NnueTest, OutputFollowsTheIntegerFormula) {
  std::vector<uint8_t> b = RandomNet(16, 1, 0);  // all feature weights and biases 0
  auto put16 = [&](size_t at, int v) {
    b[at] = (uint8_t)(v & 255);
    b[at + 1] = (uint8_t)((v >> 8) & 255);
  };
  size_t weights = 24, bias = weights + 2 * 768 * 16, out = bias + 2 * 16, out_bias = out + 4 * 16;
  for (int i = 0; i < 32; i++) put16(out + 2 * i, 0);
  for (int i = 0; i < 16; i++) put16(bias + 2 * i, 100);
  // A white king on e1: unit 0 of White's view rises by 300 (clipped to
  // 255), unit 1 of Black's view (the king is "theirs", on e8 turned)
  // falls to -100 (clipped to 0). The black king on d8 is another input.
  put16(weights + 2 * ((size_t)NnueFeature(WHITE, WHITE, KING, 4) * 16 + 0), 300);
  put16(weights + 2 * ((size_t)NnueFeature(BLACK, WHITE, KING, 4) * 16 + 1), -200);
  put16(out + 2 * 0, 7);         // side to move's unit 0
  put16(out + 2 * (16 + 1), 5);  // other side's unit 1
  for (int i = 0; i < 4; i++) b[out_bias + i] = (uint8_t)(-1000 >> (8 * i));
  LoadNet(b);
  // White to move: its unit 0 clipped to 255, the other's unit 1 to 0.
  Load("3k4/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(NnueEvaluatePosition(Game()), (int)((int64_t)(255 * 7 + 0 * 5 - 1000) * 400 / (255 * 64)));
  // Black to move: its own view is Black's (unit 0 at 100, weight 7), the
  // other's is White's (unit 1 at 100, weight 5).
  Load("3k4/8/8/8/8/8/8/4K3 b - -");
  EXPECT_EQ(NnueEvaluatePosition(Game()), (int)((int64_t)(100 * 7 + 100 * 5 - 1000) * 400 / (255 * 64)));
}

// With the switch on Evaluate gives the net's score, except where the
// built-in evaluation knows the ending (the bitbase, dead draws); in
// check it is -10000 either way.
TEST_F(NnueTest, EvaluateTakesTheNetScoreWhenSwitchedOn) {
  LoadNet(RandomNet(32, 9, 300));
  THREAD_BLOCK *t = ThreadData[0];
  const char *fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
  Load(fen);
  int builtin = Evaluate(t, WHITE, 1, 0);
  nnue_enabled = 1;
  ClearEvalCaches();
  EXPECT_EQ(Evaluate(t, WHITE, 1, 0), NnueEvaluatePosition(Game()));
  EXPECT_EQ(t->plies[1].hung_value[0], 0);
  EXPECT_EQ(Evaluate(t, WHITE, 2, 0), NnueEvaluatePosition(Game()));  // from the cache
  Load("8/8/8/4k3/8/8/4P3/4K3 w - -");
  int kpk = EvalKPK(Game(), WHITE);
  EXPECT_EQ(Evaluate(t, WHITE, 1, 0), kpk);
  Load("8/8/4k3/8/8/3BK3/8/8 w - -");
  EXPECT_EQ(Evaluate(t, WHITE, 1, 0), t->draw_score[WHITE]);
  EXPECT_EQ(t->plies[1].draw_flag, 1);
  Load("4k3/8/8/8/8/8/8/r3K3 w - -");
  EXPECT_EQ(Evaluate(t, WHITE, 1, 1), -10000);
  nnue_enabled = 0;
  ClearEvalCaches();
  Load(fen);
  EXPECT_EQ(Evaluate(t, WHITE, 1, 0), builtin);
}
