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

// Whether m is one of the legal moves of the position.
static int IsLegalMoveOf(POSITION *p, MOVE m) {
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
  if (strstr(rest, "startpos")) SetGamePosition(fen_opn);
  else if (strstr(rest, "fen")) {
    if (strlen(rest) > 4) SetGamePosition(rest + 4);
    else SetGamePosition("");
  } else
    return;
  if (moves) PlayMoveList(moves + 5);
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
  if (!strcmp(command, "ucinewgame")) {
    PBlock.level_moves = 0;
    PBlock.increment = 0;
    AtomicStore(PBlock.stop_search, 2);
    PBlock.level_time = 60;
    PBlock.clock[0] = PBlock.clock[1] = 60;
    ThreadData[0]->position.undo_count = 0;
  }
  if (!strcmp(command, "position")) Position(rest);
  if (!strcmp(command, "quit")) {
    AtomicStore(PBlock.stop_search, 2);
    AtomicStore(PBlock.quit, 1);
  }
}
