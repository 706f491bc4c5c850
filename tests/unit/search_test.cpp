// The transposition table and fixed-depth searches run synchronously on
// search thread 1's block.
#include <algorithm>
#include "eval/eval.h"
#include "tests/unit/common.h"

struct RESULT {
  int score;
  MOVE move;
  uint64_t nodes;
};

// A silent fixed-depth search of the game position as it stands (and to a
// node limit when one is given).
static RESULT SearchGame(int depth, int64_t node_limit = 0) {
  PBlock.max_depth = (int8_t)depth;
  PBlock.node_limit = node_limit;
  PBlock.multipv = 1;
  PBlock.search_request = 0;
  PBlock.noise = NOISE_SILENT;
  // A fixed-depth search, as "go depth" sets it up: 600 s a move, so that
  // the search's own look at the clock never ends it early on a busy
  // machine.
  PBlock.level_moves = 1;
  PBlock.level_time = 600;
  SetTargetTime();
  InitSearch();
  // The search looks at the clock itself: it starts now.
  start = MonotonicSeconds();
  SearchIterations();
  return {PBlock.best_score, PBlock.pv[1], ThreadData[1]->nodes};
}

static RESULT SearchTo(const char *fen, int depth) {
  Load(fen);
  return SearchGame(depth);
}

// ------------------------------------------------------------ table

class Table : public testing::Test {
 protected:
  void SetUp() override {
    ClearTTable();
    PBlock.hash_use = 1;
    PBlock.best_depth = 0;
    PBlock.hash_age = 0;
  }
  static HASH_ENTRY Probe(const POSITION *p) {
    HASH_ENTRY e = HashMiss();
    ProbeTTable(p, &e);
    return e;
  }
};

TEST_F(Table, EmptyThenStoredThenCounted) {
  POSITION *p = Load(fen_opn);
  EXPECT_EQ(HashDepth(Probe(p).data), -99);
  StoreTTable(p, 1, 5, M("e2e4"), 30, BOUND_EXACT);
  EXPECT_EQ(ttcnt, 1u);
  HASH_ENTRY e = Probe(p);
  EXPECT_EQ(HashDepth(e.data), 5);
  EXPECT_EQ(HashMove(e.data), M("e2e4"));
  EXPECT_EQ(HashScore(e.data), 30);
  EXPECT_EQ(HashBound(e.data), BOUND_EXACT);
  StoreTTable(p, 1, 6, M("d2d4"), 10, BOUND_LOWER);  // same slot again: not a new one
  EXPECT_EQ(ttcnt, 1u);
  EXPECT_EQ(HashMove(Probe(p).data), M("d2d4"));
  // Nothing without a move, below depth -1, or with the table off.
  POSITION *q = Load("4k3/8/8/8/8/8/8/4K2R w K -");
  StoreTTable(q, 1, 5, 0, 30, BOUND_EXACT);
  StoreTTable(q, 1, -2, M("h1h2"), 30, BOUND_EXACT);
  PBlock.hash_use = 0;
  StoreTTable(q, 1, 5, M("h1h2"), 30, BOUND_EXACT);
  PBlock.hash_use = 1;
  EXPECT_EQ(HashDepth(Probe(q).data), -99);
  EXPECT_EQ(ttcnt, 1u);
}

TEST_F(Table, SideToMoveHalvesNeverMix) {
  POSITION *p = Load("4k3/8/8/8/8/8/8/R3K3 w - -");
  StoreTTable(p, 1, 4, M("a1a7"), 50, BOUND_EXACT);
  p = Load("4k3/8/8/8/8/8/8/R3K3 b - -");
  EXPECT_EQ(HashDepth(Probe(p).data), -99);
}

TEST_F(Table, ReplacementKeepsDeepSlotsOfThisSearchOnly) {
  POSITION *p = Load(fen_opn);
  StoreTTable(p, 1, 10, M("e2e4"), 30, BOUND_EXACT);
  StoreTTable(p, 1, 5, M("d2d4"), 20, BOUND_EXACT);  // shallower by more than 2: kept out
  EXPECT_EQ(HashMove(Probe(p).data), M("e2e4"));
  StoreTTable(p, 1, 8, M("c2c4"), 20, BOUND_EXACT);  // within 2 plies: replaces
  EXPECT_EQ(HashMove(Probe(p).data), M("c2c4"));
  PBlock.best_depth = 20;  // far behind the current result: replaced
  StoreTTable(p, 1, 2, M("g1f3"), 20, BOUND_EXACT);
  EXPECT_EQ(HashMove(Probe(p).data), M("g1f3"));
}

