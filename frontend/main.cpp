// Start-up, the main loop and shutdown. The main thread never searches: it
// reads input, keeps the clock, starts searches on the search threads and
// reports their result once they are all idle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "frontend/frontend.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tools/tools.h"

static void OpenLog() {
  FILE *existing = fopen(logfile, "r");
  if (existing) {
    fclose(existing);
    if (remove(logfile) != 0) {
      PrintF("log file in use\n");
      return;
    }
  }
  fdlog = fopen(logfile, "w");
}

static void StartSearch() {
  if (clear_before_search) {
    ClearTTable();
    clear_before_search = 0;
  }
  start = MonotonicSeconds();
  AtomicStore(PBlock.elapsed, 0.0);
  InitSearch();
  const POSITION *game = &ThreadData[0]->position;
  if (game->fifty <= 100 && !PBlock.pv[1])
    for (int t = 1; t <= PBlock.num_threads; t++) AtomicStore(ThreadData[t]->busy, 1);
}

static void Report() {
  char text[16], ponder[16];
  Collect();
  DisplaySearchInfo(0, 0, PBlock.best_depth, PBlock.best_score, PBlock.pv);
  if (PBlock.protocol == PROTOCOL_UCI) {
    if (PBlock.pv[2])
      ShowMessageF("bestmove %s ponder %s", MoveToStr(PBlock.pv[1], text), MoveToStr(PBlock.pv[2], ponder));
    else
      ShowMessageF("bestmove %s", MoveToStr(PBlock.pv[1], text));
  } else {
    CheckTTable();
    double elapsed = PBlock.elapsed, nodes = (double)sstats[0];
    ShowMessageF("move= %s, time= %0.3f, score= %d, nodes= %0.0f, nps= %0.0fK ebf= %0.2f", MoveToStr(PBlock.pv[1], text),
                 elapsed, PBlock.best_score, nodes, nodes / (elapsed + 0.001) / 1000, EffectiveBranchingFactor());
    ShowMessageF("Hash fill= %.1f%%, Hash hits: main= %0.1f%%, pawn= %0.1f%%, eval= %0.1f%%", 100 * PBlock.hash_fill,
                 100.0 * (double)sstats[4] / (double)(sstats[3] + 1), 100.0 * (double)sstats[6] / (double)(sstats[5] + 1),
                 100.0 * (double)sstats[2] / (double)(sstats[1] + 1));
    ShowMessage("");
  }
}

// Self-play: charge the clock, play the move, and let the other side think.
static void SelfPlayStep() {
  POSITION *game = &ThreadData[0]->position;
  int side = game->stm;
  PBlock.clock[side] = PBlock.clock[side] - PBlock.elapsed + PBlock.increment;
  if (PBlock.pv[1] && PlayGameMove(PBlock.pv[1])) {
    ShowBoard(game);
    PBlock.search_request = SEARCH_THINK;
  } else {
    selfplay = 0;
  }
}

static void MainLoop() {
  for (;;) {
    if (AtomicLoad(PBlock.quit)) break;
    // Poll while nothing is asked for, and while a search runs (a request
    // made meanwhile waits until that search has been reported).
    if (!PBlock.search_request || AtomicLoad(PBlock.search_mode)) {
      SleepMs(2);
      SearchTimeout();
      UserInput();
      if (AtomicLoad(PBlock.quit)) break;
    }
    if (PBlock.search_request && !AtomicLoad(PBlock.search_mode)) {
      StartSearch();
      PBlock.search_request = 0;
    }
    int mode = AtomicLoad(PBlock.search_mode);
    if (mode == SEARCH_NONE || mode == SEARCH_PONDER || AnyThreadBusy()) continue;
    Report();
    if (selfplay) SelfPlayStep();
    AtomicStore(PBlock.search_mode, SEARCH_NONE);
  }
}

int main(int argc, char **argv) {
  srand((unsigned)WallClockMillis());
  OpenLog();
  if (!StartUp(argc, argv)) return 1;

  int smallest, largest;
  if (!TimerCaps(&smallest, &largest)) {
    ShowMessage("error setting timer resolution\n");
  } else {
    wTimerRes = 5 > smallest ? 5 : smallest;
    if (wTimerRes > largest) wTimerRes = largest;
    if (!TimerBegin(wTimerRes)) ShowMessage("Error setting timer resolution");
  }

  if (batch_anepd) {
    // The EPD test suite runs in place of the command loop.
    Run_EPD_Suite();
  } else if (batch_scan_mode || batch_match || batch_tune) {
    // These offline tools are not part of this build yet: say so and fail
    // rather than end as if they had run.
    PrintF("this build has no batch tools yet\n");
    return 1;
  } else {
    if (PBlock.protocol == PROTOCOL_CONSOLE) ShowBoard(&ThreadData[0]->position);
    PBlock.search_request = 0;
    PBlock.quit = 0;
    MainLoop();
  }

  KillThreadPool(PBlock.num_threads);
  SpinDestroy(&spinlock1);
  SpinDestroy(&spinlock2);
  if (wTimerRes) TimerEnd(wTimerRes);
  FreeTTable();
  if (fdlog) fclose(fdlog);
  return 0;
}
