// The console command language.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "eval/paramfile.h"
#include "frontend/console.h"
#include "frontend/display.h"
#include "frontend/editor.h"
#include "frontend/record.h"
#include "frontend/session.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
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
#include "search/timing.h"
#include "search/ttable.h"
#include "tools/tools.h"

// Runs one line of console input. ConsoleCommand cuts the line into words, finds the first in the
// table ConsoleCommands and calls its handler; a first word that is not there is tried as a
// multipv setting and then as a move. The search commands do not search themselves: they leave
// limits, clocks and a request in PBlock, and end a running search through PBlock.stop_search.
// Handlers that replace the position, or that work in the search's own blocks, stop the running
// search before they touch either.
enum { MAX_WORDS = 8, WORD_SIZE = 128 };

// Analysis commands empty the table unless it is kept between analyses; a
// search still running is reported first and the table emptied after it.
static void ClearForAnalysis() {
  // A hash_use of 2 or more is the setting that keeps the table between analyses.
  if (PBlock.hash_use >= 2) return;
  if (AtomicLoad(PBlock.search_mode) || AnyThreadBusy()) clear_before_search = 1;
  else ClearTTable();
}

// "set": one parameter by its name (the selectivity depths, say), the
// selectivity all off, or the defaults back.
static void SetCommand(const char *name, const char *value) {
  int index;
  const PARAM *f = SingleValue(name, &index);
  if (f) {
    long number;
    if (!ReadWhole(value, &number)) {
      ShowMessageF("%s: \"%.32s\" is not a number, the value in force stays", name, value);
      return;
    }
    // The number is clamped while still a long, so a huge value ends at the parameter's limit
    // instead of wrapping in the cast. The message reads the stored value back and so shows the
    // number after clamping.
    SetParamValue(*f, index, (int)std::clamp<long>(number, f->low, f->high));
    ShowMessageF("%s set to %d", name, ParamGet(&Personality, *f, index));
    return;
  }
  if (!strcmp(name, "ss_off")) {
    // Off is not the same number everywhere: two depths go to 99 and three to 0. InitEval reads
    // none of the five, so the evaluation tables need no rebuilding here.
    Personality.NMP_depth = 99;
    Personality.RP_depth = 0;
    Personality.CNP_depth = 0;
    Personality.LMP_depth = 0;
    Personality.LMR_depth = 99;
    ShowMessage("selectivity set to OFF");
    return;
  }
  // Reached by any name not matched above, an empty one included. The whole set is replaced,
  // evaluation weights too, so InitEval must follow or the tables would still hold products of the
  // old weights.
  Personality = DefaultPersonality;
  InitEval();
  ShowMessage("selectivity set to default");
}

static void ShowParamLine(const char *line, void *) { ShowMessage(line); }

// "params FILE" puts a parameter file in force; "params" alone shows the
// parameters in force as a file holds them.
static void ParamsCommand(const char *line) {
  // The file name is taken from the whole line, not from the cut words, so that a name with blanks
  // inside stays in one piece.
  const char *file = line;
  while (*file == ' ' || *file == '\t') file++;
  file += 6;  // "params"
  while (*file == ' ' || *file == '\t') file++;
  if (!*file) {
    ParamLines(&Personality, 1, ShowParamLine, nullptr);
    return;
  }
  char name[140], message[PARAM_MESSAGE];
  // The name is copied because its trailing blanks are cut off in place; more than 139 characters
  // are truncated.
  snprintf(name, sizeof name, "%s", file);
  size_t n = strlen(name);
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t' || name[n - 1] == '\r')) name[--n] = 0;
  UseParamFile(name, message);
  ShowMessage(message);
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
  // The closing quote is part of the pattern, so asking for "pos.1" does not stop at "pos.10".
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
  // When no line matched, found is empty and the game position stays; the board is still shown and
  // the table emptied.
  if (strlen(found) > 8) SetGamePosition(found);
  ShowBoard(GamePosition());
  ClearTTable();
}