TEST_F(Table, OlderAndShallowerSlotsGoFirst) {
  // Fill the bucket of the start position with four foreign slots of
  // different ages and depths; a new store replaces the oldest.
  POSITION *p = Load(fen_opn);
  uint64_t key = GetFullHash(p);
  HASH_ENTRY *bucket = hashtable + key % (entries / 2);
  auto make = [](int depth, int age) {
    HASH_ENTRY e;
    e.data = 1 | ((uint64_t)(uint8_t)depth << 40) | ((uint64_t)age << 48) | ((uint64_t)BOUND_EXACT << 32);
    e.check = 0x1234567800000000ull;  // another key
    return e;
  };
  bucket[0] = make(30, 3);
  bucket[1] = make(1, 2);
  bucket[2] = make(20, 1);  // the oldest
  bucket[3] = make(2, 3);
  PBlock.hash_age = 3;
  StoreTTable(p, 1, 4, M("e2e4"), 0, BOUND_EXACT);
  EXPECT_EQ(HashMove(bucket[2].data), M("e2e4"));
  EXPECT_EQ(HashDepth(bucket[0].data), 30);
}

TEST_F(Table, TornAndUnplayableSlotsReadAsMisses) {
  POSITION *p = Load(fen_opn);
  StoreTTable(p, 1, 5, M("e2e4"), 30, BOUND_EXACT);
  uint64_t key = GetFullHash(p);
  HASH_ENTRY *slot = hashtable + key % (entries / 2);
  // The data word of another store with the check word of this one.
  slot->data = (slot->data & ~0xFFFFull) | M("d2d4");
  EXPECT_EQ(HashDepth(Probe(p).data), -98);
  // A move whose origin holds no piece of the side to move.
  StoreTTable(p, 1, 5, M("e3e4"), 30, BOUND_EXACT);
  EXPECT_EQ(HashDepth(Probe(p).data), -97);
}

TEST_F(Table, MateScoresAreStoredRelativeToTheNode) {
  POSITION *p = Load(fen_opn);
  StoreTTable(p, 5, 3, M("e2e4"), 9990, BOUND_EXACT);
  int stored = HashScore(Probe(p).data);
  EXPECT_EQ(stored, 9995);
  EXPECT_EQ(stored - 7, 9990 + 5 - 7);  // what a node at ply 7 reads
  StoreTTable(p, 5, 3, M("e2e4"), -9990, BOUND_EXACT);
  EXPECT_EQ(HashScore(Probe(p).data), -9995);
}

TEST(TableSize, ZeroMegabytesIsNeverUsed) {
  PBlock.hash_mb = 0;
  ASSERT_EQ(InitTTable(), 0);
  EXPECT_EQ(entries, 0u);
  RESULT r = SearchTo(fen_opn, 4);
  EXPECT_EQ(PBlock.hash_use, 0);
  EXPECT_EQ(ttcnt, 0u);
  EXPECT_NE(r.move, 0);
  PBlock.hash_mb = 64;
  ASSERT_EQ(InitTTable(), 0);
  PBlock.hash_use = 1;
}

// ------------------------------------------------------------ searches

TEST(Search, MatesAreFoundWithTheirDistance) {
  struct {
    const char *fen;
    int depth, score;
    const char *move;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 3, 9998, "a1a8"},
      {"4k3/8/3K4/8/8/8/8/R7 w - -", 5, 9996, nullptr},
      {"1r6/4b2k/1q1pNrpp/p2Pp3/4P3/1P1R3Q/5PPP/5RK1 w - -", 5, 9996, "h3h6"},
      {"6k1/8/4K3/8/8/8/8/R7 w - -", 7, 9994, nullptr},
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq -", 7, 9994, "f8c5"},
      {"1k6/8/3K4/8/8/8/8/7R w - -", 7, 9994, nullptr},
      {"k7/8/8/8/3K4/8/8/6Q1 w - -", 9, 9992, nullptr},
  };
  for (auto &c : cases) {
    ClearTTable();
    RESULT r = SearchTo(c.fen, c.depth);
    EXPECT_EQ(r.score, c.score) << c.fen;
    if (c.move) { EXPECT_EQ(r.move, M(c.move)) << c.fen; }
  }
}

