// The UCI language: identification and options, positions and move
// lists, search requests with their limits, ponderhit, stop and quit.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "eval/eval.h"
#include "eval/nnue.h"
#include "eval/paramfile.h"
#include "frontend/session.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "movegen/movegen.h"
#include "output/output.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/ttable.h"

// ------------------------------------------------------------ options

enum { OPTION_SPIN, OPTION_CHECK, OPTION_BUTTON, OPTION_STRING };

// One option offered to the interface: the "uci" reply describes it from
// here, and "setoption" finds it here by its exact name and hands the
// value text to its Set. Spin options have a range and a default; a check
// option's default is 1 for true. A string option's value is the whole
// rest of the line (a file name may hold blanks); the others take its
// first word.
struct UCI_OPTION {
  const char *name;
  int type;
  int initial, low, high;
  void (*Set)(const UCI_OPTION &option, const char *value);
};

// Whether a text is the word, whatever the case of its letters.
static bool SameWord(const char *text, const char *word) {
  for (; *text && *word; text++, word++)
    if (tolower((unsigned char)*text) != tolower((unsigned char)*word)) return false;
  return !*text && !*word;
}

// A spin option's value: a whole number at the start of the text, clamped
// to the option's range. A text that starts with no number is a slip of
// the interface or its user, not the lowest value: the option stays as it
// was and one line says so.
static bool SpinValue(const UCI_OPTION &o, const char *value, int *n) {
  const char *s = value;
  if (*s == '-' || *s == '+') s++;
  if (!isdigit((unsigned char)*s)) {
    ShowMessageF("info string %s: \"%.32s\" is not a number, the value in force stays", o.name, value);
    return false;
  }
  *n = std::clamp<int>(ReadInt(value), o.low, o.high);
  return true;
}

// A check option's value: true or false, in any case; anything else keeps
// the option as it was, with one line.
static bool CheckValue(const UCI_OPTION &o, const char *value, int *on) {
  if (SameWord(value, "true") || SameWord(value, "false")) {
    *on = SameWord(value, "true");
    return true;
  }
  ShowMessageF("info string %s: \"%.32s\" is neither true nor false, the value in force stays", o.name, value);
  return false;
}

// A size the machine cannot give keeps the table in force: the engine
// must not die under its interface in the middle of a game. The table is
// allocated again at its old size (emptied, under new keys), or at 0 MB
// should even that fail.
static void SetHash(const UCI_OPTION &o, const char *value) {
  int wanted;
  if (!SpinValue(o, value, &wanted)) return;
  StopSearchAndWait();
  int old = PBlock.hash_mb;
  PBlock.hash_mb = (int16_t)wanted;
  if (ResizeTTable() != 0) {
    PBlock.hash_mb = (int16_t)old;
    if (ResizeTTable() != 0) {
      PBlock.hash_mb = 0;
      ResizeTTable();
    }
    ResumeHashUse();
    ShowMessageF("info string Hash %d MB cannot be allocated, the table stays at %d MB", wanted, PBlock.hash_mb);
    return;
  }
  ResumeHashUse();
  ShowMessageF("info string Hash size set to %dM bytes", PBlock.hash_mb);
}

// A count the system refuses keeps the threads that could be started (or
// the old count when not even one could).
static void SetThreads(const UCI_OPTION &o, const char *value) {
  int count;
  if (!SpinValue(o, value, &count)) return;
  if (count == PBlock.num_threads) {
    ShowMessageF("info string Threads set to %d", count);
    return;
  }
  int old = PBlock.num_threads;
  KillThreadPool(old);
  PBlock.num_threads = (int8_t)count;
  int started = CreateThreadPool();
  if (started == count) {
    ShowMessageF("info string Threads set to %d", count);
    return;
  }
  if (started < 1) {
    PBlock.num_threads = (int8_t)old;
    started = CreateThreadPool();
    if (started < 1) {
      ShowMessage("info string no search thread can be started");
      exit(1);
    }
  }
  PBlock.num_threads = (int8_t)started;
  ShowMessageF("info string %d search threads cannot be started, %d run", count, started);
}

