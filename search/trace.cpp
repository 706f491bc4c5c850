// The move trace: "trace.txt" shows the search tree down to the ply set by
// the console's "trace" command, one line per branch point.
#include <cstdio>
#include <cstdlib>
#include "movegen/notation.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"
#include "search/search.h"

// Each move is indented under its parent; threads write one at a time.
static void TraceMove(POSITION *p, MOVE m) {
  static FILE *trace_file = nullptr;
  static int last_ply = 0, last_iter = -1;
  static SPINLOCK trace_lock;  // zero-initialised: unlocked
  SpinLock(&trace_lock);
  if (!trace_file) {
    trace_file = fopen("trace.txt", "w");
    if (!trace_file) exit(0);
  }
  int ply = p->ply;
  if (PBlock.trace < ply) {
    SpinUnlock(&trace_lock);
    return;
  }
  int depth = p->ply_stack[ply].depth;
  THREAD_BLOCK *block = ThreadData[p->thread_index];
  int id = block ? block->iter_depth : 0;
  if (id > last_iter) fprintf(trace_file, "\n\nSEARCH DEPTH= %d\n", id);
  char text[16];
  if (m) MoveToStr(m, text);
  else snprintf(text, sizeof text, "null");
  if (ply <= last_ply) {
    fputc('\n', trace_file);
    for (int i = 1; i < ply; i++) fputs("         ", trace_file);
  }
  fprintf(trace_file, "(%2d)%s ", depth, text);
  fflush(trace_file);
  last_ply = ply;
  last_iter = id;
  SpinUnlock(&trace_lock);
}

void SetMoveTrace(int depth) {
  PBlock.trace = (int16_t)depth;
  move_trace = PBlock.trace ? TraceMove : nullptr;
}
