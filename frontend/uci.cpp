// The UCI language: identification and options, positions and move
// lists, search requests with their limits, ponderhit, stop and quit.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "search/records.h"
#include "search/threads.h"
#include "search/ttable.h"


// ------------------------------------------------------------ options

enum { OPTION_SPIN, OPTION_CHECK, OPTION_BUTTON };

// One option offered to the interface: the "uci" reply describes it from
// here, and "setoption" finds it here by its exact name and hands the
// value text to its Set. Spin options have a range and a default; a check
// option's default is 1 for true.
struct UCI_OPTION {
  const char *name;
  int type;
  int initial, low, high;
  void (*Set)(const UCI_OPTION &option, const char *value);
};

static void SetHash(const UCI_OPTION &o, const char *value) {
  StopSearchAndWait();
  PBlock.hash_mb = (int16_t)std::clamp<int>(ReadInt(value), o.low, o.high);
  if (ResizeTTable() != 0) exit(-1);
  ResumeHashUse();
  ShowMessageF("info string Hash size set to %dM bytes", PBlock.hash_mb);
}

static void SetThreads(const UCI_OPTION &o, const char *value) {
  int count = std::clamp<int>(ReadInt(value), o.low, o.high);
  if (count != PBlock.num_threads) {
    KillThreadPool(PBlock.num_threads);
    PBlock.num_threads = (int8_t)count;
    if (!CreateThreadPool()) exit(-1);
  }
  ShowMessageF("info string Threads set to %d", PBlock.num_threads);
}

static void SetPonder(const UCI_OPTION &, const char *value) { PBlock.ponder = !strcmp(value, "true"); }

static void SetMultiPV(const UCI_OPTION &o, const char *value) {
  PBlock.multipv = (int16_t)std::clamp<int>(ReadInt(value), o.low, o.high);
  ShowMessageF("info string MultiPV set to %d", PBlock.multipv);
}

// Empties the table only when it is in use (a 0 MB table is not).
static void ClearHash(const UCI_OPTION &, const char *) {
  if (PBlock.hash_use) {
    StopSearchAndWait();
    ClearTTable();
    ShowMessage("Hash table cleared");
  }
}

// Milliseconds the interface loses per move, kept in seconds.
static void SetOverhead(const UCI_OPTION &o, const char *value) {
  int ms = std::clamp<int>(ReadInt(value), o.low, o.high);
  PBlock.comm_overhead = ms / 1000.0;
  ShowMessageF("info string Communication Overhead set to %d", ms);
}

static void SetOwnBook(const UCI_OPTION &, const char *value) {
  PBlock.own_book = !strcmp(value, "true");
  ShowMessageF("info string OwnBook set to %d", PBlock.own_book);
}

// Positions set up from now on castle by the Chess960 rules, and castling
// moves are written and read as the king taking its own rook (e1h1).
static void SetChess960(const UCI_OPTION &, const char *value) { PBlock.chess960 = !strcmp(value, "true"); }

// Any value containing "true" turns the log on (so "untrue" does too).
static void SetLog(const UCI_OPTION &, const char *value) {
  PBlock.logging = strstr(value, "true") != nullptr;
  ShowMessageF("info string Log set to %d", PBlock.logging);
}

// In the order of the "uci" reply.
static const UCI_OPTION UciOptions[] = {
    {"Hash", OPTION_SPIN, 64, 0, 8192, SetHash},
    {"Threads", OPTION_SPIN, 1, 1, MAX_THREADS, SetThreads},
    {"Ponder", OPTION_CHECK, 1, 0, 1, SetPonder},
    {"MultiPV", OPTION_SPIN, 1, 1, 20, SetMultiPV},
    {"Clear Hash", OPTION_BUTTON, 0, 0, 0, ClearHash},
    {"Communication Overhead", OPTION_SPIN, 25, 0, 5000, SetOverhead},
    {"OwnBook", OPTION_CHECK, 0, 0, 1, SetOwnBook},
    {"Log", OPTION_CHECK, 0, 0, 1, SetLog},
    {"UCI_Chess960", OPTION_CHECK, 0, 0, 1, SetChess960},
};

