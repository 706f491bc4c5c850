// Training positions from engine games: the moves of a PGN collection and
// the engine scores in their comments are read game by game, each game is
// replayed on the game position, and one of three products is written:
// mode 1 the games again with suspicious moves marked ("tmp.pgn"), mode 2
// quiet positions whose score agrees with the result, labelled for the
// tuner ("tmp.epd"), mode 3 every position until the score leaves +-500.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "output/textfile.h"
#include "platform/platform.h"
#include "records/records.h"
#include "tools/tools.h"

enum {
  PGN_LINE = 254,        // a longer physical line is read in pieces
  GAME_PLIES = 800,      // moves kept per game
  TOKEN_CHARS = 7,       // longest move text kept
  WORD_CHARS = 64,       // longest word looked at; the rest of it is passed over
  COMMENT_CHARS = 1024,  // comment text kept per move; the rest is passed over
};

// Scores of the move records, from the point of view of the side that
// made the move; anything below -9999 is no score.
enum { UNSCORED = -30000, FIRST_UNSCORED = -10000, UNREADABLE = -29999, SCORE_RANGE = 9999 };

struct GAME_MOVE {
  char text[TOKEN_CHARS + 1];  // empty when the token was too long to keep
  int16_t score;
};

// One game as read: its moves with their scores, and what the tags say.
struct GAME_RECORD {
  GAME_MOVE moves[GAME_PLIES];
  int count;        // moves kept
  int dropped;      // moves past GAME_PLIES
  int winner;       // 0 White, 1 Black, 2 draw or anything else
  char result[16];  // the Result tag's text, "*" without one
  char fen[128];    // the FEN tag, empty for the initial position
  int number;       // the game's number in the file
};

// The scanner's state across the pieces of the text.
struct PGN_SCANNER {
  GAME_RECORD game;
  int comment_depth;
  char comment[COMMENT_CHARS + 1];
  int comment_length;
  char word[WORD_CHARS + 1];
  int word_length;  // length of the whole word, also past WORD_CHARS
  int tags;         // tag lines of the game being read
  int games;
  int positions;
  int mode;
  FILE *out;
};

static int ClampScore(double score) {
  double range = SCORE_RANGE;
  return score > range ? SCORE_RANGE : score < -range ? -SCORE_RANGE : (int)score;
}

// A decimal number of pawns ("+0.35", "-12", "3.999") in centipawns,
// truncated toward zero, read digit by digit so that "0.29" gives 29 and
// not the 28 a binary fraction times 100 would truncate to.
static int PawnsToCentipawns(const char *s) {
  int sign = 1;
  if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
  double whole = 0;
  for (; *s >= '0' && *s <= '9'; s++) whole = whole * 10 + (*s - '0');
  int hundredths = 0;
  if (*s == '.') {
    s++;
    for (int i = 0; i < 2; i++) {
      hundredths *= 10;
      if (*s >= '0' && *s <= '9') hundredths += *s++ - '0';
    }
  }
  return ClampScore(sign * (whole * 100 + hundredths));
}

static bool StartsNumber(const char *s) {
  if (*s == '+' || *s == '-') s++;
  return *s >= '0' && *s <= '9';
}

int PGNCommentScore(const char *text, int black_move) {
  while (*text == ' ' || *text == '\t') text++;
  if (strstr(text, "book")) return 0;
  const char *eval = strstr(text, "eval ");
  if (eval) {
    // "eval 50, depth 12": an integer from White's point of view.
    const char *s = eval + 5;
    while (*s == ' ') s++;
    if (*s == ',' || !StartsNumber(s)) return UNREADABLE;
    int score = ClampScore(strtod(s, nullptr));
    return black_move ? -score : score;
  }
  const char *slash = strchr(text, '/');
  if (slash && StartsNumber(text)) return PawnsToCentipawns(text);
  return UNREADABLE;
}

// The text between the quotes of a tag line.
static void TagValue(const char *line, char *value, int size) {
  value[0] = 0;
  const char *open = strchr(line, '"');
  if (!open) return;
  const char *close = strchr(open + 1, '"');
  int n = close ? (int)(close - open - 1) : (int)strcspn(open + 1, "\r\n");
  if (n > size - 1) n = size - 1;
  memcpy(value, open + 1, (size_t)n);
  value[n] = 0;
}

// The move number written before the first move: the FEN's sixth field.
static int FirstMoveNumber(const char *fen) {
  const char *s = fen;
  for (int field = 0; field < 5 && s; field++) {
    s = strchr(s, ' ');
    if (s) s++;
  }
  int number = s ? atoi(s) : 1;
  return number > 0 ? number : 1;
}

static bool InCheck(const POSITION *p) { return SqAtakd(p, KingSq(p, p->stm), p->stm ^ 1); }

