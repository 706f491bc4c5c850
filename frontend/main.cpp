// Start-up, switches, the main loop and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "frontend/frontend.h"
#include "platform/platform.h"
#include "search/search.h"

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

// One pass per 2 ms: poll input, execute at most one line.
static void MainLoop() {
  while (!AtomicLoad(PBlock.quit)) {
    SleepMs(2);
    UserInput();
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

  if (batch_anepd || batch_scan_mode || batch_match || batch_tune) {
    // The offline tools are not part of this build yet: say so and fail
    // rather than end as if they had run.
    PrintF("this build has no batch tools yet\n");
    return 1;
  }
  {
    if (PBlock.protocol == PROTOCOL_CONSOLE) ShowBoard(&ThreadData[0]->position);
    PBlock.search_request = 0;
    PBlock.quit = 0;
    MainLoop();
  }

  SpinDestroy(&spinlock1);
  SpinDestroy(&spinlock2);
  if (wTimerRes) TimerEnd(wTimerRes);
  if (fdlog) fclose(fdlog);
  return 0;
}
