// EPD test suites: every position of a file is searched in turn on the
// game position, the "bm" move is compared with the engine's choice, and
// the "tune" result is compared with the result the score predicts.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "movegen/notation.h"
#include "output/output.h"
#include "output/textfile.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"
#include "tools/tools.h"

// Lines are read whole, however long; the text of a best move is short.
enum { MOVE_TEXT = 64 };

// Sums over the positions of one run.
struct EPD_TOTALS {
  int positions;
  int solved;
  double time;
  double nodes;
  double depth_sum;
  double bf_sum;
  double error;
  int failed;  // a file could not be read or written whole, or standard output failed
};

double PredictedResult(int score) { return 1.0 / (1.0 + std::pow(10.0, -1.05 * score / 400.0)); }

// Input during a run: a typed "quit" ends it after the position in
// progress (its search is stopped); any other line is refused, so that the
// results (and the tuner's trail) never depend on what is typed. The end of
// input is no quit: a run started without input goes on to the end.
static const char tuner_refusal[] = "only quit is read while the tuner runs";
static const char *refusal = "";

void (*ToolPollQuit)(const char *refusal) = nullptr;
void (*ToolShowBoard)(const POSITION *p) = nullptr;

static void PollQuit(const char *text) {
  if (ToolPollQuit) ToolPollQuit(text);
}
static void PollInput() { PollQuit(refusal); }

// The move of the "bm" operation: from the first "bm" in the line, the
// text after the blank that follows it up to the next ';', in standard
// algebraic or coordinate notation. 0 when there is none or it names no
// legal move of the game position.
static MOVE ExpectedMove(const char *line) {
  const char *bm = strstr(line, "bm");
  if (!bm) return 0;
  const char *s = bm + 2;
  if (*s) s++;
  int n = (int)strcspn(s, ";");
  // A text longer than any move names none (a cut piece of it might).
  char text[MOVE_TEXT + 1];
  if (n > MOVE_TEXT) return 0;
  memcpy(text, s, (size_t)n);
  text[n] = 0;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = 0;
  char *start = text;
  while (*start == ' ' || *start == '\t') start++;
  // Read as a game file writes it: a mate sign or a "!" after the move is
  // passed over.
  MOVE m;
  return ReadGameMove(start, &m) ? m : 0;
}

// The game result stored with the position: the number after "tune ",
// read from at most seven characters; 0.5 without one. A game scores
// between 0 and 1, so a number outside is held to the nearer end and one
// that is no number ("nan") counts as no result: a stray "tune 1e999"
// must not make the error of the whole file infinite.
static double StoredResult(const char *line) {
  const char *tune = strstr(line, "tune");
  if (!tune) return 0.5;
  const char *s = tune + 4;
  if (*s) s++;
  char number[8];
  int n = 0;
  while (n < 7 && s[n]) {
    number[n] = s[n];
    n++;
  }
  number[n] = 0;
  double result = atof(number);
  if (std::isnan(result)) return 0.5;
  return result < 0.0 ? 0.0 : result > 1.0 ? 1.0 : result;
}

// Comment lines, lines starting with a blank and lines too short to hold
// a position (fewer than 10 characters with the line end) are passed over.
// A line is cut at its first line end.
static bool SkippedLine(TEXT_LINE *line) {
  const char *t = line->text;
  if (t[0] == ' ' || t[0] == '\t' || t[0] == '#' || t[0] == ';' || line->length < 10) return true;
  line->text[strcspn(t, "\r\n")] = 0;
  return false;
}

int CountEPDPositions() {
  char why[200];
  FILE *epd = OpenInput(PBlock.epd_file, why, sizeof why);
  if (!epd) return -1;
  // Set-up is tried on a copy with an undo stack of its own: the game
  // position and its history stay as they are.
  POSITION probe = *GamePosition();
  UNDO_ENTRY undo[2];
  probe.undo = undo;
  TEXT_LINE line = {};
  int count = 0, got;
  while ((got = ReadTextLine(epd, &line)) > 0)
    if (!SkippedLine(&line) && SetPosition(&probe, line.text)) count++;
  if (got < 0 || !InputReadWhole(epd, PBlock.epd_file, why, sizeof why)) count = -1;
  FreeTextLine(&line);
  fclose(epd);
  return count;
}

