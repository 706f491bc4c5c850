// The UCI language, as far as the engine can act on it so far.
#include <cstdlib>
#include <cstring>
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "search/search.h"

static void Identify() {
  ShowMessageF("id name %s", version);
  ShowMessage("id author Brannoc");
  ShowMessage("option name Hash type spin default 64 min 0 max 8192");
  ShowMessage("option name Threads type spin default 1 min 1 max 64");
  ShowMessage("option name Ponder type check default true");
  ShowMessage("option name MultiPV type spin default 1 min 1 max 20");
  ShowMessage("option name Clear Hash type button");
  ShowMessage("option name Communication Overhead type spin default 25 min 0 max 5000");
  ShowMessage("option name OwnBook type check default false");
  ShowMessage("option name Log type check default false");
  PBlock.logging = 0;
  PBlock.own_book = 0;
  ShowMessage("uciok");
  PBlock.protocol = PROTOCOL_UCI;
}

// A coordinate move word of a "position" line, or 0 when the text is not
// one: two square names and an optional promotion letter.
static MOVE ParseCoordinate(const char *word, int length) {
  if (length < 4 || length > 5) return 0;
  if (word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8') return 0;
  if (word[2] < 'a' || word[2] > 'h' || word[3] < '1' || word[3] > '8') return 0;
  MOVE m = (MOVE)((((word[1] - '1') * 8 + (word[0] - 'a')) << 8) | ((word[3] - '1') * 8 + (word[2] - 'a')));
  if (length == 5) {
    switch (word[4]) {
      case 'q': m |= PROMO_Q; break;
      case 'n': m |= PROMO_N; break;
      case 'b': m |= PROMO_B; break;
      case 'r': m |= PROMO_R; break;
      default: return 0;
    }
  }
  return m;
}

int IsLegalMoveOf(POSITION *p, MOVE m) {
  GenerateAll(p);
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++)
    if (e->move == m) return MoveIsLegal(p, p->stm, m);
  return 0;
}

// The moves of a "position" line are played one by one; a word that is not
// a legal move in its position ends the list, with one line saying so.
static void PlayMoveList(const char *text) {
  POSITION *p = &ThreadData[0]->position;
  const char *s = text;
  for (;;) {
    while (*s == ' ') s++;
    if (!*s) break;
    int length = (int)strcspn(s, " ");
    MOVE m = ParseCoordinate(s, length);
    if (!m || !IsLegalMoveOf(p, m)) {
      ShowMessageF("info string move %.*s refused: %s", length > 16 ? 16 : length, s,
                   m ? "not legal in this position" : "not a move in coordinate notation");
      break;
    }
    if (!PlayGameMove(m)) break;
    s += length;
  }
  p->undo[p->undo_count].move = 0;
}

static void Position(char *rest) {
  char *moves = strstr(rest, "moves");
  if (moves) *moves = 0;
  int ok;
  if (strstr(rest, "startpos")) ok = SetGamePosition(fen_opn);
  else if (strstr(rest, "fen")) ok = SetGamePosition(strlen(rest) > 4 ? rest + 4 : "");
  else return;
  // The moves belong to the refused position, not to the one kept.
  if (moves && ok) PlayMoveList(moves + 5);
}

static int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// "setoption name NAME [value VALUE]": the name runs from after "name" to
// "value", blanks trimmed; the value is the first word after "value".
static void SetOption(const char *rest) {
  const char *name = strstr(rest, "name");
  if (!name) return;
  name += 4;
  const char *value_at = strstr(name, "value");
  const char *name_end = value_at ? value_at : name + strlen(name);
  while (*name == ' ') name++;
  while (name_end > name && name_end[-1] == ' ') name_end--;
  char option[128];
  int n = (int)(name_end - name) < 127 ? (int)(name_end - name) : 127;
  memcpy(option, name, (size_t)n);
  option[n] = 0;
  char value[129] = "";
  if (value_at) strcpy(value, GetWord(value_at + 5));

  if (!strcmp(option, "Hash")) {
    StopSearchAndWait();
    PBlock.hash_mb = (int16_t)Clamp(ReadInt(value), 0, 8192);
    if (InitTTable() != 0) exit(-1);
    ResumeHashUse();
    ShowMessageF("info string Hash size set to %dM bytes", PBlock.hash_mb);
  } else if (!strcmp(option, "Threads")) {
    int count = Clamp(ReadInt(value), 1, MAX_THREADS);
    if (count != PBlock.num_threads) {
      KillThreadPool(PBlock.num_threads);
      PBlock.num_threads = (int8_t)count;
      if (!CreateThreadPool()) exit(-1);
    }
    ShowMessageF("info string Threads set to %d", PBlock.num_threads);
  } else if (!strcmp(option, "Communication Overhead")) {
    int ms = Clamp(ReadInt(value), 0, 5000);
    PBlock.comm_overhead = ms / 1000.0;
    ShowMessageF("info string Communication Overhead set to %d", ms);
  } else if (!strcmp(option, "Ponder")) {
    PBlock.ponder = !strcmp(value, "true");
  } else if (!strcmp(option, "MultiPV")) {
    PBlock.multipv = (int16_t)Clamp(ReadInt(value), 1, 20);
    ShowMessageF("info string MultiPV set to %d", PBlock.multipv);
  } else if (!strcmp(option, "OwnBook")) {
    PBlock.own_book = !strcmp(value, "true");
    ShowMessageF("info string OwnBook set to %d", PBlock.own_book);
  } else if (!strcmp(option, "Log")) {
    PBlock.logging = strstr(value, "true") != nullptr;
    ShowMessageF("info string Log set to %d", PBlock.logging);
  } else if (!strcmp(option, "Clear Hash")) {
    if (PBlock.hash_use) {
      StopSearchAndWait();
      ClearTTable();
      ShowMessage("Hash table cleared");
    }
  }
}

