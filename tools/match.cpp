// Self-play matches: two copies of the parameter set, A and B, play up to
// 8000 games against each other from the opening book at a node limit per
// move (drawn for each move); a running score with its error bar shows which set is stronger,
// and every finished game is written to the match file as PGN.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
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

enum { MATCH_GAMES = 8000, BOOK_PLIES = 11, INPUT_EVERY = 16 };

// One searched position of a game: the move chosen (0 for none), and the
// score and depth of its search (0 and 0 for a book move).
struct MATCH_RECORD {
  MOVE move;
  int16_t score;
  int8_t depth;
};

// A game that reaches the room the undo stack keeps for game moves is
// adjudicated a draw, so this many records always suffice.
static MATCH_RECORD records[MAX_GAME_MOVES + 1];

static PERSONALITY player[2];     // A and B
static char player_file[2][140];  // the file of each set, empty for the built-in defaults
static bool players_given = false;
static const PERSONALITY *tables_of;  // the player whose tables are built

void MatchPlayers(const PERSONALITY *a, const char *a_file, const PERSONALITY *b, const char *b_file) {
  player[0] = *a;
  player[1] = *b;
  snprintf(player_file[0], sizeof player_file[0], "%s", a_file ? a_file : "");
  snprintf(player_file[1], sizeof player_file[1], "%s", b_file ? b_file : "");
  players_given = true;
}

double MatchError(int games) { return 1.5 * std::sqrt(games + 10.0) / (games + 1.0); }

void MatchLine(char *text, int games, int a_wins, int b_wins, int draws) {
  double score = (a_wins + 0.5 * draws) / games, error = MatchError(games);
  char mark = games > 200 && (score > 0.5 + error || score < 0.5 - error) ? '*' : ' ';
  sprintf(text, "%4d games,  %3d %3d %3d  %0.3f (+/- %0.3f) %c", games, a_wins, b_wins, draws, score, error, mark);
}

void MatchSearch(const PERSONALITY *weights, int use_book) {
  POSITION *game = GamePosition();
  start = MonotonicSeconds();
  AtomicStore(PBlock.elapsed, 0.0);
  InitSearch();
  Personality = *weights;
  if (use_book && game->undo_count <= BOOK_PLIES) {
    GetCandidates(game, 0);
    AtomicStore(PBlock.best_score, 0);
  }
  if (PBlock.pv[1]) return;
  InitEval();
  // The caches keep scores made with the weights they were filled under.
  if (tables_of != weights) ClearEvalCaches();
  tables_of = weights;
  // A third repetition: the game position occurs for the third time.
  if (game->fifty > 3 && Repetitions(game) >= 2) {
    AtomicStore(PBlock.best_score, 0);
    return;
  }
  SearchIterations();
}

int MatchDecision(const POSITION *p, int score, MOVE move) {
  if (score < -900) return MATCH_LOSS;
  if (score > 900) return MATCH_WIN;
  if (p->fifty > 100 || !move) return MATCH_DRAW;
  // The undo stack has no room for further game moves.
  if (p->undo_count >= MAX_GAME_MOVES) return MATCH_DRAW;
  return MATCH_ON;
}

// The move text of a record: origin, destination and a promotion letter.
static char *RecordText(MOVE m, char *text) {
  char *o = text;
  const char *from = tbl[MoveFrom(m)], *to = tbl[MoveTo(m)];
  *o++ = from[0];
  *o++ = from[1];
  *o++ = to[0];
  *o++ = to[1];
  if (PromoType(m)) *o++ = bchar[PromoType(m)];
  *o = 0;
  return text;
}

// A tag value naming a player's parameter file, with the quote and the
// backslash escaped as game files escape them.
static void WriteParamsTag(FILE *f, const char *tag, int who) {
  const char *name = player_file[who][0] ? player_file[who] : "built-in";
  fprintf(f, "[%s \"", tag);
  for (const char *s = name; *s; s++) {
    if (*s == '"' || *s == '\\') fputc('\\', f);
    fputc(*s, f);
  }
  fputs("\"]\n", f);
}

// One game block: quoted tags, the records two a line (white and black),
// each with its score and depth as a comment, and the result token.
// Records without a move are left out.
static void WriteGame(FILE *f, int number, int a_colour, const char *result, int count) {
  fprintf(f, "[Event \"selfplay\"]\n[Game \"%d\"]\n", number);
  fprintf(f, "[White \"%s\"]\n[Black \"%s\"]\n", a_colour == WHITE ? "Player1" : "Player2",
          a_colour == WHITE ? "Player2" : "Player1");
  WriteParamsTag(f, "WhiteParams", a_colour == WHITE ? 0 : 1);
  WriteParamsTag(f, "BlackParams", a_colour == WHITE ? 1 : 0);
  fprintf(f, "[Result \"%s\"]\n", result);
  bool open_line = false;
  for (int i = 0; i < count; i++) {
    if (!records[i].move) continue;
    char text[8];
    if (i & 1) fputs("   ", f);
    fprintf(f, "%s {%0.2f/%d}", RecordText(records[i].move, text), records[i].score * 0.01, records[i].depth);
    open_line = !(i & 1);
    if (!open_line) fputc('\n', f);
  }
  if (open_line) fputc('\n', f);
  fprintf(f, "%s\n\n", result);
}