// Runs the search of the game position under the limits in force; the
// result is left in PBlock and sstats.
static void SearchPosition(int number) {
  if (PBlock.max_depth >= 2) ClearTTable();
  start = MonotonicSeconds();
  AtomicStore(PBlock.elapsed, 0.0);
  PBlock.search_request = SEARCH_THINK;
  InitSearch();
  PBlock.search_request = SEARCH_NONE;
  if (PBlock.max_depth <= 5) {
    // Shallow searches run in this thread; input is looked at now and then.
    SearchIterations();
    AtomicStore(PBlock.best_score, ThreadData[1]->best_score);
    GetElapsedTime();
    AtomicStore(PBlock.search_mode, SEARCH_NONE);
    if (number % 16 == 0) {
      SearchTimeout();
      PollInput();
    }
  } else {
    for (int t = 1; t <= PBlock.num_threads; t++) AtomicStore(ThreadData[t]->busy, THREAD_SEARCH);
    while (AnyThreadBusy()) {
      SearchTimeout();
      PollInput();
      if (AtomicLoad(PBlock.last_depth) >= 2) SleepMs(1);
    }
    GetElapsedTime();
  }
  Collect();
}

// The loop over the positions shared by both drivers; 0 when a file could
// not be opened or read (said in one line unless silent), or standard
// output failed before the run: "unsolved.epd" is then left as it was.
static int RunFile(int summary, EPD_TOTALS *totals) {
  memset(totals, 0, sizeof *totals);
  refusal = summary ? "only quit is read during an EPD run" : tuner_refusal;
  bool quiet = PBlock.noise == NOISE_SILENT;
  char why[200];
  FILE *epd = OpenInput(PBlock.epd_file, why, sizeof why);
  if (!epd) {
    if (summary || !quiet) PrintF("%s\n", why);
    return 0;
  }
  if (summary && !StandardOutputWritten()) {
    fclose(epd);
    return 0;
  }
  FILE *unsolved = nullptr;
  if (PBlock.max_depth >= 1) {
    unsolved = fopen("unsolved.epd", "w");
    if (!unsolved) {
      if (summary || !quiet) PrintF("cannot create unsolved.epd\n");
      fclose(epd);
      return 0;
    }
  }
  InitEval();
  ClearEvalCaches();
  if (PBlock.max_depth <= 1) PBlock.hash_use = 0;

  POSITION *game = GamePosition();
  TEXT_LINE text = {};
  int read = 0, got;
  while ((got = ReadTextLine(epd, &text)) > 0) {
    read++;
    if (SkippedLine(&text)) continue;
    const char *line = text.text;
    if (!SetPosition(game, line)) {
      // A line that sets up no position is not counted.
      if (summary || !quiet) PrintF("line %d skipped: %s\n", read, SetupError());
      continue;
    }
    int n = ++totals->positions;
    MOVE expected = 0xFFFF;  // no move word: nothing is expected of a quiescence search
    if (PBlock.max_depth >= 1) expected = ExpectedMove(line);
    if (!quiet) {
      ShowMessageF("pos= %d", n);
      ShowMessage(line);
      if (ToolShowBoard) ToolShowBoard(game);
    }
    double result = StoredResult(line);

    SearchPosition(n);

    bool solved = PBlock.pv[1] == expected;
    if (solved) totals->solved++;
    else if (unsolved) fprintf(unsolved, "%s\n", line);
    int score = PBlock.best_score;
    totals->error += std::fabs(result - PredictedResult(score));
    double elapsed = PBlock.elapsed, nodes = (double)sstats[SUM_NODES];
    if (!quiet) {
      char text[16];
      DisplaySearchInfo(0, 0, PBlock.best_depth, score, PBlock.pv);
      ShowMessageF("move= %s, time= %0.3f, score= %d, nodes= %0.0f, %0.0fK nps\n", MoveToStr(PBlock.pv[1], text),
                   elapsed, score, nodes, nodes / (elapsed + 0.001) / 1000);
    }
    totals->time += elapsed;
    totals->nodes += nodes;
    totals->depth_sum += PBlock.best_depth;
    totals->bf_sum += EffectiveBranchingFactor();
    AtomicStore(PBlock.search_mode, SEARCH_NONE);
    if (AtomicLoad(PBlock.quit)) break;
    // Nobody reads a run whose output is lost: it stops, and fails.
    if (summary && !StandardOutputWritten()) {
      totals->failed = 1;
      break;
    }
  }
  FreeTextLine(&text);
  if (got < 0) snprintf(why, sizeof why, "not enough memory for line %d of %s", read + 1, PBlock.epd_file);
  if (got < 0 || !InputReadWhole(epd, PBlock.epd_file, why, sizeof why)) {
    if (summary || !quiet) PrintF("%s\n", why);
    totals->failed = 1;
  }
  fclose(epd);
  if (unsolved && !CloseWrites(unsolved, "unsolved.epd")) totals->failed = 1;
  return 1;
}

