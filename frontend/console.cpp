// The console command language.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/records.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"
#include "tools/tools.h"

enum { MAX_WORDS = 8, WORD_SIZE = 128 };

static POSITION *MainPosition() { return &ThreadData[0]->position; }

void ShowPosition() {
  if (PBlock.debug) ShowEvalInfo();
  else ShowBoard(MainPosition());
}

// Analysis commands empty the table unless it is kept between analyses; a
// search still running is reported first and the table emptied after it.
static void ClearForAnalysis() {
  if (PBlock.hash_use >= 2) return;
  if (AtomicLoad(PBlock.search_mode) || AnyThreadBusy()) clear_before_search = 1;
  else ClearTTable();
}

// "set": the selectivity settings, all of them off, or the defaults back.
static void SetCommand(const char *name, const char *value) {
  struct { const char *name; int8_t *field; } settings[] = {
      {"NMP_depth", &Personality.NMP_depth}, {"RP_depth", &Personality.RP_depth},
      {"CNP_depth", &Personality.CNP_depth}, {"LMP_depth", &Personality.LMP_depth},
      {"LMR_depth", &Personality.LMR_depth}};
  for (auto &s : settings)
    if (!strcmp(name, s.name)) {
      *s.field = (int8_t)ReadInt(value);
      ShowMessageF("%s set to %d", s.name, *s.field);
      return;
    }
  if (!strcmp(name, "ss_off")) {
    Personality.NMP_depth = 99;
    Personality.RP_depth = 0;
    Personality.CNP_depth = 0;
    Personality.LMP_depth = 0;
    Personality.LMR_depth = 99;
    ShowMessage("selectivity set to OFF");
    return;
  }
  Personality = DefaultPersonality;
  InitEval();
  ShowMessage("selectivity set to default");
}

// "get": the first line of test.epd that carries the id.
static void GetTestPosition(const char *id) {
  StopForNewPosition();
  FILE *f = fopen("test.epd", "r");
  if (!f) {
    ShowMessage("");
    return;
  }
  char wanted[160], line[256], found[256] = "";
  snprintf(wanted, sizeof wanted, "id \"%s\"", id);
  while (fgets(line, sizeof line, f)) {
    if (line[0] == ' ' || line[0] == ';') continue;
    if (strstr(line, wanted)) {
      strcpy(found, line);
      break;
    }
  }
  fclose(f);
  found[strcspn(found, "\r\n")] = 0;
  ShowMessage(found);
  if (strlen(found) > 8) SetGamePosition(found);
  ShowBoard(MainPosition());
  ClearTTable();
}

static void Level(const char *moves, const char *time, const char *inc) {
  PBlock.level_moves = (uint8_t)ReadInt(moves);
  double seconds;
  const char *colon = strchr(time, ':');
  if (colon) seconds = atof(time) * 60 + atof(colon + 1);
  else seconds = atof(time);
  PBlock.level_time = seconds;
  PBlock.clock[0] = PBlock.clock[1] = seconds;
  PBlock.increment = atof(inc);
  ShowMessageF("set level to %d moves in %0.2f seconds, inc %0.2f", ReadInt(moves), seconds, PBlock.increment);
}

// Commands that run a search of their own on the thread blocks first end
// a running search and report it, then run, and leave no search mode set.
static void StopAndReport() {
  StopSearchAndWait();
  if (AtomicLoad(PBlock.search_mode)) CompleteSearch();
}

static void PerftCommand(const char *arg) {
  StopAndReport();
  int depth = ReadInt(arg);
  if (depth > 20) depth = 20;
  if (depth < 0) depth = 0;
  InitSearch();
  start = MonotonicSeconds();
  PBlock.elapsed = 0;
  THREAD_BLOCK *block = ThreadData[0];
  static MOVE tail[UNDO_SIZE];
  SaveRecordTail(tail);
  // Depth 0 counts the root itself: one leaf, nothing searched.
  if (depth == 0) block->nodes = 1;
  else Perft(block, block->position.stm, 1, depth);
  RestoreRecordTail(tail);
  GetElapsedTime();
  double nodes = (double)block->nodes;
  ShowMessageF("visited %0.0f nodes in %0.3f seconds, nps= %0.0f", nodes, PBlock.elapsed,
               nodes / (PBlock.elapsed + 0.001));
  AtomicStore(PBlock.search_mode, SEARCH_NONE);
}

static void SwapCommand() {
  POSITION *p = MainPosition();
  for (int sq = 0; sq < 64; sq++) {
    if (!p->board[sq]) continue;
    int score = swapoff1(p, PieceColour(p->board[sq]) ^ 1, NO_SQ, sq, Occupied(p));
    if (score) PrintF("sq= %s, swap= %d\n", tbl[sq], score);
  }
}

static void MoveCommand(const char *text) {
  char buffer[WORD_SIZE + 2];
  snprintf(buffer, sizeof buffer, "%s", text);
  MOVE m;
  if (!IsValidMove(buffer, &m)) return;
  StopSearchAndWait();
  POSITION *p = MainPosition();
  int number = p->undo_count / 2 + 1;
  if (!PlayGameMove(m)) return;
  ShowMessageF("%d. move %s", number, buffer);
  ShowPosition();
}

