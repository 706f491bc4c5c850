// Start-up, the main loop and shutdown. The main thread never searches: it
// reads input, keeps the clock, starts searches on the search threads and
// reports their result once they are all idle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "eval/paramfile.h"
#include "frontend/display.h"
#include "frontend/input.h"
#include "frontend/session.h"
#include "frontend/startup.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"
#include "tools/nnue_train.h"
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
    if (mode == SEARCH_NONE || mode == SEARCH_PONDER || PBlock.hold_report || AnyThreadBusy()) continue;
    // A level on a clock takes the time a person would.
    if (AtomicLoad(PBlock.elapsed) < PBlock.report_after) continue;
    CompleteSearch();
  }
}

// The sets of "-params" and "-params_a", both read over the built-in set:
// the first becomes the set in force (and match player B), the second
// match player A. 0 after a one-line report when a
// file does not load.
static int LoadParamSwitches() {
  char message[PARAM_MESSAGE];
  PERSONALITY a = DefaultPersonality, b;
  if (params_a_file[0] && !ReadParamFile(params_a_file, &a, message)) {
    PrintF("%s\n", message);
    return 0;
  }
  if (!ComposeParams(params_file, &b, message)) {
    PrintF("%s\n", message);
    return 0;
  }
  if (params_file[0]) {
    Personality = b;
    InitEval();
  }
  if (batch_match) MatchPlayers(&a, params_a_file, &b, params_file);
  return 1;
}

int main(int argc, char **argv) {
  srand((unsigned)WallClockMillis());
  // Several copies of "bench" run in one folder at once, and it leaves
  // the folder as it was: no log.
  if (!BenchCommand(argc, argv)) OpenLog();
  if (!StartUp(argc, argv)) return 1;

  int smallest, largest;
  if (!TimerCaps(&smallest, &largest)) {
    ShowMessage("error setting timer resolution\n");
  } else {
    wTimerRes = 5 > smallest ? 5 : smallest;
    if (wTimerRes > largest) wTimerRes = largest;
    if (!TimerBegin(wTimerRes)) ShowMessage("Error setting timer resolution");
  }

  // A batch tool that could not run says so in one line and ends the
  // program with status 1.
  int status = 0, batch = 1;
  if (!LoadParamSwitches()) {
    status = 1;
  } else if (batch_train_nnue) {
    status = TrainNnueCommand(argc - batch_train_nnue, argv + batch_train_nnue);
  } else if (batch_bench) {
    status = RunBench();
  } else if (batch_anepd) {
    // The EPD test suite runs in place of the command loop.
    status = Run_EPD_Suite() ? 0 : 1;
  } else if (batch_scan_mode) {
    status = Scan_PGN_File(scan_file, batch_scan_mode) ? 0 : 1;
  } else if (batch_match) {
    strcpy(PBlock.match_file, scan_file);
    PBlock.noise = 1000;
    status = Tune_3();
  } else if (batch_tune) {
    AtomicStore(PBlock.noise, 1000.0);
    status = (batch_tune == 2 ? Tune_MSE() : Tune_2()) ? 0 : 1;
  } else {
    batch = 0;
    if (PBlock.protocol == PROTOCOL_CONSOLE) ShowBoard(GamePosition());
    PBlock.search_request = 0;
    PBlock.quit = 0;
    MainLoop();
  }
  // A batch tool whose lines were lost did not do its work for anyone.
  if (batch && !StandardOutputWritten()) {
    ReportStandardOutput();
    status = 1;
  }

  KillBook();
  KillThreadPool(PBlock.num_threads);
  SpinDestroy(&spinlock1);
  SpinDestroy(&spinlock2);
  if (wTimerRes) TimerEnd(wTimerRes);
  FreeTTable();
  if (fdlog) fclose(fdlog);
  return status;
}
