// The game session: setting up the game position and playing moves on it,
// starting a search on the search threads, stopping it, and reporting it
// when they are all idle again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "book/book.h"
#include "eval/nnue.h"
#include "eval/paramfile.h"
#include "frontend/display.h"
#include "frontend/session.h"
#include "frontend/settings.h"
#include "frontend/words.h"
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/ttable.h"

// Whether the game position gets a search. Past the fifty-move point a
// draw may be claimed, but the game need not end: an interface that plays
// on still needs a move, so UCI searches it (the search scores the
// positions past that point as draws); the console reports no move and
// leaves the claim to its operator.
static bool SearchesGamePosition() { return GamePosition()->fifty <= 100 || PBlock.protocol == PROTOCOL_UCI; }

// Set by an analysis command that arrives while a search runs: the table
// is emptied when the next search starts.
int clear_before_search = 0;

// Asks a running search to end and waits until every search thread is idle.
void StopSearchAndWait() {
  AtomicStore(PBlock.stop_search, STOP_COMMAND);
  PBlock.report_after = 0;
  WaitForIdleThreads();
}

void StopSearchAndReport() {
  StopSearchAndWait();
  if (AtomicLoad(PBlock.search_mode)) CompleteSearch();
}

// A search that only a "stop" ends: infinite, pondering, analysing at the
// console, or given no time or node limit ("go mate" without a clock).
static bool WaitsForStop() {
  int mode = AtomicLoad(PBlock.search_mode);
  if (mode == SEARCH_PONDER || mode == SEARCH_ANALYSE || PBlock.hold_report) return true;
  return PBlock.level_moves == LEVEL_PER_MOVE && PBlock.level_time >= UCI_NO_TIME_LIMIT && !PBlock.node_limit;
}

bool ReadyToEnd() {
  selfplay = 0;
  if (!PBlock.search_request && !AtomicLoad(PBlock.search_mode)) return true;
  if (AtomicLoad(PBlock.search_mode) && WaitsForStop()) {
    AtomicStore(PBlock.stop_search, STOP_NORMAL);
    PBlock.hold_report = 0;
    AtomicStore(PBlock.search_mode, SEARCH_THINK);
  }
  return false;
}

// The move counters of the text the game was set up from, with the
// position they belong to: the position record keeps no move number and
// starts its fifty-move count at 0, but a saved game names them in its
// FEN tag. A position set up another way (the tools) has none.
static char setup_epd[100] = "";
static int setup_clock = 0, setup_number = 1;
// The half-move clock of the set-up text itself: a long game's first kept
// position adds it to its own count while no capture or pawn move came.
static int text_clock = 0;
int game_from_start = 1;

// A game as long as the undo stack holds goes on without its first moves:
// it keeps the plies since its last capture or pawn move (the only ones a
// repetition can reach, and the fifty-move count is the position's own),
// an even number of them dropped so that the side to move at entry 0
// stays. The first position kept becomes the game's set-up, with its
// counters, for a game saved from here on.
static void DropOldMoves(POSITION *p) {
  int keep = std::min<int>(p->fifty, p->undo_count);
  int drop = p->undo_count - keep;
  drop -= drop & 1;
  POSITION first = *p;
  while (first.undo_count > drop) UnmakeMove(&first);
  bool quiet_since_setup = first.fifty == GamePly(&first);
  setup_clock = std::min<int>(first.fifty + (quiet_since_setup ? text_clock : 0), 9999);
  setup_number = std::min(setup_number + drop / 2, 9999);
  MakeEPD(&first, setup_epd);
  game_from_start = 0;
  DropHistory(p, drop);
}

void PlayGameMove(MOVE m) {
  POSITION *p = GamePosition();
  if (p->undo_count >= MAX_GAME_MOVES) DropOldMoves(p);
  MakeGameMove(m);
  // A new move drops the line that was taken back.
  p->undo[p->undo_count].move = 0;
}