void ConsoleCommand(char *line) {
  char words[MAX_WORDS][WORD_SIZE];
  int count = 0;
  for (auto &w : words) w[0] = 0;
  for (const char *s = line; *s && count < MAX_WORDS;) {
    if (*s == ' ') { s++; continue; }
    int n = 0;
    while (*s && *s != ' ') {
      if (n < WORD_SIZE - 1) words[count][n++] = *s;
      s++;
    }
    words[count++][n] = 0;
  }
  const char *cmd = words[0], *a1 = words[1], *a2 = words[2], *a3 = words[3];

  if (!strcmp(cmd, "new")) {
    StopForNewPosition();
    SetGamePosition(fen_opn);
    computer = NEITHER_SIDE;
    PBlock.clock[0] = PBlock.clock[1] = PBlock.level_time;
    ShowPosition();
  } else if (!strcmp(cmd, "fen")) {
    StopForNewPosition();
    SetGamePosition(strlen(line) > 4 ? line + 4 : "");
    ShowPosition();
  } else if (!strcmp(cmd, "force")) {
    AtomicStore(PBlock.stop_search, STOP_COMMAND);
    computer = NEITHER_SIDE;
  } else if (!strcmp(cmd, "quit")) {
    AtomicStore(PBlock.stop_search, STOP_COMMAND);
    AtomicStore(PBlock.quit, 1);
  } else if (!strcmp(cmd, "go")) {
    PBlock.level_moves = 1;
    PBlock.level_time = 99999;
    int depth = ReadInt(a1);
    PBlock.max_depth = (int8_t)(depth >= 0 && depth < MAX_DEPTH ? depth : MAX_DEPTH);
    ClearForAnalysis();
    PBlock.search_request = SEARCH_ANALYSE;
  } else if (!strcmp(cmd, "an")) {
    PBlock.level_moves = 1;
    PBlock.max_depth = MAX_DEPTH;
    PBlock.level_time = 99999;
    AtomicStore(PBlock.noise, 0.0);
    computer = NEITHER_SIDE;
    PBlock.search_request = SEARCH_ANALYSE;
    ClearForAnalysis();
  } else if (!strcmp(cmd, ".")) {
    AtomicStore(PBlock.stop_search, STOP_COMMAND);
  } else if (!strcmp(cmd, "mv")) {
    computer = MainPosition()->stm;
    PBlock.search_request = SEARCH_THINK;
  } else if (!strcmp(cmd, "bd")) {
    ShowPosition();
  } else if (!strcmp(cmd, "level")) {
    Level(a1, a2, a3);
  } else if (!strcmp(cmd, "depth") || !strcmp(cmd, "sd")) {
    int depth = ReadInt(a1);
    PBlock.max_depth = (int8_t)(depth > MAX_DEPTH ? MAX_DEPTH : depth < 0 ? 0 : depth);
  } else if (!strcmp(cmd, "time")) {
    if (computer == 0 || computer == 1) PBlock.clock[computer] = atof(a1);
  } else if (!strcmp(cmd, "ponder")) {
    PBlock.ponder = (int16_t)ReadInt(a1);
  } else if (!strcmp(cmd, "self")) {
    PBlock.ponder = 0;
    selfplay = 1;
    PBlock.search_request = SEARCH_THINK;
  } else if (!strcmp(cmd, "get")) {
    GetTestPosition(a1);
  } else if (!strcmp(cmd, "noise")) {
    PBlock.noise = atof(a1);
  } else if (!strcmp(cmd, "hash")) {
    SetHashUse(ReadInt(a1));
  } else if (!strcmp(cmd, "ev")) {
    StopAndReport();
    ShowEvalInfo();
    AtomicStore(PBlock.search_mode, SEARCH_NONE);
  } else if (!strcmp(cmd, "trace")) {
    SetMoveTrace(ReadInt(a1));
  } else if (!strcmp(cmd, "lmr")) {
    PrintLMRTables();
  } else if (!strcmp(cmd, "debug")) {
    PBlock.debug = (int16_t)ReadInt(a1);
  } else if (strstr(cmd, "multipv")) {
    PBlock.multipv = (int16_t)ReadInt(a1);
  } else if (!strcmp(cmd, "undo") || !strcmp(cmd, "[")) {
    UndoCommand();
  } else if (!strcmp(cmd, "]")) {
    ForwardCommand();
  } else if (!strcmp(cmd, "load")) {
    LoadCommand(a1, a2);
  } else if (!strcmp(cmd, "save")) {
    SaveGame();
  } else if (!strcmp(cmd, "jump")) {
    JumpCommand(ReadInt(a1));
  } else if (!strcmp(cmd, "edit")) {
    StopForNewPosition();
    EditBoard();
    ShowBoard(MainPosition());
  } else if (!strcmp(cmd, "set")) {
    SetCommand(a1, a2);
  } else if (!strcmp(cmd, "tune")) {
    if (a1[0] && a2[0]) {
      StopAndReport();
      TuneCommand(a1, a2);
    }
  } else if (!strcmp(cmd, "perft")) {
    PerftCommand(a1);
  } else if (!strcmp(cmd, "swap")) {
    SwapCommand();
  } else if (!strcmp(cmd, "book")) {
    StopAndReport();
    if (game_from_start) GetCandidates(MainPosition(), 1);
    else ShowMessage("no book: the game did not begin at the initial position");
    ShowMessage("");
  } else if (!strcmp(cmd, "mkbook")) {
    StopAndReport();
    CreateBook();
  } else if (!strcmp(cmd, "move")) {
    MoveCommand(a1);
  } else {
    MoveCommand(cmd);
  }
}