int Run_EPD_Suite() {
  ShowMessageF("Analyzing %s...", PBlock.epd_file);
  EPD_TOTALS totals;
  if (!RunFile(1, &totals)) return 0;
  int n = totals.positions;
  double per = n ? 1.0 / n : 0.0;
  ShowMessageF("%d / %d correct best moves", totals.solved, n);
  ShowMessageF("total nodes= %0.0f", totals.nodes);
  ShowMessageF("total time= %0.2f seconds", totals.time);
  ShowMessageF("avg depth= %0.1f", totals.depth_sum * per);
  ShowMessageF("avg nodes= %0.1f", n ? (double)((uint64_t)totals.nodes / (uint64_t)n) : 0.0);
  ShowMessageF("node_rate= %0.0f", totals.nodes / (totals.time + 0.01));
  ShowMessageF("avg bf= %0.2f", totals.bf_sum * per);
  ShowMessageF("avg error= %0.5f\n", totals.error * per);
  return !totals.failed && StandardOutputWritten();
}

double Analyze_EPD_File() {
  EPD_TOTALS totals;
  if (!RunFile(0, &totals) || totals.failed) return 1.0;
  return totals.positions ? totals.error / totals.positions : 0.0;
}

// ---------------------------------------------------------------- the tuner's positions
// The tuner reads its positions once and measures every trial in memory.
// A pass is cut into blocks of positions taken by the search threads in
// turn; each block starts from empty evaluation caches, so a position's
// score never depends on which thread took it or on what that thread
// scored before (a cached score keeps the fifty-move count of the node
// that made it). The errors are summed in file order: any number of
// threads gives the very same error.
enum { TUNE_BLOCK = 512 };

struct TUNE_SET {
  char *text;         // the kept lines, each ended by a zero
  const char **line;  // where each line starts, in file order
  double *result;     // the result stored with each
  double *error;      // each one's error in the pass measured last
  int *score;         // each one's quiescence score, for the side to move
  int count;
};
static TUNE_SET tune_set;
static std::atomic<int> next_block;

void FreeTuneSet() {
  free(tune_set.text);
  free(tune_set.line);
  free(tune_set.result);
  free(tune_set.error);
  free(tune_set.score);
  memset(&tune_set, 0, sizeof tune_set);
}

static char tune_set_failure[200];
const char *TuneSetFailure() { return tune_set_failure; }