// The two whole numbers after the four position fields of a FEN; 0 and 1
// when they are missing (an EPD line carries operations there).
static void ReadCounters(const char *text) {
  setup_clock = text_clock = 0;
  setup_number = 1;
  const char *s = text;
  for (int field = 0; field < 4; field++) {
    while (IsBlank(*s)) s++;
    while (*s && !IsBlank(*s)) s++;
  }
  while (IsBlank(*s)) s++;
  if (*s < '0' || *s > '9') return;
  setup_clock = text_clock = std::clamp(ReadInt(s), 0, 9999);
  while (*s >= '0' && *s <= '9') s++;
  while (IsBlank(*s)) s++;
  if (*s >= '0' && *s <= '9') setup_number = std::clamp(ReadInt(s), 1, 9999);
}

void SetupCounters(const POSITION *p, int *clock, int *number) {
  char epd[100];
  MakeEPD(p, epd);
  bool same = !strcmp(epd, setup_epd);
  *clock = same ? setup_clock : 0;
  *number = same ? setup_number : 1;
}

int SetGamePosition(const char *text) {
  POSITION *p = GamePosition();
  if (SetPosition(p, text, PBlock.chess960)) {
    ReadCounters(text);
    MakeEPD(p, setup_epd);
    game_from_start = !strcmp(setup_epd, fen_opn);
    return 1;
  }
  if (PBlock.protocol == PROTOCOL_UCI) ShowMessageF("info string position refused: %s", SetupError());
  else ShowMessageF("position refused: %s", SetupError());
  return 0;
}

void StartSearch() {
  if (clear_before_search) {
    ClearTTable();
    clear_before_search = 0;
  }
  start = MonotonicSeconds();
  AtomicStore(PBlock.elapsed, 0.0);
  // A book probe makes and takes back moves on the game position.
  static MOVE tail[UNDO_SIZE];
  SaveRecordTail(tail);
  InitSearch();
  RestoreRecordTail(tail);
  // An infinite UCI search is answered only after "stop", even when it
  // ends early (a mate, the depth limit).
  PBlock.hold_report = PBlock.protocol == PROTOCOL_UCI && PBlock.infinite_request;
  PBlock.infinite_request = 0;
  POSITION *game = GamePosition();
  // Early in a game from the initial position the book may answer
  // without a search (a Chess960 start or a set-up position has no book).
  // Nor when the interface asked for some moves only, or for a mate.
  if (game->undo_count <= 35 && PBlock.own_book && game_from_start && !PBlock.search_move_count && !PBlock.mate_moves) {
    GetCandidates(game, 0);
    if (PBlock.pv[1]) {
      ShowMessage(PBlock.protocol == PROTOCOL_UCI ? "info string book move" : "book move");
      AtomicStore(PBlock.best_score, 0);
      AtomicStore(PBlock.stop_search, STOP_NORMAL);
    }
  }
  if (SearchesGamePosition() && !PBlock.pv[1])
    for (int t = 1; t <= PBlock.num_threads; t++) AtomicStore(ThreadData[t]->busy, THREAD_SEARCH);
}

// The first legal move of the game position (the first the interface
// allowed, after "go searchmoves"), 0 when it has none.
static MOVE FirstLegalMove() {
  if (PBlock.search_move_count) return PBlock.search_moves[0];
  POSITION *p = GamePosition();
  GenerateAll(p);
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++)
    if (MoveIsLegal(p, p->stm, e->move)) return e->move;
  return 0;
}

