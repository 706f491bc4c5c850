// Search information lines for UCI interfaces and for the console.
#include <cstring>
#include <string>
#include "movegen/notation.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/ttable.h"

// The score field of a UCI line. A search for a mate ("go mate") gives a
// mate as the moves to it, negative when the side to move is mated, which
// is what an interface that asked for one shows; otherwise every score
// goes out in centipawns, a mate as its own number.
static void ScoreField(int score, char *text, size_t size) {
  if (PBlock.mate_moves && IsWinningMate(score)) snprintf(text, size, "mate %d", (MATE - score + 1) / 2);
  else if (PBlock.mate_moves && IsLosingMate(score)) snprintf(text, size, "mate %d", -((MATE + score) / 2));
  else snprintf(text, size, "cp %d", score);
}

void PrintSearchLine(int thread, int pv_index, int depth, int score, const MOVE *pv) {
  score = TablebaseRootScore(pv[1], score);
  SpinLock(&spinlock2);
  Collect();
  double nodes = (double)sstats[SUM_NODES], elapsed = AtomicLoad(PBlock.elapsed);
  double nps = elapsed > 0.001 ? nodes / elapsed : 0;
  char mark = pv_index < 0 ? ' ' : '.';
  char text[16];
  std::string line;
  char head[200], field[24];
  if (PBlock.protocol == PROTOCOL_UCI) {
    ScoreField(score, field, sizeof field);
    // The tablebase hits are reported while tables are loaded.
    char tbhits[40] = "";
    if (tb_cardinality) snprintf(tbhits, sizeof tbhits, " tbhits %.0f", (double)sstats[SUM_OF + STAT_TB_HITS]);
    std::string moves;
    for (int i = 1; i <= MAX_GEN_PLY && i < MAX_PLY && pv[i]; i++) {
      if (i > 1) moves += ' ';
      moves += MoveToStr(pv[i], text);
    }
    if (uci_extra)
      snprintf(head, sizeof head, "info [%02d%c] depth %d time %.0f score %s nodes %.0f nps %.0f%s pv ", thread, mark,
               depth, elapsed * 1000, field, nodes, nps, tbhits);
    else if (PBlock.multipv > 1)
      snprintf(head, sizeof head, "info multipv %d depth %d time %.0f score %s nodes %.0f nps %.0f%s pv ", pv_index + 1,
               depth, elapsed * 1000, field, nodes, nps, tbhits);
    else
      snprintf(head, sizeof head, "info depth %d time %.0f score %s nodes %.0f nps %.0f%s pv ", depth, elapsed * 1000,
               field, nodes, nps, tbhits);
    line = head + moves;
  } else {
    // Continuation lines start under the first move.
    std::string moves;
    int limit = pv_index < 0 ? 8 : 32;
    for (int i = 1; i <= limit && i < MAX_PLY && pv[i]; i++) {
      if (i > 1) moves += (i == 9 || i == 17 || i == 25) ? "\n" + std::string(30, ' ') : " ";
      moves += MoveToStr(pv[i], text);
    }
    snprintf(head, sizeof head, "%02d] %02d%c %5.1f %7.0fK %5d  ", thread, depth, mark, elapsed, nodes * 0.001, score);
    line = head + moves;
  }
  ShowMessage(line.c_str());
  SpinUnlock(&spinlock2);
}

void DisplaySearchInfo(int thread, int pv_index, int depth, int score, const MOVE *pv) {
  bool due = AtomicLoad(PBlock.stop_search) || AtomicLoad(PBlock.elapsed) >= AtomicLoad(PBlock.noise);
  if (!due || PBlock.noise == NOISE_SILENT || depth == 0 || !pv[1]) return;
  PrintSearchLine(thread, pv_index, depth, score, pv);
}

// Lines before a root move once a search has run 3.5 seconds: the table
// fill before the first move, and the move being searched.
void PrintProgress(THREAD_BLOCK *block, const MOVE_ENTRY *entry, int number) {
  SpinLock(&spinlock2);
  Collect();
  double nodes = (double)sstats[SUM_NODES], elapsed = AtomicLoad(PBlock.elapsed);
  double nps = elapsed > 0.001 ? nodes / elapsed : 0;
  if (number == 0) {
    CheckTTable();
    ShowMessageF("info depth %d time %.0f nodes %.0f nps %.0f hashfull %.0f", AtomicLoad(block->iter_depth),
                 elapsed * 1000, nodes, nps, PBlock.hash_fill * 1000);
  }
  if (PBlock.multipv == 1 && PBlock.num_threads == 1)
    ShowMessageF("info currmove %s%s currmovenumber %d", tbl[MoveFrom(entry->move)], tbl[MoveTo(entry->move)],
                 number + 1);
  SpinUnlock(&spinlock2);
}