int LoadTuneSet() {
  FreeTuneSet();
  tune_set_failure[0] = 0;
  FILE *epd = OpenInput(PBlock.epd_file, tune_set_failure, sizeof tune_set_failure);
  if (!epd) return -1;
  POSITION probe = *GamePosition();
  UNDO_ENTRY undo[2];
  probe.undo = undo;
  size_t used = 0, room = 1 << 16;
  int lines_room = 1024;
  tune_set.text = (char *)malloc(room);
  tune_set.result = (double *)malloc(sizeof(double) * (size_t)lines_room);
  size_t *offset = (size_t *)malloc(sizeof(size_t) * (size_t)lines_room);
  bool failed = !tune_set.text || !tune_set.result || !offset;
  TEXT_LINE text = {};
  // The lines Analyze_EPD_File reads, read the same way.
  while (!failed) {
    int got = ReadTextLine(epd, &text);
    if (got < 0) failed = true;
    if (got <= 0) break;
    if (SkippedLine(&text)) continue;
    const char *line = text.text;
    if (!SetPosition(&probe, line)) continue;
    size_t length = strlen(line) + 1;
    if (used + length > room) {
      size_t bigger = room;
      while (used + length > bigger) bigger *= 2;
      char *more = (char *)realloc(tune_set.text, bigger);
      if (!more) {
        failed = true;
        break;
      }
      tune_set.text = more;
      room = bigger;
    }
    if (tune_set.count == lines_room) {
      lines_room *= 2;
      double *results = (double *)realloc(tune_set.result, sizeof(double) * (size_t)lines_room);
      if (results) tune_set.result = results;
      size_t *offsets = (size_t *)realloc(offset, sizeof(size_t) * (size_t)lines_room);
      if (offsets) offset = offsets;
      if (!results || !offsets) {
        failed = true;
        break;
      }
    }
    memcpy(tune_set.text + used, line, length);
    offset[tune_set.count] = used;
    tune_set.result[tune_set.count++] = StoredResult(line);
    used += length;
  }
  FreeTextLine(&text);
  if (!failed && !InputReadWhole(epd, PBlock.epd_file, tune_set_failure, sizeof tune_set_failure)) failed = true;
  fclose(epd);
  int n = tune_set.count;
  if (!failed) {
    tune_set.line = (const char **)malloc(sizeof(char *) * (size_t)(n + 1));
    tune_set.error = (double *)malloc(sizeof(double) * (size_t)(n + 1));
    tune_set.score = (int *)malloc(sizeof(int) * (size_t)(n + 1));
    failed = !tune_set.line || !tune_set.error || !tune_set.score;
  }
  if (!failed)
    for (int i = 0; i < n; i++) tune_set.line[i] = tune_set.text + offset[i];
  free(offset);
  if (failed) {
    if (!tune_set_failure[0])
      snprintf(tune_set_failure, sizeof tune_set_failure, "not enough memory for %s", PBlock.epd_file);
    FreeTuneSet();
    return -1;
  }
  return n;
}

// Scores block b of the positions on a thread's block.
static void ScoreTuneBlock(THREAD_BLOCK *block, int b) {
  memset(block->eval_cache, 0, sizeof block->eval_cache);
  memset(block->pawn_cache, 0, sizeof block->pawn_cache);
  int dv = Personality.draw_value;
  int end = std::min((b + 1) * TUNE_BLOCK, tune_set.count);
  for (int i = b * TUNE_BLOCK; i < end; i++) {
    if (AtomicLoad(PBlock.quit)) return;  // the pass is dropped anyway
    POSITION *p = &block->position;
    SetPosition(p, tune_set.line[i]);
    block->draw_score[p->stm] = (int16_t)dv;
    block->draw_score[p->stm ^ 1] = (int16_t)-dv;
    tune_set.score[i] = QuiescenceRoot(block);
    tune_set.error[i] = std::fabs(tune_set.result[i] - PredictedResult(tune_set.score[i]));
  }
}

static int TuneBlocks() { return (tune_set.count + TUNE_BLOCK - 1) / TUNE_BLOCK; }

// A search thread's share: the next block not yet taken, until none is left.
static void ScoreTuneBlocks(THREAD_BLOCK *block) {
  for (int b; (b = next_block.fetch_add(1)) < TuneBlocks();) ScoreTuneBlock(block, b);
}

double TuneSetError() {
  int n = tune_set.count;
  if (!n) return 0.0;
  ScoreTuneSet();
  double sum = 0;
  for (int i = 0; i < n; i++) sum += tune_set.error[i];
  return sum / n;
}

int TuneSetCount() { return tune_set.count; }
const double *TuneSetResults() { return tune_set.result; }

const int *ScoreTuneSet() {
  int n = tune_set.count;
  if (!n) return tune_set.score;
  InitEval();
  PBlock.hash_use = 0;
  AtomicStore(PBlock.stop_search, STOP_NONE);
  AtomicStore(PBlock.best_depth, 0);
  AtomicStore(PBlock.easy_move, 0);
  int threads = PBlock.num_threads;
  if (threads <= 1) {
    // One thread: thread 1's block is searched here, as every synchronous
    // search is, and input is read between blocks.
    for (int b = 0; b < TuneBlocks() && !AtomicLoad(PBlock.quit); b++) {
      ScoreTuneBlock(ThreadData[1], b);
      PollQuit(tuner_refusal);
    }
  } else {
    next_block = 0;
    StartThreadWork(ScoreTuneBlocks, threads);
    while (AnyThreadBusy()) {
      PollQuit(tuner_refusal);
      SleepMs(1);
    }
  }
  return tune_set.score;
}