// Mode 1's mark: a move of the side that did not win, scored as about
// level, after which the opponent's scores rose: a likely mistake.
static bool Suspicious(const GAME_RECORD *g, int i, int mover) {
  const GAME_MOVE *m = g->moves;
  if (i <= 5 || i >= g->count - 5 || mover == g->winner) return false;
  int s = m[i].score < -SCORE_RANGE ? -SCORE_RANGE : m[i].score;
  if (s < -149 || s >= 150) return false;
  const int around[] = {i - 3, i - 1, i + 1, i + 3};
  for (int k : around)
    if (m[k].score < -999 || m[k].score > 999) return false;
  return m[i + 1].score - m[i - 1].score >= 41 && m[i + 3].score - m[i - 3].score >= 51;
}

static void ProcessGame(FILE *out, const GAME_RECORD *g, int mode, int *positions) {
  POSITION *p = GamePosition();
  if (!SetPosition(p, g->fen[0] ? g->fen : fen_opn)) {
    PrintF("game %d: set-up refused: %s\n", g->number, SetupError());
    if (mode == 1) fprintf(out, "%s\n\n", g->result);
    return;
  }
  int number = g->fen[0] ? FirstMoveNumber(g->fen) : 1;
  char epd[100];
  for (int i = 0; i < g->count; i++) {
    const GAME_MOVE *m = &g->moves[i];
    MOVE move;
    if (!m->text[0] || !ReadGameMove(m->text, &move)) break;
    int s = m->score, mover = p->stm;
    MakeEPD(p, epd);
    if (mode == 1) {
      char number_text[16], comment[160] = "";
      if (mover == WHITE) snprintf(number_text, sizeof number_text, "%3d. ", number);
      else strcpy(number_text, "     ");
      if (s >= -SCORE_RANGE) snprintf(comment, sizeof comment, "%6.2f", (mover == WHITE ? s : -s) / 100.0);
      if (Suspicious(g, i, mover)) {
        strcat(comment, " ? ");
        strcat(comment, epd);
        (*positions)++;
      }
      fprintf(out, "%s %-6s  {%s}\n", number_text, m->text, comment);
    } else if (mode == 2) {
      if (i >= 20 && i < 251 && p->fifty < 21 && s >= -599 && s < 600 && !InCheck(p)) {
        double result = g->winner == 2 ? 0.5 : g->winner == mover ? 1.0 : 0.0;
        double predicted = PredictedResult(s);
        if (std::fabs(result - predicted) < 0.5) {
          fprintf(out, "%s bm %s; ce %d; tune %0.3f;\n", epd, m->text, s, 0.75 * result + 0.25 * predicted);
          (*positions)++;
        }
      }
    } else {
      if (i < 201 && !InCheck(p)) {
        fprintf(out, "%s bm %s; ce %d;\n", epd, m->text, s);
        (*positions)++;
      }
    }
    MakeGameMove(move);
    if (mover == BLACK) number++;
    if (mode == 3 && std::abs(s) > 500) break;
  }
  if (mode == 1) fprintf(out, "%s\n\n", g->result);
}

static void NewGame(PGN_SCANNER *sc) {
  GAME_RECORD *g = &sc->game;
  g->count = g->dropped = 0;
  g->winner = 2;
  strcpy(g->result, "*");
  g->fen[0] = 0;
  sc->tags = 0;
  sc->comment_depth = 0;
  sc->comment_length = 0;
  sc->comment[0] = 0;
}

// The game read so far is complete: replay it and start the next one.
static void EndGame(PGN_SCANNER *sc) {
  GAME_RECORD *g = &sc->game;
  if (g->dropped)
    PrintF("game %d has %d plies: the first %d are kept\n", g->number, g->count + g->dropped, (int)GAME_PLIES);
  if (g->count) ProcessGame(sc->out, g, sc->mode, &sc->positions);
  else if (sc->mode == 1) fprintf(sc->out, "%s\n\n", g->result);
  NewGame(sc);
}

// Whose move the next record is: the FEN tag's side for the first move.
static int NextMover(const GAME_RECORD *g) {
  int first = 0;
  if (g->fen[0]) {
    const char *side = strchr(g->fen, ' ');
    first = side && side[1] == 'b';
  }
  return (first + g->count + g->dropped) & 1;
}

// A word of the move text is complete. A move starts with a letter, or
// follows a move number written without a blank ("12.Nf3"); everything
// else (numbers, results, annotation glyphs) is passed over.
static void EndWord(PGN_SCANNER *sc) {
  int length = sc->word_length;
  sc->word_length = 0;
  if (!length) return;
  char *w = sc->word;
  w[length < WORD_CHARS ? length : WORD_CHARS] = 0;
  char *s = w;
  if (*s >= '0' && *s <= '9') {
    while (*s >= '0' && *s <= '9') s++;
    if (*s != '.') return;
    while (*s == '.') s++;
  }
  if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'))) return;
  GAME_RECORD *g = &sc->game;
  sc->comment_length = 0;
  sc->comment[0] = 0;
  if (g->count == GAME_PLIES) {
    g->dropped++;
    return;
  }
  GAME_MOVE *m = &g->moves[g->count];
  // A token longer than a move can be ends the replay there, like any
  // move that does not read.
  int n = length - (int)(s - w);
  if (n > TOKEN_CHARS) m->text[0] = 0;
  else memcpy(m->text, s, (size_t)n + 1);
  m->score = g->count ? UNSCORED : FIRST_UNSCORED;
  g->count++;
}