static void Report() {
  char text[16], ponder[16];
  // A search stopped before its first iteration finished still names a
  // legal move to the interface.
  if (PBlock.protocol == PROTOCOL_UCI && !PBlock.pv[1] && PBlock.max_depth >= 1 && (PBlock.pv[1] = FirstLegalMove()))
    PBlock.pv[2] = 0;
  Collect();
  DisplaySearchInfo(0, 0, PBlock.best_depth, PBlock.best_score, PBlock.pv);
  if (PBlock.protocol == PROTOCOL_UCI) {
    // A report without a move has no reply to ponder on.
    if (PBlock.pv[1] && PBlock.pv[2])
      ShowMessageF("bestmove %s ponder %s", MoveToStr(PBlock.pv[1], text), MoveToStr(PBlock.pv[2], ponder));
    else ShowMessageF("bestmove %s", MoveToStr(PBlock.pv[1], text));
  } else {
    CheckTTable();
    double elapsed = PBlock.elapsed, nodes = (double)sstats[SUM_NODES];
    ShowMessageF("move= %s, time= %0.3f, score= %d, nodes= %0.0f, nps= %0.0fK ebf= %0.2f",
                 MoveToStr(PBlock.pv[1], text), elapsed, PBlock.best_score, nodes, nodes / (elapsed + 0.001) / 1000,
                 EffectiveBranchingFactor());
    ShowMessageF("Hash fill= %.1f%%, Hash hits: main= %0.1f%%, pawn= %0.1f%%, eval= %0.1f%%", 100 * PBlock.hash_fill,
                 100.0 * (double)sstats[SUM_OF + STAT_HASH_HITS] / (double)(sstats[SUM_OF + STAT_HASH_PROBES] + 1),
                 100.0 * (double)sstats[SUM_OF + STAT_PAWN_HITS] / (double)(sstats[SUM_OF + STAT_PAWN_PROBES] + 1),
                 100.0 * (double)sstats[SUM_OF + STAT_EVAL_HITS] / (double)(sstats[SUM_OF + STAT_EVAL_PROBES] + 1));
    ShowMessage("");
  }
}

// Self-play: charge the clock, play the move, and let the other side think.
static void SelfPlayStep() {
  POSITION *game = GamePosition();
  int side = game->stm;
  PBlock.clock[side] = PBlock.clock[side] - PBlock.elapsed + PBlock.increment;
  // The move is played only on the position it was searched for.
  bool searched = GetFullHash(game) == GetFullHash(&ThreadData[1]->position);
  if (searched && PBlock.pv[1]) {
    PlayGameMove(PBlock.pv[1]);
    ShowBoard(game);
    PBlock.search_request = SEARCH_THINK;
  } else {
    selfplay = 0;
  }
}

void CompleteSearch() {
  Report();
  // Between searches the option says which evaluation is in force.
  nnue_level = -1;
  if (selfplay) SelfPlayStep();
  AtomicStore(PBlock.search_mode, SEARCH_NONE);
}

// The evaluation tables and caches change under a running search only
// between searches.
static void PutInForce(const PERSONALITY &set) {
  StopSearchAndWait();
  Personality = set;
  InitEval();
  ClearEvalCaches();
}

int ComposeParams(const char *file, PERSONALITY *into, char *message) {
  if (!file[0]) {
    *into = DefaultPersonality;
    return 1;
  }
  return ReadParamFileOver(file, &DefaultPersonality, into, message);
}

// The set in force is the built-in set with the parameter file in force
// read over it; the file's name is remembered for the "params" listing.
int UseParamFile(const char *file, char *message) {
  bool none = !file[0] || !strcmp(file, "<empty>");
  PERSONALITY set;
  if (!ComposeParams(none ? "" : file, &set, message)) return 0;
  PutInForce(set);
  // file may be params_file itself: copied through a buffer of its own.
  char name[sizeof params_file];
  snprintf(name, sizeof name, "%s", none ? "" : file);
  strcpy(params_file, name);
  if (none) snprintf(message, PARAM_MESSAGE, "the built-in parameters are in force");
  else snprintf(message, PARAM_MESSAGE, "the parameters of %s are in force", name);
  return 1;
}

void SetParamValue(const PARAM &f, int index, int value) {
  PERSONALITY set = Personality;
  ParamSet(&set, f, index, value);
  FillReductions(&set);
  PutInForce(set);
}