// The value word after a limit word of a "go" line, or null.
static const char *LimitValue(const char *rest, const char *word) {
  const char *at = strstr(rest, word);
  if (!at) return nullptr;
  at += strlen(word);
  while (*at == ' ') at++;
  return at;
}

// The limit words are looked for in every line of the language.
static void ReadLimits(const char *rest) {
  const char *v;
  int stm = ThreadData[0]->position.stm;
  if ((v = LimitValue(rest, "wtime"))) PBlock.clock[WHITE] = atof(v) / 1000 > 0 ? atof(v) / 1000 : 0;
  if ((v = LimitValue(rest, "btime"))) PBlock.clock[BLACK] = atof(v) / 1000 > 0 ? atof(v) / 1000 : 0;
  if ((v = LimitValue(rest, "winc")) && stm == WHITE) PBlock.increment = atof(v) / 1000;
  if ((v = LimitValue(rest, "binc")) && stm == BLACK) PBlock.increment = atof(v) / 1000;
  if ((v = LimitValue(rest, "movestogo"))) {
    PBlock.level_moves = 40;
    PBlock.moves_to_go = (int16_t)Clamp(ReadInt(v), 0, 10000);
    PBlock.max_depth = 66;
    PBlock.node_limit = 0;
  }
  if ((v = LimitValue(rest, "depth"))) {
    PBlock.max_depth = (int8_t)Clamp(ReadInt(v), 0, 66);
    PBlock.level_moves = 1;
    PBlock.level_time = 600;
  }
  if ((v = LimitValue(rest, "nodes"))) {
    long long nodes = strtoll(v, nullptr, 10);
    PBlock.node_limit = nodes > 0 ? nodes : 0;
    PBlock.level_moves = 1;
    PBlock.level_time = 10000000;
  }
  if ((v = LimitValue(rest, "movetime"))) {
    PBlock.level_time = atof(v) / 1000 > 0 ? atof(v) / 1000 : 0;
    PBlock.level_moves = 1;
    PBlock.increment = 0;
  }
  if (strstr(rest, "infinite")) {
    PBlock.level_moves = 1;
    PBlock.increment = 0;
    PBlock.max_depth = 66;
    PBlock.level_time = 10000000;
    PBlock.node_limit = 0;
  }
}

void UciCommand(char *line) {
  char *word = GetWord(line);
  char command[129];
  strcpy(command, word);
  // The rest of the line: after the first word and one separating character.
  const char *first = line;
  while (*first == ' ') first++;
  char *rest = (char *)first + strlen(command);
  if (*rest) rest++;

  if (!strcmp(command, "uci")) Identify();
  if (!strcmp(command, "isready")) ShowMessage("readyok");
  if (!strcmp(command, "setoption")) SetOption(rest);
  if (!strcmp(command, "ucinewgame")) {
    PBlock.level_moves = 0;
    PBlock.increment = 0;
    // The table is emptied only once no thread uses it any more.
    StopSearchAndWait();
    PBlock.level_time = 60;
    PBlock.clock[0] = PBlock.clock[1] = 60;
    ThreadData[0]->position.undo_count = 0;
    if (PBlock.hash_use) ClearTTable();
  }
  if (!strcmp(command, "position")) Position(rest);
  if (!strcmp(command, "go")) {
    AtomicStore(PBlock.stop_search, 2);
    // A ponder or infinite search still running is reported before the new
    // one starts.
    if (AtomicLoad(PBlock.search_mode) == SEARCH_PONDER) AtomicStore(PBlock.search_mode, SEARCH_THINK);
    PBlock.hold_report = 0;
    // Interfaces send every go with its whole set of limits: a depth or
    // node limit of an earlier go does not carry over.
    PBlock.level_moves = 0;
    PBlock.max_depth = depth_setting;
    PBlock.node_limit = 0;
    PBlock.infinite_request = strstr(rest, "infinite") != nullptr;
    PBlock.search_request = strstr(rest, "ponder") ? SEARCH_PONDER : SEARCH_THINK;
    computer = ThreadData[0]->position.stm;
  }
  if (!strcmp(command, "ponderhit") && AtomicLoad(PBlock.search_mode) == SEARCH_PONDER)
    AtomicStore(PBlock.search_mode, SEARCH_THINK);
  if (!strcmp(command, "stop")) {
    AtomicStore(PBlock.stop_search, 1);
    PBlock.hold_report = 0;
    computer = 2;
    AtomicStore(PBlock.search_mode, SEARCH_THINK);
  }
  if (!strcmp(command, "quit")) {
    AtomicStore(PBlock.stop_search, 2);
    AtomicStore(PBlock.quit, 1);
  }
  ReadLimits(rest);
}