TEST(Search, RootWithoutMoves) {
  RESULT r = SearchTo("7k/5K2/6Q1/8/8/8/8/8 b - -", 5);  // stalemate
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.move, 0);
  EXPECT_EQ(PBlock.stop_search, 3);
  r = SearchTo("7k/6Q1/6K1/8/8/8/8/8 b - -", 5);  // checkmate
  EXPECT_EQ(r.score, -9999);
  EXPECT_EQ(r.move, 0);
}

TEST(Search, RepetitionsInTheGameHistory) {
  // The knight shuttles while the queen does; a position seen twice
  // before is a draw at once, seen once only from the fifth ply on.
  const char *start = "7k/8/8/8/4q3/8/8/KN6 w - -";
  const char *cycle[] = {"b1c3", "e4e5", "c3b1", "e5e4"};
  Load(start);
  for (const char *m : cycle) PlayGameMove(M(m));
  ClearTTable();
  RESULT once = SearchGame(4);
  EXPECT_LT(once.score, -500);
  Load(start);
  for (int k = 0; k < 2; k++)
    for (const char *m : cycle) PlayGameMove(M(m));
  ClearTTable();
  RESULT twice = SearchGame(4);
  EXPECT_EQ(twice.score, 0);
  EXPECT_EQ(twice.move, M("b1c3"));
}