static void ShowOption(const UCI_OPTION &o) {
  switch (o.type) {
    case OPTION_SPIN:
      ShowMessageF("option name %s type spin default %d min %d max %d", o.name, o.initial, o.low, o.high);
      break;
    case OPTION_CHECK:
      ShowMessageF("option name %s type check default %s", o.name, o.initial ? "true" : "false");
      break;
    default:
      ShowMessageF("option name %s type button", o.name);
  }
}

static void Identify() {
  ShowMessageF("id name %s", version);
  ShowMessage("id author Brannoc");
  for (const UCI_OPTION &o : UciOptions) ShowOption(o);
  PBlock.logging = 0;
  PBlock.own_book = 0;
  ShowMessage("uciok");
  PBlock.protocol = PROTOCOL_UCI;
}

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
  for (const UCI_OPTION &o : UciOptions)
    if (!strcmp(option, o.name)) o.Set(o, value);
}

// ------------------------------------------------------------ positions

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

// A castling move written the other way: as the king's step to its
// destination (e1g1) where the position castles by the Chess960 rules, or
// as the king taking its rook (e1h1) where it does not. 0 when m is no
// such move.
static MOVE CastlingWrittenOtherwise(POSITION *p, MOVE m) {
  int from = MoveFrom(m), to = MoveTo(m), c = p->stm;
  if (from != KingSq(p, c) || (m & PROMO_MASK)) return 0;
  GenerateAll(p);
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++) {
    int target = MoveTo(e->move);
    if (!e->move || MoveFrom(e->move) != from || !IsCastling(p, c, from, target)) continue;
    bool king_side = target > from;
    int other = p->chess960 ? CastleKingTarget(c, king_side) : p->castle_rook[CastleIndex(c, king_side)];
    if (other == to && MoveIsLegal(p, c, e->move)) return e->move;
  }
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
    if (m && !IsLegalMoveOf(p, m)) {
      MOVE castling = CastlingWrittenOtherwise(p, m);
      if (castling) m = castling;
    }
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

// ------------------------------------------------------------ searches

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
  // A search thread may be reading the clocks (its look at the time).
  if ((v = LimitValue(rest, "wtime"))) AtomicStore(PBlock.clock[WHITE], atof(v) / 1000 > 0 ? atof(v) / 1000 : 0);
  if ((v = LimitValue(rest, "btime"))) AtomicStore(PBlock.clock[BLACK], atof(v) / 1000 > 0 ? atof(v) / 1000 : 0);
  if ((v = LimitValue(rest, "winc")) && stm == WHITE) PBlock.increment = atof(v) / 1000;
  if ((v = LimitValue(rest, "binc")) && stm == BLACK) PBlock.increment = atof(v) / 1000;
  if ((v = LimitValue(rest, "movestogo"))) {
    PBlock.level_moves = 40;
    PBlock.moves_to_go = (int16_t)std::clamp<int>(ReadInt(v), 0, 10000);
    PBlock.max_depth = MAX_DEPTH;
    PBlock.node_limit = 0;
  }
  if ((v = LimitValue(rest, "depth"))) {
    PBlock.max_depth = (int8_t)std::clamp<int>(ReadInt(v), 0, MAX_DEPTH);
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
    PBlock.max_depth = MAX_DEPTH;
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
    // A search still running ends first: its threads read the limits that
    // this line is about to replace.
    StopSearchAndWait();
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
    AtomicStore(PBlock.stop_search, STOP_NORMAL);
    PBlock.hold_report = 0;
    computer = NEITHER_SIDE;
    AtomicStore(PBlock.search_mode, SEARCH_THINK);
  }
  if (!strcmp(command, "quit")) {
    AtomicStore(PBlock.stop_search, STOP_COMMAND);
    AtomicStore(PBlock.quit, 1);
  }
  ReadLimits(rest);
}