static void Level(const char *moves, const char *time, const char *inc) {
  PBlock.level_moves = (uint8_t)ReadInt(moves);
  double seconds;
  const char *colon = strchr(time, ':');
  // With a colon the time is minutes and seconds, without one it is seconds: "2:30" gives 2 * 60 +
  // 30 = 150, as atof stops at the colon, and "90" gives 90.
  if (colon) seconds = atof(time) * 60 + atof(colon + 1);
  else seconds = atof(time);
  PBlock.level_time = seconds;
  PBlock.clock[0] = PBlock.clock[1] = seconds;
  PBlock.increment = atof(inc);
  ShowMessageF("set level to %d moves in %0.2f seconds, inc %0.2f", ReadInt(moves), seconds, PBlock.increment);
}

static void PerftCommand(const char *arg) {
  // Perft works in a search thread's block and on its position, so no search may be running.
  StopSearchAndReport();
  int depth = ReadInt(arg);
  if (depth > 20) depth = 20;
  if (depth < 0) depth = 0;
  InitSearch();
  start = MonotonicSeconds();
  PBlock.elapsed = 0;
  THREAD_BLOCK *block = ThreadData[0];
  static MOVE tail[UNDO_SIZE];
  // Perft makes and takes back moves over the game's recorded moves past the current one. Without
  // saving and restoring them, moves taken back with "undo" could not be replayed.
  SaveRecordTail(tail);
  // Depth 0 counts the root itself: one leaf, nothing searched.
  if (depth == 0) block->nodes = 1;
  else Perft(block, block->position.stm, 1, depth);
  RestoreRecordTail(tail);
  GetElapsedTime();
  double nodes = (double)block->nodes;
  // The added 0.001 keeps the division finite when the count takes no measurable time.
  ShowMessageF("visited %0.0f nodes in %0.3f seconds, nps= %0.0f", nodes, PBlock.elapsed,
               nodes / (PBlock.elapsed + 0.001));
  AtomicStore(PBlock.search_mode, SEARCH_NONE);
}

static void SwapCommand() {
  POSITION *p = GamePosition();
  for (int sq = 0; sq < 64; sq++) {
    if (!p->board[sq]) continue;
    // The colour passed is the opposite of the piece's own, the side that could capture on the
    // square. Squares with a result of 0 are not printed.
    int score = swapoff1(p, PieceColour(p->board[sq]) ^ 1, NO_SQ, sq, Occupied(p));
    if (score) PrintF("sq= %s, swap= %d\n", tbl[sq], score);
  }
}

static void MoveCommand(const char *text) {
  char buffer[WORD_SIZE + 2];
  snprintf(buffer, sizeof buffer, "%s", text);
  MOVE m;
  // The text is checked before anything is stopped, so a mistyped word leaves a running search
  // alone.
  if (!IsValidMove(buffer, &m)) return;
  // The search of the old position is reported before the move changes it.
  StopForNewPosition();
  POSITION *p = GamePosition();
  // The number is taken before the move is played: plies 0 and 1 both give 1, and ply 2 gives 2.
  int number = GamePly(p) / 2 + 1;
  PlayGameMove(m);
  ShowMessageF("%d. move %s", number, buffer);
  ShowPosition();
}

// A console line cut into words (words[0] is the command), with the whole
// line for the commands that read it as one text.
struct CONSOLE_LINE {
  // Words the line does not have are empty strings, so a handler may read any of them without
  // checking a count.
  char words[MAX_WORDS][WORD_SIZE];
  // Points into the caller's buffer and is valid only while the command runs.
  const char *line;
};

static void NewGame(const CONSOLE_LINE &) {
  StopForNewPosition();
  SetGamePosition(fen_opn);
  computer = NEITHER_SIDE;
  // Both clocks start from level_time, whichever command set it last.
  PBlock.clock[0] = PBlock.clock[1] = PBlock.level_time;
  ShowPosition();
}

static void FenCommand(const CONSOLE_LINE &c) {
  StopForNewPosition();
  // Skips "fen ", counting on the command standing at the very start of the line. A bare "fen"
  // passes an empty text.
  SetGamePosition(strlen(c.line) > 4 ? c.line + 4 : "");
  ShowPosition();
}

static void ForceCommand(const CONSOLE_LINE &) {
  // Only asks the search to end and does not wait for it.
  AtomicStore(PBlock.stop_search, STOP_COMMAND);
  computer = NEITHER_SIDE;
}