static void SetPonder(const UCI_OPTION &o, const char *value) {
  int on;
  if (CheckValue(o, value, &on)) PBlock.ponder = (int16_t)on;
}

static void SetMultiPV(const UCI_OPTION &o, const char *value) {
  int n;
  if (!SpinValue(o, value, &n)) return;
  PBlock.multipv = (int16_t)n;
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
  int ms;
  if (!SpinValue(o, value, &ms)) return;
  PBlock.comm_overhead = ms / 1000.0;
  ShowMessageF("info string Communication Overhead set to %d", ms);
}

static void SetOwnBook(const UCI_OPTION &o, const char *value) {
  int on;
  if (!CheckValue(o, value, &on)) return;
  PBlock.own_book = (uint8_t)on;
  ShowMessageF("info string OwnBook set to %d", PBlock.own_book);
}

// Positions set up from now on castle by the Chess960 rules, and castling
// moves are written and read as the king taking its own rook (e1h1).
static void SetChess960(const UCI_OPTION &o, const char *value) {
  int on;
  if (CheckValue(o, value, &on)) PBlock.chess960 = (uint8_t)on;
}

static void SetLog(const UCI_OPTION &o, const char *value) {
  int on;
  if (!CheckValue(o, value, &on)) return;
  PBlock.logging = (int16_t)on;
  ShowMessageF("info string Log set to %d", PBlock.logging);
}

// A weaker level for playing people, and how strong it plays; in force
// from the next search on.
static void SetLimitStrength(const UCI_OPTION &o, const char *value) {
  int on;
  if (!CheckValue(o, value, &on)) return;
  PBlock.limit_strength = (uint8_t)on;
  ShowMessageF("info string UCI_LimitStrength set to %d", PBlock.limit_strength);
}

static void SetElo(const UCI_OPTION &o, const char *value) {
  int elo;
  if (!SpinValue(o, value, &elo)) return;
  PBlock.uci_elo = (int16_t)elo;
  STRENGTH s = StrengthOfElo(PBlock.uci_elo);
  ShowMessageF("info string UCI_Elo set to %d: %lld nodes a move%s", PBlock.uci_elo, (long long)s.nodes,
               s.net ? ", with the net" : "");
}

// A parameter file over the built-in defaults; empty restores them.
static void SetParamFile(const UCI_OPTION &, const char *value) {
  char message[PARAM_MESSAGE];
  int loaded = UseParamFile(value, message);
  ShowMessageF("info string %s%s", message, loaded ? "" : "; the parameters in force stay");
}

// Endgame tablebases: the folders are read only while no search runs.
static void SetSyzygyPath(const UCI_OPTION &, const char *value) {
  StopSearchAndWait();
  SetTablebasePath(value);
}

static void SetSyzygyProbeDepth(const UCI_OPTION &o, const char *value) {
  int depth;
  if (!SpinValue(o, value, &depth)) return;
  tb_settings.probe_depth = depth;
  ShowMessageF("info string SyzygyProbeDepth set to %d", tb_settings.probe_depth);
}

static void SetSyzygy50MoveRule(const UCI_OPTION &o, const char *value) {
  int on;
  if (!CheckValue(o, value, &on)) return;
  tb_settings.rule50 = on;
  ShowMessageF("info string Syzygy50MoveRule set to %d", tb_settings.rule50);
}

static void SetSyzygyProbeLimit(const UCI_OPTION &o, const char *value) {
  int pieces;
  if (!SpinValue(o, value, &pieces)) return;
  SetTablebaseLimit(pieces);
  ShowMessageF("info string SyzygyProbeLimit set to %d", tb_settings.probe_limit);
}

// The network evaluation in place of the built-in one, from the next
// search on; the caches hold the other evaluation's scores.
static void SetUseNnue(const UCI_OPTION &o, const char *value) {
  int on;
  if (!CheckValue(o, value, &on)) return;
  StopSearchAndWait();
  const NNUE_NET *net = NnueNet();
  if (on && !net) {
    nnue_enabled = 0;
    ShowMessage("info string Use NNUE: no net is loaded, the built-in evaluation stays");
    return;
  }
  nnue_enabled = on;
  ClearEvalCaches();
  if (on) ShowMessageF("info string Use NNUE set to 1, net %s, width %d", net->name, net->width);
  else ShowMessage("info string Use NNUE set to 0");
}

