// Inputs found by fuzzing that once broke the engine or stalled it.
#include <unistd.h>
#include <cstring>
#include <fstream>
#include "tests/unit/common.h"
#include "tools/tools.h"

static bool HistoryIsWhole(const POSITION *game, std::string *why) {
  static UNDO_ENTRY undo[UNDO_SIZE];
  memcpy(undo, game->undo, sizeof undo);
  POSITION q = *game;
  q.undo = undo;
  const char *what = "";
  for (;;) {
    if (!CheckPosition(&q, &what)) {
      *why = std::string(what) + " with " + std::to_string(q.undo_count) + " moves played";
      return false;
    }
    if (q.undo_count == 0) return true;
    UnmakeMove(&q);
  }
}

// Command lines: each case runs its lines in order on a fresh game, and
// every position of the game's history must then carry the keys its board
// gives (the repetition check compares them).
TEST(FuzzFindings, CommandLinesKeepTheGameHistoryWhole) {
  struct {
    int protocol;
    std::vector<const char *> lines;
  } cases[] = {
      // A new table size draws new keys; the game played before it kept
      // the old ones.
      {PROTOCOL_UCI, {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6", "setoption name Hash value 2"}},
      {PROTOCOL_UCI,
       {"position startpos moves e2e4 e7e5", "setoption name Hash value 1", "setoption name Hash value 3"}},
      {PROTOCOL_CONSOLE, {"e4", "e5", "uci", "setoption name Hash value 2"}},
  };
  for (auto &c : cases) {
    SetPosition(Game(), fen_opn);
    PBlock.protocol = (int16_t)c.protocol;
    testing::internal::CaptureStdout();
    for (const char *line : c.lines) {
      std::string text = line;
      if (PBlock.protocol == PROTOCOL_UCI) UciCommand(text.data());
      else ConsoleCommand(text.data());
    }
    testing::internal::GetCapturedStdout();
    std::string why;
    EXPECT_TRUE(HistoryIsWhole(Game(), &why)) << c.lines[0] << ": " << why;
    EXPECT_GE(Game()->undo_count, 2) << c.lines[0];
  }
  PBlock.hash_mb = 64;
  ASSERT_EQ(InitTTable(), 0);
}

// Position files found by fuzzing or built like them (boards crowded with
// hanging pieces), measured at depth 0 as every trial of the tuner does:
// each quiescence search must stay small. When every capture of a PV node
// was a PV node again these took 3 to 40 million nodes.
TEST(FuzzFindings, DepthZeroMeasuresStayBounded) {
  static const char tune_file[] =
      "2rr3k/pp3p*1/1nbN1p/3PB\211P/R\250R\200\200\200\200\200\200\200\200\200*1/1nb-dp/3PB\211P/R\250Rtune"
      "\200\200\200\200\200K1 w - - bm Qb Q15\250\000.6;g 0;c";
  const std::string files[] = {
      std::string(tune_file, sizeof tune_file - 1),
      "n1r2Q2/K3N1rP/1N3b2/PrNR2b1/NNBr1k1b/rN3B1r/b1r2r1N/Nn6 w - - bm a1a1;\n",
      "1kr2nB1/RB1q2R1/1rn2K2/r1QB1N2/1BbnQRbB/2B4N/2pprB2/b2r4 w - - bm a1a1;\n",
  };
  char path[] = "/tmp/vorn-measure-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  snprintf(PBlock.epd_file, sizeof PBlock.epd_file, "%s", path);
  PBlock.max_depth = 0;
  PBlock.noise = NOISE_SILENT;
  for (const std::string &bytes : files) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ThreadData[1]->nodes = 0;
    double error = Analyze_EPD_File();
    EXPECT_TRUE(error >= 0 && error <= 1) << bytes;
    EXPECT_GT(ThreadData[1]->nodes, 0u) << bytes;  // the position was read and searched
    EXPECT_LT(ThreadData[1]->nodes, 1000000u) << bytes;
  }
  remove(path);
  PBlock.hash_use = 1;
  PBlock.max_depth = MAX_DEPTH;
}