TEST(Search, FiftyMoveRule) {
  ClearTTable();
  RESULT normal = SearchTo("8/8/8/4k3/8/8/8/KQ6 w - -", 4);
  EXPECT_GT(normal.score, 500);
  Load("8/8/8/4k3/8/8/8/KQ6 w - -");
  Game()->fifty = 100;
  ClearTTable();
  RESULT late = SearchGame(4);
  EXPECT_EQ(late.score, 0);
  // A mate on the hundredth move still counts.
  Load("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
  Game()->fifty = 100;
  ClearTTable();
  EXPECT_EQ(SearchGame(3).score, 9998);
}

TEST(Search, LinesEndWhereTheFiftyMoveRuleDraws) {
  // (position, half-move count at the root, the longest line allowed): no
  // move of the line may follow a position a hundred half-moves after the
  // last capture or pawn move, counted here from the board itself, but
  // the first (a game played on past the point still gets a move). Far
  // from the point, or with a pawn to move, a line runs long.
  struct CASE {
    const char *fen;
    int fifty, longest;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/KQ6 w - -", 0, MAX_PLY}, {"8/8/8/4k3/8/8/8/KQ6 w - -", 95, 5},
      {"8/8/8/4k3/8/8/8/KQ6 w - -", 99, 1},      {"8/8/8/4k3/8/8/8/KQ6 w - -", 100, 1},
      {"8/8/8/4k3/8/8/8/KQ6 w - -", 140, 1},     {"8/8/3k4/8/8/8/3P4/K2R4 w - -", 96, MAX_PLY},
  };
  for (const CASE &c : cases) {
    Load(c.fen);
    Game()->fifty = (uint8_t)c.fifty;
    ClearTTable();
    SearchGame(8);
    POSITION walk = *Game();
    int count = c.fifty, length = 0;
    for (int i = 1; i < MAX_PLY && PBlock.pv[i]; i++) {
      if (i > 1) {
        ASSERT_LT(count, 100) << c.fen << " " << c.fifty << ": a move after the fifty-move point, at " << i;
      }
      MOVE m = PBlock.pv[i];
      bool resets = PieceType(walk.board[MoveFrom(m)]) == PAWN || walk.board[MoveTo(m)];
      MakeMove(&walk, m);
      count = resets ? 0 : count + 1;
      length = i;
    }
    EXPECT_GE(length, 1) << c.fen << " " << c.fifty;
    EXPECT_LE(length, c.longest) << c.fen << " " << c.fifty;
    if (c.longest == MAX_PLY) { EXPECT_GE(length, 4) << c.fen << " " << c.fifty; }
  }
}

TEST(Search, ANodeLimitEndsTheSearchAtItsNode) {
  // The limit is checked at every node, not after each root move: the
  // count passes it by the few nodes of unwinding only, and a search
  // stopped early still has its move.
  const char *fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  for (int limit : {2000, 2010, 7777, 30000}) {
    Load(fen);
    ClearTTable();
    SearchGame(MAX_DEPTH, limit);
    uint64_t nodes = ThreadData[1]->nodes;
    EXPECT_GE(nodes, (uint64_t)limit);
    EXPECT_LE(nodes, (uint64_t)limit + 64) << "limit " << limit;
    EXPECT_NE(PBlock.pv[1], 0);
  }
  PBlock.node_limit = 0;
}

TEST(Search, DepthZeroGivesTheQuiescenceScore) {
  // The result stays with thread 1; nothing is published.
  RESULT quiet = SearchTo(fen_opn, 0);
  EXPECT_EQ(ThreadData[1]->best_score, ThreadData[1]->root_eval);
  EXPECT_EQ(quiet.move, 0);
  SearchTo("4k3/8/8/3q4/4P3/8/8/4K3 w - -", 0);
  EXPECT_GE(ThreadData[1]->best_score, ThreadData[1]->root_eval + 800);
  SearchTo("4k3/8/8/8/8/8/4r3/4K3 w - -", 0);
  EXPECT_EQ(ThreadData[1]->best_score, -10000);
}

TEST(Search, SameSearchSameNodes) {
  const char *fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  ClearTTable();
  RESULT first = SearchTo(fen, 6);
  ClearTTable();
  SearchTo("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 7);  // leaves its own tables behind
  ClearTTable();
  RESULT second = SearchTo(fen, 6);
  EXPECT_EQ(first.nodes, second.nodes);
  EXPECT_EQ(first.move, second.move);
  EXPECT_EQ(first.score, second.score);
}

// Every position of the set, with the selective parts off and on: a legal
// move and a score inside the mate bounds.
TEST(Search, LegalMovesAndBoundedScoresEverywhere) {
  auto fens = ReadDataLines("fens.txt");
  PERSONALITY saved = Personality;
  for (int selective = 0; selective < 2; selective++) {
    if (!selective) {
      Personality.NMP_depth = 99;
      Personality.RP_depth = Personality.CNP_depth = Personality.LMP_depth = 0;
      Personality.LMR_depth = 99;
    } else {
      Personality = saved;
    }
    for (size_t i = 0; i < fens.size(); i += selective ? 1 : 2) {
      POSITION *p = Load(fens[i].c_str());
      std::vector<MOVE> legal = LegalMoves(p);
      RESULT r = SearchGame(4);
      ASSERT_LE(std::abs(r.score), 10000) << fens[i];
      if (legal.empty()) {
        EXPECT_EQ(r.move, 0) << fens[i];
      } else {
        ASSERT_NE(std::find(legal.begin(), legal.end(), r.move), legal.end()) << fens[i];
      }
    }
  }
}

// The move picker's choice among the quiet moves' scores: the first of the
// highest, whatever lies past the end (the lists of deeper plies), for
// every length across the sixteen-byte blocks of the vector scan.
TEST(Picker, FirstOfTheHighestScoresWithinTheList) {
  uint8_t keys[64 + 16];
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  for (size_t count = 1; count <= 64; count++) {
    for (int round = 0; round < 50; round++) {
      // Few distinct values, so that ties are common; the bytes past the
      // end are higher than any score in the list.
      for (size_t i = 0; i < count; i++) keys[i] = (uint8_t)((next() >> 16) % (round < 25 ? 4 : 200));
      for (size_t i = count; i < sizeof keys; i++) keys[i] = 255;
      size_t expected = (size_t)(std::max_element(keys, keys + count) - keys);
      ASSERT_EQ(FirstBestKey(keys, count), expected) << "count " << count << ", round " << round;
    }
  }
  // All scores zero, and the highest only at the last place of a block.
  uint8_t zeros[48 + 16] = {};
  for (size_t i = 40; i < sizeof zeros; i++) zeros[i] = 9;
  EXPECT_EQ(FirstBestKey(zeros, 33), 0u);
  zeros[31] = 7;
  EXPECT_EQ(FirstBestKey(zeros, 33), 31u);
}
