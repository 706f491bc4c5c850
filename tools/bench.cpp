// "bench": fixed-depth searches of a fixed set of positions, one line per
// position and the totals. The node count is the build's signature: every
// program searching the same tree counts the same nodes, so a build, a
// compiler or a machine that changes the tree shows at once; the rate
// tells how fast this build runs here.
#include <cstdint>
#include <cstdio>
#include "eval/eval.h"
#include "eval/nnue.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"
#include "tools/tools.h"

// The start position, the Bratko-Kopec test, tactics, and endings, with
// en passant, castling, promotions and a king in check at the root among
// them. The first 35 are tests/data/bench.epd's. Each has more than one
// legal move: with only one the search stops as soon as the clock is
// looked at, and the count would depend on when that happens.
const char *const bench_positions[BENCH_POSITIONS] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - -",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - -",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq -",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - -",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - -",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - -",
    "2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - -",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - -",
    "2r1nrk1/p2q1ppp/bp1p4/n1pPp3/P1P1P3/2PBB1N1/4QPPP/R4RK1 w - -",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - -",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - -",
    "rnb2r1k/pp2p2p/2pp2p1/q2P1p2/8/1Pb2NP1/PB2PPBP/R2Q1RK1 w - -",
    "2r3k1/1p2q1pp/2b1pr2/p1pp4/6Q1/1P1PP1R1/P1PN2PP/5RK1 w - -",
    "r1bqkb1r/4npp1/p1p4p/1p1pP1B1/8/1B6/PPPN1PPP/R2Q1RK1 w kq -",
    "r2q1rk1/1ppnbppp/p2p1nb1/3Pp3/2P1P1P1/2N2N1P/PPB1QP2/R1B2RK1 b - -",
    "r1bq1rk1/pp2ppbp/2np2p1/2n5/P3PP2/N1P2N2/1PB3PP/R1B1QRK1 b - -",
    "3rr3/2pq2pk/p2p1pnp/8/2QBPP2/1P6/P5PP/4RRK1 b - -",
    "r4k2/pb2bp1r/1p1qp2p/3pNp2/3P1P2/2N3P1/PPP1Q2P/2KRR3 w - -",
    "3rn2k/ppb2rpp/2ppqp2/5N2/2P1P3/1P5Q/PB3PPP/3RR1K1 w - -",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - -",
    "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq -",
    "r2qnrnk/p2b2b1/1p1p2pp/2pPpp2/1PP1P3/PRNBB3/3QNPPP/5RK1 w - -",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -",
    "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ -",
    // An en passant capture on the board, and a check answered at move 3.
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1PP3/8/PPP2PPP/RNBQKBNR w KQkq -",
    // Promotions on both sides with the king in check.
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    // Saavedra's study (an under-promotion wins) and Lucena's position.
    "8/8/1KP5/3r4/8/8/8/k7 w - -",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - -",
};

// Searches the game position with the settings of the command line; the
// statistics are left in sstats and the search time in PBlock.elapsed.
static void SearchBenchPosition() {
  // The position is searched as if it were the first of the run: nothing
  // learnt on the one before reaches it.
  ClearTTable();
  ClearEvalCaches();
  start = MonotonicSeconds();
  AtomicStore(PBlock.elapsed, 0.0);
  PBlock.search_request = SEARCH_THINK;
  InitSearch();
  PBlock.search_request = SEARCH_NONE;
  // On the search thread, with its large stack, as in play. The time limit
  // is out of reach (ReadSwitches), so only the depth ends the search.
  AtomicStore(ThreadData[1]->busy, THREAD_SEARCH);
  WaitForIdleThreads();
  GetElapsedTime();
  Collect();
  AtomicStore(PBlock.search_mode, SEARCH_NONE);
}

int RunBench() {
  char net[NNUE_NAME + 8] = "";
  if (NnueInUse()) snprintf(net, sizeof net, ", net %s", NnueNet()->name);
  PrintF("Bench: %d positions, depth %d, %d thread, Hash %d MB%s\n", BENCH_POSITIONS, PBlock.max_depth,
         PBlock.num_threads, PBlock.hash_mb, net);
  InitEval();
  POSITION *game = GamePosition();
  uint64_t total_nodes = 0;
  double total_time = 0.0;
  for (int i = 0; i < BENCH_POSITIONS; i++) {
    if (!SetPosition(game, bench_positions[i])) {
      PrintF("Position %d refused: %s\n", i + 1, SetupError());
      return 1;
    }
    SearchBenchPosition();
    uint64_t nodes = sstats[SUM_NODES];
    double elapsed = AtomicLoad(PBlock.elapsed);
    total_nodes += nodes;
    total_time += elapsed;
    PrintF("Position %2d: %10llu nodes %8.3f s\n", i + 1, (unsigned long long)nodes, elapsed);
  }
  PrintF("Time: %.3f s\n", total_time);
  PrintF("Bench: %llu nodes %.0f nps\n", (unsigned long long)total_nodes,
         (double)total_nodes / (total_time > 0.001 ? total_time : 0.001));
  return 0;
}