static void CommentClosed(PGN_SCANNER *sc) {
  GAME_RECORD *g = &sc->game;
  if (!g->count || g->dropped) return;
  int black_move = NextMover(g) ^ 1;
  g->moves[g->count - 1].score = (int16_t)PGNCommentScore(sc->comment, black_move);
}

static void ScanMoveText(PGN_SCANNER *sc, const char *text) {
  for (const char *c = text; *c; c++) {
    char ch = *c;
    if (sc->comment_depth) {
      if (ch == '{') sc->comment_depth++;
      else if (ch == '}') {
        if (--sc->comment_depth == 0) CommentClosed(sc);
      } else if (sc->comment_length < COMMENT_CHARS) {
        sc->comment[sc->comment_length++] = (ch == '\n' || ch == '\r') ? ' ' : ch;
        sc->comment[sc->comment_length] = 0;
      }
      continue;
    }
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '{' || ch == '}') {
      EndWord(sc);
      if (ch == '{') sc->comment_depth = 1;
      continue;
    }
    if (sc->word_length < WORD_CHARS) sc->word[sc->word_length] = ch;
    sc->word_length++;
  }
}

static void TagLine(PGN_SCANNER *sc, const char *line) {
  GAME_RECORD *g = &sc->game;
  char value[128];
  sc->tags++;
  if (strstr(line, "Event ")) {
    sc->games++;
    if (sc->games % 100 == 0) PrintF("game %d\n", sc->games);
  }
  g->number = sc->games;
  if (strstr(line, "Result ")) {
    TagValue(line, value, sizeof value);
    g->winner = strstr(value, "1-0") ? 0 : strstr(value, "0-1") ? 1 : 2;
    // A result token is at most "1/2-1/2"; a longer value is cut.
    snprintf(g->result, sizeof g->result, "%.15s", value[0] ? value : "*");
  }
  if (!strncmp(line, "[FEN ", 5)) TagValue(line, g->fen, sizeof g->fen);
}

int Scan_PGN_File(const char *file, int mode) {
  const char *out_name = mode == 1 ? "tmp.pgn" : "tmp.epd";
  // Creating the output would empty the input before it is read.
  if (SameFile(file, out_name)) {
    PrintF("%s is the output file of this scan: choose another name for the games\n", file);
    return 0;
  }
  // A folder or a file that cannot be read is refused before the output
  // is created over the last scan's.
  char why[300];
  FILE *in = OpenInput(file, why, sizeof why);
  if (!in) {
    PrintF("%s\n", why);
    return 0;
  }
  FILE *out = fopen(out_name, "w");
  if (!out) {
    PrintF("cannot create %s\n", out_name);
    fclose(in);
    return 0;
  }
  PGN_SCANNER *sc = (PGN_SCANNER *)calloc(1, sizeof(PGN_SCANNER));
  if (!sc) {
    PrintF("not enough memory for the scan\n");
    fclose(in);
    fclose(out);
    return 0;
  }
  sc->mode = mode;
  sc->out = out;
  NewGame(sc);

  char line[PGN_LINE + 2];
  bool line_start = true, tag_line = false, after_moves = false, round_line = false;
  while (fgets(line, PGN_LINE + 1, in)) {
    bool line_end = strchr(line, '\n') != nullptr;
    if (line_start && line[0] == '[' && line[1] != '%') {
      // A tag after move text starts the next game; a comment left open
      // ends with its game.
      if (after_moves) {
        EndWord(sc);
        if (sc->tags || sc->game.count) EndGame(sc);
        after_moves = false;
      }
      tag_line = true;
      round_line = strstr(line, "Round ") != nullptr;
      TagLine(sc, line);
    }
    if (tag_line) {
      if (mode == 1) {
        fputs(line, out);
        if (round_line && line_end) fprintf(out, "[Tag \"game_%d\"]\n", sc->games);
      }
    } else {
      after_moves = true;
      ScanMoveText(sc, line);
    }
    // The rest of a long tag line is part of the tag.
    line_start = line_end;
    if (line_end) tag_line = false;
  }
  EndWord(sc);
  if (sc->tags || sc->game.count) EndGame(sc);
  fputc('\n', out);
  bool read = InputReadWhole(in, file, why, sizeof why);
  fclose(in);
  // What did not reach the output is no product: the failure is the report.
  int written = CloseWrites(out, out_name);
  if (written && !read) PrintF("%s\n", why);
  if (written && read) PrintF("games= %d, positions= %d\n", sc->games, sc->positions);
  written = written && read;
  free(sc);
  return written;
}