static void QuitCommand(const CONSOLE_LINE &) {
  AtomicStore(PBlock.stop_search, STOP_COMMAND);
  AtomicStore(PBlock.quit, 1);
}

// "go [DEPTH]": analysis to a depth (the deepest without one).
static void Go(const CONSOLE_LINE &c) {
  // This and the next line replace whatever "level" had set, which stays replaced after the
  // analysis.
  PBlock.level_moves = LEVEL_PER_MOVE;
  PBlock.level_time = CONSOLE_NO_TIME_LIMIT;
  int depth = ReadInt(c.words[1]);
  PBlock.max_depth = (int8_t)(depth >= 0 && depth < MAX_DEPTH ? depth : MAX_DEPTH);
  ClearForAnalysis();
  // This is only a request; StartSearch acts on it later.
  PBlock.search_request = SEARCH_ANALYSE;
}

// "an": analysis until ".", with every search line shown.
static void Analyse(const CONSOLE_LINE &) {
  PBlock.level_moves = LEVEL_PER_MOVE;
  PBlock.max_depth = MAX_DEPTH;
  PBlock.level_time = CONSOLE_NO_TIME_LIMIT;
  AtomicStore(PBlock.noise, 0.0);
  computer = NEITHER_SIDE;
  PBlock.search_request = SEARCH_ANALYSE;
  // The order with the request above does not matter: ClearForAnalysis looks at search_mode and
  // the threads, not at search_request.
  ClearForAnalysis();
}

static void DepthCommand(const CONSOLE_LINE &c) {
  int depth = ReadInt(c.words[1]);
  // Clamped before the narrowing, since 300 cast straight to int8_t would become 44.
  PBlock.max_depth = (int8_t)(depth > MAX_DEPTH ? MAX_DEPTH : depth < 0 ? 0 : depth);
}

// "mv": the program thinks for the side to move and plays.
static void ThinkCommand(const CONSOLE_LINE &) {
  // The colour is remembered as well as the request made, so a later "time" knows which clock it
  // sets.
  computer = GamePosition()->stm;
  PBlock.search_request = SEARCH_THINK;
}

// "time S": the clock of the side the program plays.
static void TimeCommand(const CONSOLE_LINE &c) {
  // With NEITHER_SIDE the command does nothing, which also keeps the index within the two clocks.
  if (computer == 0 || computer == 1) PBlock.clock[computer] = atof(c.words[1]);
}

static void SelfPlay(const CONSOLE_LINE &) {
  PBlock.ponder = 0;
  // CompleteSearch plays on while this is set, and StopForNewPosition ends it. Pondering, switched
  // off above, is not switched on again here.
  selfplay = 1;
  PBlock.search_request = SEARCH_THINK;
}

static void EvalCommand(const CONSOLE_LINE &) {
  // ShowEvalInfo runs a short search of its own on the shared thread data, so a running one must
  // be over first.
  StopSearchAndReport();
  ShowEvalInfo();
  AtomicStore(PBlock.search_mode, SEARCH_NONE);
}

static void EditCommand(const CONSOLE_LINE &) {
  StopForNewPosition();
  EditBoard();
  // Shows the position now in force, which is the old one if the edited board was refused.
  ShowBoard(GamePosition());
}

static void TuneLine(const CONSOLE_LINE &c) {
  // Without both words nothing happens, and a running search goes on.
  if (c.words[1][0] && c.words[2][0]) {
    StopSearchAndReport();
    TuneCommand(c.words[1], ReadInt(c.words[2]));
  }
}

static void BookCommand(const CONSOLE_LINE &) {
  StopSearchAndReport();
  if (game_from_start) GetCandidates(GamePosition(), 1);
  else ShowMessage("no book: the game did not begin at the initial position");
  ShowMessage("");
}

static void MakeBookCommand(const CONSOLE_LINE &) {
  StopSearchAndReport();
  CreateBook();
}

static void MultiPVCommand(const CONSOLE_LINE &c) { PBlock.multipv = (int16_t)ReadInt(c.words[1]); }

// One console command: its name, and what it does with the line.
struct CONSOLE_COMMAND {
  const char *name;
  void (*Run)(const CONSOLE_LINE &c);
};