// A net file, or the embedded net for an empty value. A file refused
// leaves the net in force, with one line saying why.
static void SetEvalFile(const UCI_OPTION &, const char *value) {
  StopSearchAndWait();
  char message[NNUE_MESSAGE];
  int loaded = NnueUseEvalFile(value, message);
  if (loaded) ClearEvalCaches();
  ShowMessageF("info string %s%s", message, loaded ? "" : "; the net in force stays");
}

// In the order of the "uci" reply.
static const UCI_OPTION UciOptions[] = {
    {"Hash", OPTION_SPIN, DEFAULT_HASH_MB, 0, 8192, SetHash},
    {"Threads", OPTION_SPIN, DEFAULT_THREADS, 1, MAX_THREADS, SetThreads},
    {"Ponder", OPTION_CHECK, DEFAULT_PONDER, 0, 1, SetPonder},
    {"MultiPV", OPTION_SPIN, DEFAULT_MULTIPV, 1, 20, SetMultiPV},
    {"Clear Hash", OPTION_BUTTON, 0, 0, 0, ClearHash},
    {"Communication Overhead", OPTION_SPIN, DEFAULT_OVERHEAD_MS, 0, 5000, SetOverhead},
    {"OwnBook", OPTION_CHECK, 0, 0, 1, SetOwnBook},
    {"Log", OPTION_CHECK, 0, 0, 1, SetLog},
    {"ParamFile", OPTION_STRING, 0, 0, 0, SetParamFile},
    {"UCI_Chess960", OPTION_CHECK, 0, 0, 1, SetChess960},
    {"UCI_LimitStrength", OPTION_CHECK, 0, 0, 1, SetLimitStrength},
    {"UCI_Elo", OPTION_SPIN, ELO_DEFAULT, ELO_LOWEST, ELO_HIGHEST, SetElo},
    {"SyzygyPath", OPTION_STRING, 0, 0, 0, SetSyzygyPath},
    {"SyzygyProbeDepth", OPTION_SPIN, TB_PROBE_DEPTH_DEFAULT, 1, 100, SetSyzygyProbeDepth},
    {"Syzygy50MoveRule", OPTION_CHECK, TB_RULE50_DEFAULT, 0, 1, SetSyzygy50MoveRule},
    {"SyzygyProbeLimit", OPTION_SPIN, TB_PROBE_LIMIT_DEFAULT, 0, 7, SetSyzygyProbeLimit},
    {"Use NNUE", OPTION_CHECK, 0, 0, 1, SetUseNnue},
    {"EvalFile", OPTION_STRING, 0, 0, 0, SetEvalFile},
};

static void ShowOption(const UCI_OPTION &o) {
  switch (o.type) {
    case OPTION_SPIN:
      ShowMessageF("option name %s type spin default %d min %d max %d", o.name, o.initial, o.low, o.high);
      break;
    case OPTION_CHECK:
      ShowMessageF("option name %s type check default %s", o.name, o.initial ? "true" : "false");
      break;
    case OPTION_STRING: ShowMessageF("option name %s type string default <empty>", o.name); break;
    default: ShowMessageF("option name %s type button", o.name);
  }
}

static void Identify() {
  ShowMessageF("id name %s", version);
  ShowMessage("id author Brannoc");
  for (const UCI_OPTION &o : UciOptions) ShowOption(o);
  // With "-tunables" every value of a parameter file is offered as a spin
  // option too, for tuners that drive the engine through its options.
  char name[64];
  int value, low, high;
  for (int i = 0; uci_tunables && ParamAt(&Personality, i, name, sizeof name, &value, &low, &high); i++)
    ShowMessageF("option name %s type spin default %d min %d max %d", name, value, low, high);
  PBlock.logging = 0;
  PBlock.own_book = 0;
  ShowMessage("uciok");
  PBlock.protocol = PROTOCOL_UCI;
}

