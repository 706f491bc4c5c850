// The game record: the moves on the game position's undo stack, stepped
// back and forth, loaded from a PGN file and appended to one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "frontend/display.h"
#include "frontend/record.h"
#include "frontend/session.h"
#include "frontend/words.h"
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "output/textfile.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"

void StopForNewPosition() {
  // Self-play ends first, so the stopped search's move is reported but
  // not played on a position it never searched.
  selfplay = 0;
  StopSearchAndReport();
}

void UndoCommand() {
  StopForNewPosition();
  if (GamePosition()->undo_count <= 0) return;
  UnmakeGameMove();
  ShowPosition();
}

void ForwardCommand() {
  StopForNewPosition();
  POSITION *p = GamePosition();
  int number = GamePly(p) / 2 + 1;
  MOVE m = ReplayGameMove();
  if (!m) return;
  char text[16];
  ShowMessageF("%d. move %s", number, MoveToStr(m, text));
  ShowPosition();
}

void JumpCommand(int ply) {
  StopForNewPosition();
  TakeBackGame();
  while (GamePly(GamePosition()) < ply && ReplayGameMove()) {}
  ShowBoard(GamePosition());
}

// ---------------------------------------------------------------- loading

// One line of a file, however long, without its line end; false at the
// end of the file.
static bool ReadFileLine(FILE *f, TEXT_LINE *line) {
  int got = ReadTextLine(f, line);
  if (got < 0) exit(1);
  CutLineEnd(line);
  return got > 0;
}

// The number of the first game (counted by its "[Event " line) with a line
// that holds the text; 0 when none has.
static int GameWithText(FILE *f, TEXT_LINE *line, const char *text) {
  int game = 0;
  while (ReadFileLine(f, line)) {
    if (strstr(line->text, "[Event ")) game++;
    if (game && strstr(line->text, text)) return game;
  }
  return 0;
}

// Where a move starts in a game-file word: after its move number.
static const char *MoveWordStart(const char *word) {
  const char *s = word;
  while (*s >= '0' && *s <= '9') s++;
  if (*s != '.') return word;
  while (*s == '.') s++;
  return s;
}

// Plays the movetext of one game: comments in braces, variations in
// parentheses (nested) and numeric annotations are passed over, and so
// are words without a move (move numbers, results).
static void PlayMoveText(const char *text) {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int comment = 0, variation = 0;
  for (char *word = NextWord(text); word; word = NextWord(nullptr)) {
    if (comment) {
      if (!strcmp(word, "}")) comment = 0;
      continue;
    }
    if (!strcmp(word, "{")) comment = 1;
    else if (!strcmp(word, "(")) variation++;
    else if (!strcmp(word, ")") && variation) variation--;
    else if (!variation && word[0] != '$' && (strpbrk(word, LETTERS) || strstr(word, "0-0"))) {
      MOVE m;
      if (!ReadGameMove(word, &m)) {
        ShowMessageF("can't parse move '%s'", MoveWordStart(word));
        return;
      }
      PlayGameMove(m);
    }
  }
}

// The length of a movetext line before a ";" comment, which runs to the end
// of the line unless it stands inside a brace comment; in_comment carries
// an open brace comment from line to line.
static size_t MoveTextLength(const char *text, bool *in_comment) {
  size_t n = 0;
  for (; text[n]; n++) {
    if (text[n] == '{') *in_comment = true;
    else if (text[n] == '}') *in_comment = false;
    else if (text[n] == ';' && !*in_comment) break;
  }
  return n;
}

void LoadGame(const char *file, const char *selector) {
  FILE *f = fopen(file, "r");
  if (!f) {
    ShowMessageF("can't open %s", file);
    return;
  }
  TEXT_LINE line = {};
  int wanted = 1;
  if (selector[0] >= '0' && selector[0] <= '9') {
    wanted = ReadInt(selector) > 0 ? ReadInt(selector) : 1;
  } else if (selector[0]) {
    wanted = GameWithText(f, &line, selector);
    rewind(f);
  }

  // The wanted game's set-up position and its movetext as one text, so
  // that comments may run over lines.
  char fen[256] = "";
  char *moves = nullptr;
  size_t length = 0;
  int game = 0;
  bool found = false, in_comment = false;
  while (wanted && ReadFileLine(f, &line)) {
    if (strstr(line.text, "[Event ")) game++;
    if (game < wanted) continue;
    if (game > wanted) break;
    found = true;
    // A "%" line is an escape line for other programs.
    if (line.text[0] == '%') continue;
    if (line.text[0] == '[' && !in_comment) {
      if (!strncmp(line.text, "[FEN \"", 6))
        snprintf(fen, sizeof fen, "%.*s", (int)strcspn(line.text + 6, "\""), line.text + 6);
      continue;
    }
    size_t n = MoveTextLength(line.text, &in_comment);
    char *grown = (char *)realloc(moves, length + n + 2);
    if (!grown) exit(1);
    moves = grown;
    memcpy(moves + length, line.text, n);
    length += n;
    moves[length++] = ' ';
    moves[length] = 0;
  }
  fclose(f);
  free(line.text);

  if (!found) {
    if (selector[0] && !(selector[0] >= '0' && selector[0] <= '9'))
      ShowMessageF("no game with %s in %s", selector, file);
    else ShowMessageF("no game %d in %s", wanted, file);
  } else if (SetGamePosition(fen[0] ? fen : fen_opn)) {
    if (moves) PlayMoveText(moves);
    ShowBoard(GamePosition());
  }
  free(moves);
}

void LoadCommand(const char *file, const char *selector) {
  StopForNewPosition();
  ShowMessageF("loading %s, tag %s\n", file, selector);
  LoadGame(file, selector);
  PBlock.clock[0] = PBlock.clock[1] = PBlock.level_time;
}

// ---------------------------------------------------------------- saving

// Appends the game to "tmp.pgn": its set-up position with its move
// counters when that is not the initial one, the moves in SAN eleven to a
// line, and "*" as the result (a game without one is no game to PGN
// readers). A write that fails is reported in one line.
void SaveGame() {
  FILE *f = fopen("tmp.pgn", "a");
  if (!f) {
    ShowMessage("can't open tmp.pgn");
    return;
  }
  POSITION *p = GamePosition();
  int n = p->undo_count;
  TakeBackGame();
  fprintf(f, "[Event \"Unknown\"]\n");
  char fen[100];
  MakeEPD(p, fen);
  int clock, number;
  SetupCounters(p, &clock, &number);
  // Chess960 games say so, and always give their start (whose castling
  // field names the rooks' files where KQkq would not tell them).
  if (p->chess960) fprintf(f, "[Variant \"Chess960\"]\n");
  if (strcmp(fen, fen_opn) || p->chess960 || clock != 0 || number != 1)
    fprintf(f, "[SetUp \"1\"]\n[FEN \"%s %d %d\"]\n", fen, clock, number);
  fprintf(f, "\n");
  for (int i = 0; i < n; i++) {
    char coord[16], san[16], file_form[16], rank_form[16];
    MOVE m = p->undo[i].move;
    GenMoveStrings(p, m, coord, san, file_form, rank_form);
    fprintf(f, "%s ", san);
    MakeGameMove(m);
    if (i % 11 == 10) fprintf(f, "\n");
  }
  fprintf(f, "*\n\n");
  CloseWrites(f, "tmp.pgn");
}
