// Start-up, the main loop and shutdown. The main thread never searches: it
// reads input, keeps the clock, starts searches on the search threads and
// reports their result once they are all idle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "eval/paramfile.h"
#include "frontend/console.h"
#include "frontend/display.h"
#include "frontend/input.h"
#include "frontend/session.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "frontend/uci.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"
#include "tools/gendata.h"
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

// Runs the next whole line of input as a command of the language in force
// ("uci" switches the console to UCI).
static void UserInput() {
  int ended;
  char *line = NextCommandLine(&ended);
  if (!line) {
    // The interface has gone: once its last search is answered (a script
    // that pipes in "go depth 5" still wants the move), end as after "quit".
    if (ended && ReadyToEnd()) {
      AtomicStore(PBlock.stop_search, STOP_COMMAND);
      AtomicStore(PBlock.quit, 1);
    }
    return;
  }
  if (!line[0]) return;
  if (PBlock.protocol == PROTOCOL_UCI || !strcmp(line, "uci")) {
    if (PBlock.logging) ShowMessageF("CMD: %s", line);
    UciCommand(line);
  } else {
    ConsoleCommand(line);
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
// "-gen_data" and "-dump_data": a fault of the command line or an unknown
// option is said in one line and runs nothing; the options are set in
// their order before the first game.
static int RunGenData() {
  if (gen_settings.error[0]) {
    PrintF("%s\n", gen_settings.error);
    return 1;
  }
  if (gen_settings.mode == GEN_MODE_DUMP) return DumpData();
  for (int k = 0; k < gen_settings.option_count; k++) {
    const char *text = gen_settings.options[k], *equals = strchr(text, '=');
    char name[128];
    snprintf(name, sizeof name, "%.*s", (int)(equals - text), text);
    if (!ApplyOption(name, equals + 1)) {
      PrintF("-gen_data: no option %s\n", name);
      return 1;
    }
  }
  return GenerateData();
}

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
  // Several copies of "bench" or "-gen_data" run in one folder at once,
  // and leave the folder as it was: no log.
  if (!LoglessCommand(argc, argv)) OpenLog();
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
  } else if (gen_settings.mode) {
    status = RunGenData();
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