// A string option takes the whole value, the others its first word. Any
// value of a parameter file is an option too, by its name there, whether
// or not "-tunables" listed it: a tuner sets it like any spin option. 0
// when nothing has the name.
static int SetNamedOption(const char *name, const char *word, const char *whole) {
  for (const UCI_OPTION &o : UciOptions)
    if (!strcmp(name, o.name)) {
      o.Set(o, o.type == OPTION_STRING ? whole : word);
      return 1;
    }
  int index;
  const PARAM *f = SingleValue(name, &index);
  if (!f) return 0;
  const UCI_OPTION param = {name, OPTION_SPIN, 0, f->low, f->high, nullptr};
  int number;
  if (SpinValue(param, word, &number)) SetParamValue(*f, index, number);
  return 1;
}

// The word "value" in a setoption line after the name's start: standing
// alone between blanks, so that a name holding it ("knight_value_op") is
// not cut there.
static const char *ValueWord(const char *s) {
  for (const char *at = strstr(s, "value"); at; at = strstr(at + 1, "value"))
    if (at > s && IsBlank(at[-1]) && (!at[5] || IsBlank(at[5]))) return at;
  return nullptr;
}

// "setoption name NAME [value VALUE]": the name runs from after "name" to
// the word "value", blanks trimmed; the value is the first word after it.
void UciSetOption(const char *rest) {
  const char *name = strstr(rest, "name");
  if (!name) return;
  name += 4;
  const char *value_at = ValueWord(name);
  const char *name_end = value_at ? value_at : name + strlen(name);
  while (IsBlank(*name)) name++;
  while (name_end > name && IsBlank(name_end[-1])) name_end--;
  char option[128];
  int n = (int)(name_end - name) < 127 ? (int)(name_end - name) : 127;
  memcpy(option, name, (size_t)n);
  option[n] = 0;
  // A string value (a file name, a list of folders) may be long.
  char value[129] = "", whole[2048] = "";
  if (value_at) {
    strcpy(value, GetWord(value_at + 5));
    const char *s = value_at + 5;
    while (*s == ' ' || *s == '\t') s++;
    snprintf(whole, sizeof whole, "%s", s);
    size_t n = strlen(whole);
    while (n > 0 && (whole[n - 1] == ' ' || whole[n - 1] == '\t')) whole[--n] = 0;
  }
  SetNamedOption(option, value, whole);
}

int ApplyOption(const char *name, const char *value) { return SetNamedOption(name, GetWord(value), value); }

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

// A move word of the interface as the legal move of p it names (a castling
// written either way), else 0; *parsed is the word's move, 0 when the word
// is not in coordinate notation.
static MOVE LegalMoveOfWord(POSITION *p, const char *word, int length, MOVE *parsed) {
  MOVE m = *parsed = ParseCoordinate(word, length);
  if (m && !IsLegalMoveOf(p, m)) {
    MOVE castling = CastlingWrittenOtherwise(p, m);
    if (castling) m = castling;
  }
  return m && IsLegalMoveOf(p, m) ? m : 0;
}

