// Time management: the target time computed when a search starts, and the
// decision to stop a running search (the main thread's, and the search
// thread's own). Both read and write
// only the control record, the game position and the search threads'
// published fields, so each case sets those up; the control record is put
// back after every test (main.cpp), the rest by the fixture.
#include <cmath>
#include "tests/unit/common.h"

namespace {

class Clock : public testing::Test {
 protected:
  void SetUp() override {
    Load(fen_opn);
    PBlock.comm_overhead = 0.025;
    PBlock.moves_to_go = 0;
    PBlock.increment = 0;
  }
  void TearDown() override {
    THREAD_BLOCK *t1 = ThreadData[1];
    t1->pv[1] = 0;
    t1->best_score = 0;
    t1->best_depth = 0;
    Load(fen_opn);
  }
  // Plays knight moves back and forth until the game has the given ply.
  static void PlayToPly(int ply) {
    static const char *shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    POSITION *p = Game();
    for (int i = 0; i < ply; i++) {
      MakeMove(p, M(shuffle[i % 4]));
      p->ply = 1;
    }
    ASSERT_EQ(p->undo_count, ply);
  }
};

// ------------------------------------------------------------ target time

struct TARGET_CASE {
  const char *name;
  int protocol, level_moves, moves_to_go, ply, ponder;
  double white, black, increment, level_time;
  double target;        // expected target time
  int moves_to_go_out;  // expected moves_to_go afterwards, -1: not looked at
};

TEST_F(Clock, TargetTimeTable) {
  const int C = PROTOCOL_CONSOLE, U = PROTOCOL_UCI;
  const TARGET_CASE cases[] = {
      // Sudden death, game ply 0: 36 more moves and this one; pondering
      // stretches the share by a tenth.
      {"sudden death at ply 0", U, 0, 0, 0, 1, 60, 60, 0, 0, 60.0 / 37 * 1.1, 36},
      {"sudden death at ply 40", U, 0, 0, 40, 1, 60, 60, 0, 0, 60.0 / 25 * 1.1, 24},
      {"sudden death at ply 23", U, 0, 0, 23, 1, 60, 60, 0, 0, 60.0 / 26 * 1.1, 25},
      {"sudden death without pondering", U, 0, 0, 0, 0, 60, 60, 0, 0, 60.0 / 37 * 0.9, 36},
      // Black to move: black's clock counts.
      {"black's clock", U, 0, 0, 1, 1, 60, 30, 0, 0, 30.0 / 37 * 1.1, 36},
      // Increment 2 s with 10 s left: 2 x 10 / 14 is added.
      {"increment added", U, 0, 0, 0, 1, 10, 10, 2, 0, 10.0 / 37 * 1.1 + 20.0 / 14, -1},
      // ... then capped at 0.65 x 10 - 4 x 0.025 = 6.4 (one move to go: no stretch).
      {"increment capped", U, 40, 0, 0, 1, 10, 10, 2, 0, 6.4, -1},
      {"one move to go", U, 40, 1, 0, 1, 10, 10, 2, 0, 10.0 / 2 * 0.9 + 20.0 / 14, -1},
      // Moves per control in UCI: the interface's count, and "more" only
      // while more than two moves remain.
      {"UCI moves to go 10", U, 40, 10, 0, 1, 100, 100, 0, 0, 100.0 / 11 * 1.1, 10},
      {"UCI moves to go 2", U, 40, 2, 0, 1, 100, 100, 0, 0, 100.0 / 3 * 0.9, 2},
      // Console: the count comes from the game ply, 40 moves per control.
      {"console ply 10", C, 40, 0, 10, 1, 100, 100, 0, 0, 100.0 / 36 * 1.1, 35},
      {"console ply 79", C, 40, 0, 79, 1, 100, 100, 0, 0, 100.0 / 2 * 0.9, 1},
      {"console ply 80", C, 40, 0, 80, 1, 100, 100, 0, 0, 100.0 / 41 * 1.1, 40},
      // Almost no time: no increment below four overheads, and never under 2 ms.
      {"clock nearly gone", U, 0, 0, 0, 1, 0.05, 0.05, 1, 0, 0.002, -1},
      // A fixed time per move: the target, whatever the clocks say.
      {"fixed 0.5 s", U, 1, 0, 0, 1, 60, 60, 0, 0.5, 0.5, -1},
  };
  for (const TARGET_CASE &c : cases) {
    SCOPED_TRACE(c.name);
    Load(fen_opn);
    PlayToPly(c.ply);
    PBlock.protocol = (int16_t)c.protocol;
    PBlock.level_moves = (uint8_t)c.level_moves;
    PBlock.moves_to_go = (int16_t)c.moves_to_go;
    PBlock.ponder = (int16_t)c.ponder;
    PBlock.clock[WHITE] = c.white;
    PBlock.clock[BLACK] = c.black;
    PBlock.increment = c.increment;
    PBlock.level_time = c.level_time;
    PBlock.target_time = -1;
    SetTargetTime();
    EXPECT_NEAR(PBlock.target_time, c.target, 1e-9);
    if (c.moves_to_go_out >= 0) { EXPECT_EQ(PBlock.moves_to_go, c.moves_to_go_out); }
  }
}

TEST_F(Clock, FixedTimeSetsTheMoversClockOnly) {
  Load("4k3/8/8/8/8/8/8/4K2R b K -");
  PBlock.level_moves = 1;
  PBlock.level_time = 0.5;
  PBlock.clock[WHITE] = 60;
  PBlock.clock[BLACK] = 60;
  SetTargetTime();
  EXPECT_EQ(PBlock.target_time, 0.5);
  EXPECT_EQ(PBlock.clock[BLACK], 0.5);
  EXPECT_EQ(PBlock.clock[WHITE], 60);
}

// ------------------------------------------------------------ stopping

// The state of a running search as the clock check sees it. The published
// best move is e2e4; a thread's move is either that one or d2d4.
struct POLL_CASE {
  const char *name;
  int level_moves;  // 0: 60 s sudden death, target 60 / 37 x 1.1; 1: fixed 5 s
  int mode;         // search_mode
  double elapsed;
  int best_depth, best_score;
  int t1_other;    // thread 1 is on another move than the published one
  int t1_score;    // thread 1's best_score
  int t2_score;    // a second thread on another move; 0 for none
  int last_score;  // depth_score[last_depth]
  int change_depth;
  int easy;
  int stop;  // expected stop_search afterwards
};

class Poll : public Clock {
 protected:
  THREAD_BLOCK *own_second = nullptr;
  void SetUp() override {
    Clock::SetUp();
    // A second block for the cases with a helper thread's result; it is
    // only read, never searched with.
    if (!ThreadData[2]) ThreadData[2] = own_second = AllocThreadBlock(2);
    ASSERT_NE(ThreadData[2], nullptr);
  }
  void TearDown() override {
    ThreadData[2]->pv[1] = 0;
    ThreadData[2]->best_score = 0;
    if (own_second) {
      ThreadData[2] = nullptr;
      FreeThreadBlock(own_second);
    }
    Clock::TearDown();
  }
};

TEST_F(Poll, WhenTheSearchIsStopped) {
  // With 60 s on the clock the target is 1.7838 s and the limit without
  // extra time 1.7588 s (the overhead comes off); an extension of u% adds
  // u% of the clock left at that moment.
  const POLL_CASE cases[] = {
      {"before the target", 0, SEARCH_THINK, 1.0, 5, 30, 0, 30, 0, 30, 0, 0, 0},
      {"target used up, game search", 0, SEARCH_THINK, 2.0, 5, 30, 0, 30, 0, 30, 0, 0, 1},
      {"target used up, analysis", 0, SEARCH_ANALYSE, 2.0, 5, 30, 0, 30, 0, 30, 0, 0, 2},
      {"within the overhead", 0, SEARCH_THINK, 1.77, 5, 30, 0, 30, 0, 30, 0, 0, 1},
      {"only depth 1 so far", 0, SEARCH_THINK, 2.0, 1, 30, 0, 30, 0, 30, 0, 0, 0},
      {"pondering", 0, SEARCH_PONDER, 50.0, 5, 30, 0, 30, 0, 30, 0, 0, 0},
      // The best move fails low in thread 1: 15% (limit 10.46 s at 2 s, 9.18 s at 10.5 s).
      {"fail low, extended", 0, SEARCH_THINK, 2.0, 5, 30, 0, 9, 0, 30, 0, 0, 0},
      {"fail low, extension used up", 0, SEARCH_THINK, 10.5, 5, 30, 0, 9, 0, 30, 0, 0, 1},
      {"fail low by 20 only", 0, SEARCH_THINK, 2.0, 5, 30, 0, 10, 0, 30, 0, 0, 1},
      // A helper's other move beats the published score by more than 20:
      // 10% (limit 7.11 s at 6.5 s, 6.99 s at 7.7 s).
      {"helper's move far better", 0, SEARCH_THINK, 6.5, 5, 30, 0, 30, 51, 30, 0, 0, 0},
      {"helper's move far better, used up", 0, SEARCH_THINK, 7.7, 5, 30, 0, 30, 51, 30, 0, 0, 1},
      // Thread 1 itself on another move, better by 20 at most: 4%
      // (limit 4.01 s at 3.8 s, 3.99 s at 4.2 s).
      {"other move a little better", 0, SEARCH_THINK, 3.8, 5, 30, 1, 50, 0, 30, 0, 0, 0},
      {"other move a little better, used up", 0, SEARCH_THINK, 4.2, 5, 30, 1, 50, 0, 30, 0, 0, 1},
      {"other move not better", 0, SEARCH_THINK, 3.8, 5, 30, 1, 30, 0, 30, 0, 0, 1},
      // The score fell against the last finished iteration (P = 100, m = 26):
      // below P - 52, 14% (limit 8.97 s at 8.5 s); below P - 26, 5% (4.54 s at 4.3 s).
      {"score fell far", 0, SEARCH_THINK, 8.5, 5, 47, 0, 47, 0, 100, 0, 0, 0},
      {"score fell far, used up", 0, SEARCH_THINK, 10.0, 5, 47, 0, 47, 0, 100, 0, 0, 1},
      {"score fell", 0, SEARCH_THINK, 4.3, 5, 73, 0, 73, 0, 100, 0, 0, 0},
      {"score fell, used up", 0, SEARCH_THINK, 4.8, 5, 73, 0, 73, 0, 100, 0, 0, 1},
      {"score fell by m only", 0, SEARCH_THINK, 2.0, 5, 74, 0, 74, 0, 100, 0, 0, 1},
      // The move changed at the last finished depth: 1% (limit 2.34 s at 2.2 s).
      {"move just changed", 0, SEARCH_THINK, 2.2, 5, 100, 0, 100, 0, 100, 5, 0, 0},
      {"move just changed, used up", 0, SEARCH_THINK, 2.5, 5, 100, 0, 100, 0, 100, 5, 0, 1},
      // Obvious moves end early: one legal move at once, a clear best
      // move at half the target (0.89 s).
      {"one legal move", 0, SEARCH_THINK, 0.03, 7, 30, 0, 30, 0, 30, 0, 1, 1},
      {"clear best move, early", 0, SEARCH_THINK, 0.8, 12, 500, 0, 500, 0, 500, 0, 2, 0},
      {"clear best move, half the target", 0, SEARCH_THINK, 0.9, 12, 500, 0, 500, 0, 500, 0, 2, 1},
      // A fixed 5 s with an overhead of 0.2 s: no overhead comes off and
      // the low-clock rule (under five overheads left) does not apply; any
      // extension is a share of what is left of the 5 s, so the search
      // never runs past it.
      {"fixed time, inside the overhead", 1, SEARCH_THINK, 4.9, 5, 30, 0, 30, 0, 30, 0, 0, 0},
      {"fixed time, used up", 1, SEARCH_THINK, 5.0, 5, 30, 0, 30, 0, 30, 0, 0, 1},
      {"fixed time, failing low", 1, SEARCH_THINK, 5.05, 5, 30, 0, 9, 0, 30, 0, 0, 1},
  };
  MOVE best = M("e2e4"), other = M("d2d4");
  for (const POLL_CASE &c : cases) {
    SCOPED_TRACE(c.name);
    Load(fen_opn);
    PBlock.protocol = PROTOCOL_UCI;
    PBlock.ponder = 1;
    PBlock.level_moves = (uint8_t)c.level_moves;
    PBlock.level_time = 5;
    PBlock.comm_overhead = c.level_moves == 1 ? 0.2 : 0.025;
    PBlock.clock[WHITE] = PBlock.clock[BLACK] = 60;
    PBlock.num_threads = c.t2_score ? 2 : 1;
    PBlock.search_request = (uint8_t)c.mode;
    InitSearch();
    ASSERT_EQ((int)PBlock.stop_search, 0);
    PBlock.best_depth = (int8_t)c.best_depth;
    PBlock.best_score = (int16_t)c.best_score;
    PBlock.pv[1] = best;
    PBlock.last_depth = (int8_t)(c.best_depth - 1);
    PBlock.depth_score[PBlock.last_depth] = (int16_t)c.last_score;
    PBlock.change_depth = (int8_t)c.change_depth;
    PBlock.easy_move = (int8_t)c.easy;
    ThreadData[1]->pv[1] = c.t1_other ? other : best;
    ThreadData[1]->best_score = (int16_t)c.t1_score;
    ThreadData[2]->pv[1] = other;
    ThreadData[2]->best_score = (int16_t)c.t2_score;
    start = MonotonicSeconds() - c.elapsed;
    SearchTimeout();
    EXPECT_NEAR(PBlock.elapsed, c.elapsed, 0.25);
    EXPECT_EQ((int)PBlock.stop_search, c.stop);
  }
}

// The search keeps its time by itself: with no main thread looking at the
// clock (a busy machine can keep it asleep), a game search on a 0.05 s
// budget ends on its own after a few plies, far below both its depth
// limit and the node limit that ends it otherwise.
TEST_F(Clock, TheSearchThreadStopsAtItsTime) {
  PBlock.level_moves = 1;
  PBlock.level_time = 0.05;
  PBlock.max_depth = 40;
  PBlock.node_limit = 5000000;
  PBlock.noise = NOISE_SILENT;
  PBlock.search_request = SEARCH_THINK;
  InitSearch();
  start = MonotonicSeconds();
  SearchIterations();
  EXPECT_EQ((int)PBlock.stop_search, STOP_NORMAL);
  EXPECT_LT(ThreadData[1]->nodes, 5000000u);
  EXPECT_GE(PBlock.best_depth, 2);
  EXPECT_NE(PBlock.pv[1], 0);
}

}  // namespace