// Names are compared whole, and no name occurs twice, so the order of the entries is free. The
// lambdas capture nothing, which is what lets them convert to the plain function pointer Run.
static const CONSOLE_COMMAND ConsoleCommands[] = {
    {"new", NewGame},
    {"fen", FenCommand},
    {"force", ForceCommand},
    {"quit", QuitCommand},
    {"go", Go},
    {"an", Analyse},
    {".", [](const CONSOLE_LINE &) { AtomicStore(PBlock.stop_search, STOP_COMMAND); }},
    {"mv", ThinkCommand},
    {"bd", [](const CONSOLE_LINE &) { ShowPosition(); }},
    {"level", [](const CONSOLE_LINE &c) { Level(c.words[1], c.words[2], c.words[3]); }},
    {"depth", DepthCommand},
    {"sd", DepthCommand},
    {"time", TimeCommand},
    {"ponder", [](const CONSOLE_LINE &c) { PBlock.ponder = (int16_t)ReadInt(c.words[1]); }},
    {"self", SelfPlay},
    {"get", [](const CONSOLE_LINE &c) { GetTestPosition(c.words[1]); }},
    {"noise", [](const CONSOLE_LINE &c) { PBlock.noise = atof(c.words[1]); }},
    {"hash", [](const CONSOLE_LINE &c) { SetHashUse(ReadInt(c.words[1])); }},
    {"ev", EvalCommand},
    {"trace", [](const CONSOLE_LINE &c) { SetMoveTrace(ReadInt(c.words[1])); }},
    {"lmr", [](const CONSOLE_LINE &) { PrintLMRTables(); }},
    {"debug", [](const CONSOLE_LINE &c) { PBlock.debug = (int16_t)ReadInt(c.words[1]); }},
    {"undo", [](const CONSOLE_LINE &) { UndoCommand(); }},
    {"[", [](const CONSOLE_LINE &) { UndoCommand(); }},
    {"]", [](const CONSOLE_LINE &) { ForwardCommand(); }},
    {"load", [](const CONSOLE_LINE &c) { LoadCommand(c.words[1], c.words[2]); }},
    {"save", [](const CONSOLE_LINE &) { SaveGame(); }},
    {"jump", [](const CONSOLE_LINE &c) { JumpCommand(ReadInt(c.words[1])); }},
    {"edit", EditCommand},
    {"set", [](const CONSOLE_LINE &c) { SetCommand(c.words[1], c.words[2]); }},
    // The options of the UCI language, by the same words (Use NNUE, EvalFile...).
    {"setoption", [](const CONSOLE_LINE &c) { UciSetOption(c.line); }},
    {"params", [](const CONSOLE_LINE &c) { ParamsCommand(c.line); }},
    {"tune", TuneLine},
    {"perft", [](const CONSOLE_LINE &c) { PerftCommand(c.words[1]); }},
    {"swap", [](const CONSOLE_LINE &) { SwapCommand(); }},
    {"book", BookCommand},
    {"mkbook", MakeBookCommand},
    {"move", [](const CONSOLE_LINE &c) { MoveCommand(c.words[1]); }},
};

void ConsoleCommand(char *line) {
  CONSOLE_LINE c;
  c.line = line;
  int count = 0;
  for (auto &w : c.words) w[0] = 0;
  // Words past the eighth are not stored, though handlers that read c.line still see them.
  for (const char *s = line; *s && count < MAX_WORDS;) {
    if (IsBlank(*s)) {
      s++;
      continue;
    }
    int n = 0;
    while (*s && !IsBlank(*s)) {
      // Characters past the 127th are dropped but still consumed, so the rest of a long word does
      // not turn up as the next word.
      if (n < WORD_SIZE - 1) c.words[count][n++] = *s;
      s++;
    }
    c.words[count++][n] = 0;
  }
  const char *cmd = c.words[0];
  for (const CONSOLE_COMMAND &command : ConsoleCommands)
    if (!strcmp(cmd, command.name)) {
      command.Run(c);
      return;
    }
  // Any word holding "multipv" sets it; any other word is read as a move.
  if (strstr(cmd, "multipv")) MultiPVCommand(c);
  else MoveCommand(cmd);
}
