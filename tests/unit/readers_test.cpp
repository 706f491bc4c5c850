// Command lines found by fuzzing that once broke the game: each case runs
// its lines in order on a fresh game, and every position of the game's
// history must then carry the keys its board gives (the repetition check
// compares them).
#include <cstring>
#include "tests/unit/common.h"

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

TEST(FuzzFindings, CommandLinesKeepTheGameHistoryWhole) {
  struct { int protocol; std::vector<const char *> lines; } cases[] = {
      // A new table size draws new keys; the game played before it kept
      // the old ones.
      {PROTOCOL_UCI, {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6", "setoption name Hash value 2"}},
      {PROTOCOL_UCI, {"position startpos moves e2e4 e7e5", "setoption name Hash value 1",
                      "setoption name Hash value 3"}},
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