static double match_nodes = 0;  // nodes searched in the whole match

// Each search draws its own node limit, 20,000 to 30,000: two games that
// leave the book alike part as soon as one search stops on another move
// than the other. (A limit drawn once per game, in a narrower range, left
// a third of the games copies of others: most moves come out the same
// under limits a few percent apart.)
enum { MATCH_NODES_LOW = 20000, MATCH_NODES_SPREAD = 10001 };

// What tells two games apart: who played white and every move. Equal keys
// are the same game played again, which adds nothing to the evidence.
static uint64_t GameKey(int a_colour, int count) {
  uint64_t key = 1469598103934665603ull ^ (uint64_t)a_colour;
  for (int i = 0; i < count; i++) key = (key ^ records[i].move) * 1099511628211ull;
  return key ^ (uint64_t)count << 48;
}

static uint64_t game_keys[MATCH_GAMES];

int DistinctGames(const uint64_t *keys, int count) {
  uint64_t *sorted = (uint64_t *)malloc(sizeof(uint64_t) * (size_t)(count ? count : 1));
  if (!sorted) return count;
  memcpy(sorted, keys, sizeof(uint64_t) * (size_t)count);
  std::sort(sorted, sorted + count);
  int distinct = (int)(std::unique(sorted, sorted + count) - sorted);
  free(sorted);
  return distinct;
}

// Plays one game; the result token, or null when "quit" ended it. *count
// is the number of records made.
static const char *PlayGame(int a_colour, int *count) {
  POSITION *game = GamePosition();
  SetPosition(game, fen_opn);
  PBlock.hash_use = 0;
  ClearTTable();
  for (*count = 0;;) {
    int side = game->stm;
    PBlock.node_limit = MATCH_NODES_LOW + rand() % MATCH_NODES_SPREAD;
    MatchSearch(&player[side == a_colour ? 0 : 1], 1);
    GetElapsedTime();
    if (*count % INPUT_EVERY == 0) {
      SearchTimeout();
      if (ToolPollQuit) ToolPollQuit("only quit is read during a match");
    }
    AtomicStore(PBlock.search_mode, SEARCH_NONE);
    if (AtomicLoad(PBlock.quit)) return nullptr;
    Collect();
    match_nodes += (double)sstats[SUM_NODES];
    int s = PBlock.best_score;
    MOVE m = PBlock.pv[1];
    int state = MatchDecision(game, s, m);
    records[(*count)++] = {m, (int16_t)s, PBlock.best_depth};
    if (state == MATCH_DRAW) return "1/2-1/2";
    if (state != MATCH_ON) return (state == MATCH_WIN) == (side == WHITE) ? "1-0" : "0-1";
    MakeMove(game, m);
  }
}

int Tune_3() {
  if (!players_given) MatchPlayers(&DefaultPersonality, nullptr, &DefaultPersonality, nullptr);
  Personality = player[0];
  InitEval();
  tables_of = nullptr;
  FILE *out = fopen(PBlock.match_file, "w");
  if (!out) {
    PrintF("can't open %s\n", PBlock.match_file);
    return 1;
  }
  PBlock.book_random = 100;
  PBlock.level_moves = LEVEL_PER_MOVE;
  PBlock.level_time = 1.0;
  PBlock.clock[WHITE] = PBlock.clock[BLACK] = 1.0;
  PBlock.noise = NOISE_SILENT;
  ShowMessage("Starting match...");
  double began = MonotonicSeconds();

  int games = 0, a_wins = 0, b_wins = 0, draws = 0;
  char line[96];
  while (games < MATCH_GAMES) {
    int a_colour = rand() & 1;
    int count;
    const char *result = PlayGame(a_colour, &count);
    if (!result) break;
    game_keys[games] = GameKey(a_colour, count);
    games++;
    if (!strcmp(result, "1/2-1/2")) draws++;
    else if ((result[0] == '1') == (a_colour == WHITE)) a_wins++;
    else b_wins++;
    if (games % 10 == 9) {
      MatchLine(line, games, a_wins, b_wins, draws);
      ShowMessage(line);
    }
    WriteGame(out, games, a_colour, result, count);
    // A game that cannot be written is lost: the match stops rather than
    // play on into a file that keeps nothing.
    if (!CheckWrites(out, PBlock.match_file)) {
      fclose(out);
      return 1;
    }
  }
  // The score of the games played, also when they were not a multiple of ten.
  // Then how many of them were different games: a copy scores again but
  // is no new evidence, so the error bar holds for that many at best.
  if (games) {
    MatchLine(line, games, a_wins, b_wins, draws);
    ShowMessage(line);
    ShowMessageF("%d distinct games of %d", DistinctGames(game_keys, games), games);
  }
  if (!CloseWrites(out, PBlock.match_file)) return 1;
  // For the log only: what a match costs.
  LogMessageF("match: %d games, %.0f nodes, %.2f seconds, node limits %d to %d", games, match_nodes,
              MonotonicSeconds() - began, (int)MATCH_NODES_LOW, MATCH_NODES_LOW + MATCH_NODES_SPREAD - 1);
  return 0;
}