// The moves of a "position" line are played one by one; a word that is not
// a legal move in its position ends the list, with one line saying so.
static void PlayMoveList(const char *text) {
  POSITION *p = GamePosition();
  const char *s = text;
  for (;;) {
    while (IsBlank(*s)) s++;
    if (!*s) break;
    int length = (int)strcspn(s, " \t");
    MOVE parsed, m = LegalMoveOfWord(p, s, length, &parsed);
    if (!m) {
      ShowMessageF("info string move %.*s refused: %s", length > 16 ? 16 : length, s,
                   parsed ? "not legal in this position" : "not a move in coordinate notation");
      break;
    }
    PlayGameMove(m);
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
  while (IsBlank(*at)) at++;
  return at;
}

// The clock and limit words of a "go" line; no other line sets a limit (a
// file name holding "wtime" is a name).
static void ReadLimits(const char *rest) {
  const char *v;
  int stm = GamePosition()->stm;
  // A search thread may be reading the clocks (its look at the time).
  if ((v = LimitValue(rest, "wtime"))) AtomicStore(PBlock.clock[WHITE], atof(v) / 1000 > 0 ? atof(v) / 1000 : 0);
  if ((v = LimitValue(rest, "btime"))) AtomicStore(PBlock.clock[BLACK], atof(v) / 1000 > 0 ? atof(v) / 1000 : 0);
  if ((v = LimitValue(rest, "winc")) && stm == WHITE) PBlock.increment = atof(v) / 1000;
  if ((v = LimitValue(rest, "binc")) && stm == BLACK) PBlock.increment = atof(v) / 1000;
  if ((v = LimitValue(rest, "movestogo"))) {
    PBlock.level_moves = LEVEL_MOVES_TO_GO;
    PBlock.moves_to_go = (int16_t)std::clamp<int>(ReadInt(v), 0, 10000);
    PBlock.max_depth = MAX_DEPTH;
    PBlock.node_limit = 0;
  }
  // A search answers a move whenever there is one: a depth of 0 or less
  // searches one ply.
  if ((v = LimitValue(rest, "depth"))) {
    PBlock.max_depth = (int8_t)std::clamp<int>(ReadInt(v), 1, MAX_DEPTH);
    PBlock.level_moves = LEVEL_PER_MOVE;
    PBlock.level_time = 600;
  }
  if ((v = LimitValue(rest, "nodes"))) {
    long long nodes = strtoll(v, nullptr, 10);
    PBlock.node_limit = nodes > 0 ? nodes : 0;
    PBlock.level_moves = LEVEL_PER_MOVE;
    PBlock.level_time = UCI_NO_TIME_LIMIT;
  }
  if ((v = LimitValue(rest, "movetime"))) {
    PBlock.level_time = atof(v) / 1000 > 0 ? atof(v) / 1000 : 0;
    PBlock.level_moves = LEVEL_PER_MOVE;
    PBlock.increment = 0;
  }
  if (strstr(rest, "infinite")) {
    PBlock.level_moves = LEVEL_PER_MOVE;
    PBlock.increment = 0;
    PBlock.max_depth = MAX_DEPTH;
    PBlock.level_time = UCI_NO_TIME_LIMIT;
    PBlock.node_limit = 0;
  }
}

// "ucinewgame": the clocks of a new game, an empty history and table.
static void UciNewGame(char *) {
  PBlock.level_moves = LEVEL_CLOCK;
  PBlock.increment = 0;
  // The table is emptied only once no thread uses it any more.
  StopSearchAndWait();
  PBlock.level_time = 60;
  PBlock.clock[0] = PBlock.clock[1] = 60;
  GamePosition()->undo_count = 0;
  GamePosition()->history_start = 0;
  if (PBlock.hash_use) ClearTTable();
}

// The words of a "go" line that are no move of a "searchmoves" list.
static bool GoKeyword(const char *word, int length) {
  static const char *const keywords[] = {"searchmoves", "ponder", "wtime", "btime", "winc",     "binc",
                                         "movestogo",   "depth",  "nodes", "mate",  "movetime", "infinite"};
  for (const char *k : keywords)
    if ((int)strlen(k) == length && !strncmp(word, k, (size_t)length)) return true;
  return false;
}

// "searchmoves M1 M2 ...": the moves the search may play, every word up to
// the next keyword of the line (letters in either case). A word that is no
// legal move of the game position is left out, and one line names those
// left out; a list without one legal move leaves every move to the
// search: an answer must still be a legal move.
static void ReadSearchMoves(const char *rest) {
  PBlock.search_move_count = 0;
  const char *s = strstr(rest, "searchmoves");
  if (!s) return;
  s += strlen("searchmoves");
  POSITION *p = GamePosition();
  char dropped[200] = "";
  for (;;) {
    while (IsBlank(*s)) s++;
    int length = (int)strcspn(s, " \t");
    if (!*s || GoKeyword(s, length)) break;
    char word[8] = "";
    MOVE parsed, m = 0;
    if (length < (int)sizeof word) {
      for (int k = 0; k < length; k++) word[k] = (char)tolower((unsigned char)s[k]);
      word[length] = 0;
      m = LegalMoveOfWord(p, word, length, &parsed);
    }
    int count = PBlock.search_move_count;
    size_t used = strlen(dropped);
    if (!m) snprintf(dropped + used, sizeof dropped - used, " %.*s", std::min(length, 16), s);
    else if (count < MAX_ROOT_MOVES &&
             std::find(PBlock.search_moves, PBlock.search_moves + count, m) == PBlock.search_moves + count)
      PBlock.search_moves[PBlock.search_move_count++] = m;
    s += length;
  }
  if (dropped[0])
    ShowMessageF("info string searchmoves: not legal here, left out:%s%s", dropped,
                 PBlock.search_move_count ? "" : "; every move is searched");
}

// "mate N": the search ends at a mate in N moves or fewer. Without a clock
// or a time per move it has no time limit: it runs until it finds one, its
// depth runs out, or "stop".
static void ReadMateLimit(const char *rest) {
  const char *v = LimitValue(rest, "mate");
  PBlock.mate_moves = v ? (int16_t)std::clamp<int>(ReadInt(v), 0, MATE_SEARCH_MOVES) : 0;
  if (PBlock.mate_moves && !strstr(rest, "wtime") && !strstr(rest, "btime") && !strstr(rest, "movetime")) {
    PBlock.level_moves = LEVEL_PER_MOVE;
    PBlock.level_time = UCI_NO_TIME_LIMIT;
  }
}

// "go": a search request and its limits.
static void Go(char *rest) {
  // A search still running ends first: its threads read the limits that
  // this line is about to replace.
  StopSearchAndWait();
  // A ponder or infinite search still running is reported before the new
  // one starts.
  if (AtomicLoad(PBlock.search_mode) == SEARCH_PONDER) AtomicStore(PBlock.search_mode, SEARCH_THINK);
  PBlock.hold_report = 0;
  // Interfaces send every go with its whole set of limits: a depth or
  // node limit of an earlier go does not carry over.
  PBlock.level_moves = LEVEL_CLOCK;
  PBlock.max_depth = (int8_t)std::max<int>(depth_setting, 1);
  PBlock.node_limit = 0;
  // The words only a go line carries.
  ReadSearchMoves(rest);
  ReadMateLimit(rest);
  PBlock.infinite_request = strstr(rest, "infinite") != nullptr;
  PBlock.search_request = strstr(rest, "ponder") ? SEARCH_PONDER : SEARCH_THINK;
  computer = GamePosition()->stm;
  ReadLimits(rest);
}

static void PonderHit(char *) {
  if (AtomicLoad(PBlock.search_mode) == SEARCH_PONDER) AtomicStore(PBlock.search_mode, SEARCH_THINK);
}

// One go, one bestmove: a "stop" with no search to end (one that crossed
// the bestmove in the pipe, say) has nothing to answer.
static void Stop(char *) {
  if (!AtomicLoad(PBlock.search_mode)) return;
  AtomicStore(PBlock.stop_search, STOP_NORMAL);
  PBlock.hold_report = 0;
  PBlock.report_after = 0;
  computer = NEITHER_SIDE;
  AtomicStore(PBlock.search_mode, SEARCH_THINK);
}

static void Quit(char *) {
  AtomicStore(PBlock.stop_search, STOP_COMMAND);
  AtomicStore(PBlock.quit, 1);
}

// One UCI command: its name, and what it does with the rest of the line.
struct UCI_COMMAND {
  const char *name;
  void (*Run)(char *rest);
};

static const UCI_COMMAND UciCommands[] = {
    {"uci", [](char *) { Identify(); }},
    {"isready", [](char *) { ShowMessage("readyok"); }},
    {"setoption", [](char *rest) { UciSetOption(rest); }},
    {"ucinewgame", UciNewGame},
    {"position", Position},
    {"go", Go},
    {"ponderhit", PonderHit},
    {"stop", Stop},
    {"quit", Quit},
};

void UciCommand(char *line) {
  char *word = GetWord(line);
  char command[129];
  strcpy(command, word);
  // The rest of the line: after the first word and one separating character.
  const char *first = line;
  while (IsBlank(*first)) first++;
  char *rest = (char *)first + strlen(command);
  if (*rest) rest++;

  for (const UCI_COMMAND &c : UciCommands)
    if (!strcmp(command, c.name)) c.Run(rest);
}
