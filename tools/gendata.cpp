// Self-play games for training positions: a random opening, a search per
// move at a node limit (or a depth), the rules, the tablebases and the
// scores to end the game, and the quiet positions of the game appended to
// the file in one write once its result is known.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/ttable.h"
#include "tools/gendata.h"
#include "tools/packed.h"
#include "tools/tools.h"

// ---------------------------------------------------------------- rules
// No side can mate: bare kings, a single minor piece, or bishops only, all
// on squares of one colour.
static bool NoMatingMaterial(const POSITION *p) {
  for (int c = WHITE; c <= BLACK; c++)
    if (p->bb[c][PAWN] | p->bb[c][ROOK] | p->bb[c][QUEEN]) return false;
  BITBOARD knights = p->bb[WHITE][KNIGHT] | p->bb[BLACK][KNIGHT];
  BITBOARD bishops = p->bb[WHITE][BISHOP] | p->bb[BLACK][BISHOP];
  if (CountBits(knights | bishops) <= 1) return true;
  const BITBOARD light = 0x55AA55AA55AA55AAull;
  return !knights && (!(bishops & light) || !(bishops & ~light));
}

// The legal moves of the game position into moves; their number.
static int LegalMoves(POSITION *p, MOVE *moves) {
  GenerateAll(p);
  int n = 0;
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++)
    if (MoveIsLegal(p, p->stm, e->move)) moves[n++] = e->move;
  return n;
}

static bool InCheck(const POSITION *p) { return SqAtakd(p, KingSq(p, p->stm), p->stm ^ 1); }

// A result for the side to move (0 lost, 1 drawn, 2 won) from white's side.
static int WhiteResult(const POSITION *p, int for_mover) { return p->stm == WHITE ? for_mover : 2 - for_mover; }

int RuleResult(POSITION *p) {
  MOVE moves[MAX_ROOT_MOVES];
  if (!LegalMoves(p, moves)) return InCheck(p) ? WhiteResult(p, 0) : RESULT_DRAW;
  if (p->fifty >= 100 || Repetitions(p) >= 2 || NoMatingMaterial(p)) return RESULT_DRAW;
  int table = ProbeGameResult(p);
  return table < 0 ? RESULT_NONE : WhiteResult(p, table);
}

int AdjudicateScore(GEN_ADJUDICATION *a, int score_white, int ply) {
  if (score_white >= GEN_WIN_SCORE) a->win_run = a->win_run > 0 ? a->win_run + 1 : 1;
  else if (score_white <= -GEN_WIN_SCORE) a->win_run = a->win_run < 0 ? a->win_run - 1 : -1;
  else a->win_run = 0;
  a->draw_run = score_white >= -GEN_DRAW_SCORE && score_white <= GEN_DRAW_SCORE ? a->draw_run + 1 : 0;
  if (a->win_run >= GEN_WIN_PLIES) return RESULT_WHITE_WON;
  if (a->win_run <= -GEN_WIN_PLIES) return RESULT_BLACK_WON;
  if (ply >= GEN_DRAW_FROM_PLY && a->draw_run >= GEN_DRAW_PLIES) return RESULT_DRAW;
  return RESULT_NONE;
}

bool KeepPosition(POSITION *p, MOVE best, int score) {
  // A won table scores TABLE_WIN less the ply, a mate more still.
  if (score >= TbWinIn(MAX_PLY) || score <= TbLossIn(MAX_PLY)) return false;
  if (!best || PromoType(best) || InCheck(p)) return false;
  int to = MoveTo(best);
  bool en_passant = PieceType(p->board[MoveFrom(best)]) == PAWN && to == p->ep_sq;
  return !p->board[to] && !en_passant;
}

// ---------------------------------------------------------------- games
// The run's random numbers (xorshift64*): the same seed, the same games.
static uint64_t rng_state;
static uint64_t NextRandom() {
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return rng_state * 2685821657736338717ull;
}

// The initial position and plies random legal moves; false when the
// moves run into a position without a legal move.
static bool RandomOpening(POSITION *p, int plies) {
  SetPosition(p, fen_opn);
  MOVE moves[MAX_ROOT_MOVES];
  for (int k = 0; k < plies; k++) {
    int n = LegalMoves(p, moves);
    if (!n) return false;
    MakeMove(p, moves[NextRandom() % (uint64_t)n]);
  }
  return true;
}

struct GEN_TOTALS {
  int64_t games, positions, dropped, results[3];
  double nodes, searches;
};
static GEN_TOTALS totals;

// One search of the game position under the run's limits; its score for
// the side to move and its move.
static int SearchGamePosition(MOVE *best) {
  start = MonotonicSeconds();
  AtomicStore(PBlock.elapsed, 0.0);
  InitSearch();
  SearchIterations();
  AtomicStore(PBlock.search_mode, SEARCH_NONE);
  Collect();
  totals.nodes += (double)sstats[SUM_NODES];
  totals.searches += 1;
  *best = PBlock.pv[1];
  return PBlock.best_score;
}

// Records of a game: one per ply at most.
static PACKED_POSITION game_records[GEN_MAX_PLIES + 1];
enum { GAME_DROPPED = -2 };

// Plays the game position on into game_records; its result from white's
// side, or GAME_DROPPED when a random opening (opening set) is given up:
// lopsided, or over before the first search. *count is the number of
// records kept.
static int PlayGame(bool opening, int *count) {
  POSITION *game = GamePosition();
  *count = 0;
  // Each game starts from an empty table and empty caches.
  ClearTTable();
  ClearEvalCaches();
  GEN_ADJUDICATION adjudication = {0, 0};
  for (bool first = true;; first = false) {
    int result = RuleResult(game);
    if (result != RESULT_NONE) return first && opening ? GAME_DROPPED : result;
    if (game->undo_count >= GEN_MAX_PLIES) return RESULT_DRAW;
    MOVE best;
    int score = SearchGamePosition(&best);
    if (first && opening && (score > GEN_OPENING_LIMIT || score < -GEN_OPENING_LIMIT)) return GAME_DROPPED;
    if (!best) return RESULT_DRAW;
    int white = game->stm == WHITE ? score : -score;
    if (KeepPosition(game, best, score))
      PackPosition(game, white, RESULT_DRAW, game->undo_count, &game_records[(*count)++]);
    result = AdjudicateScore(&adjudication, white, game->undo_count);
    if (result != RESULT_NONE) return result;
    MakeMove(game, best);
  }
}

// The game's records carry its result.
static void LabelRecords(int result, int count) {
  for (int k = 0; k < count; k++) SetPackedResult(&game_records[k], result);
}

int PlayGenGame(const char *fen, const PACKED_POSITION **records, int *count) {
  *records = game_records;
  *count = 0;
  if (!SetPosition(GamePosition(), fen)) return RESULT_NONE;
  int result = PlayGame(false, count);
  LabelRecords(result, *count);
  return result;
}

void PrepareGenSearch() {
  const GEN_SETTINGS &g = gen_settings;
  PBlock.noise = NOISE_SILENT;
  PBlock.own_book = 0;
  PBlock.hash_use = 1;
  PBlock.multipv = 1;
  PBlock.level_moves = LEVEL_PER_MOVE;
  PBlock.level_time = 1e9;
  PBlock.clock[WHITE] = PBlock.clock[BLACK] = 1e9;
  PBlock.max_depth = (int8_t)(g.depth ? g.depth : MAX_DEPTH);
  PBlock.node_limit = g.depth ? 0 : g.nodes;
}

// The file must hold whole records, or the ones appended would be read
// out of step.
static FILE *OpenAppending(const char *name) {
  int64_t bytes = FileBytes(name);
  if (bytes > 0 && bytes % PACKED_BYTES) {
    PrintF("%s: %" PRId64 " bytes, not whole records of %d: cut it to %" PRId64 " bytes first\n", name, bytes,
           PACKED_BYTES, bytes - bytes % PACKED_BYTES);
    return nullptr;
  }
  FILE *f = fopen(name, "ab");
  if (!f) {
    PrintF("can't open %s\n", name);
    return nullptr;
  }
  // Larger than any game, so that a game goes out in one write.
  static char buffer[sizeof game_records + 4096];
  setvbuf(f, buffer, _IOFBF, sizeof buffer);
  return f;
}

static void PrintTotals(double seconds) {
  double s = seconds > 0 ? seconds : 1e-9;
  PrintF("gen_data: %" PRId64 " games (+%" PRId64 " =%" PRId64 " -%" PRId64 "), %" PRId64
         " positions, %.1f positions/s, "
         "%.1f s, %.0f nodes/move, %" PRId64 " openings dropped\n",
         totals.games, totals.results[RESULT_WHITE_WON], totals.results[RESULT_DRAW], totals.results[RESULT_BLACK_WON],
         totals.positions, (double)totals.positions / s, seconds,
         totals.searches ? totals.nodes / totals.searches : 0.0, totals.dropped);
}

enum { GEN_PROGRESS_EVERY = 1000 };

int GenerateData() {
  GEN_SETTINGS &g = gen_settings;
  if (!g.seed_given) g.seed = (uint64_t)WallClockMillis();
  // xorshift needs a state other than 0; the seed is mixed so that close
  // seeds start far apart.
  rng_state = (g.seed + 1) * 0x9E3779B97F4A7C15ull;
  if (!rng_state) rng_state = 1;
  FILE *out = OpenAppending(g.file);
  if (!out) return 1;
  PrepareGenSearch();
  if (g.depth)
    PrintF("gen_data %s: %" PRId64 " games, depth %d, plies %d, seed %" PRIu64 "\n", g.file, g.games, g.depth, g.plies,
           g.seed);
  else
    PrintF("gen_data %s: %" PRId64 " games, nodes %" PRId64 ", plies %d, seed %" PRIu64 "\n", g.file, g.games, g.nodes,
           g.plies, g.seed);
  memset(&totals, 0, sizeof totals);
  double began = MonotonicSeconds();
  while (totals.games < g.games) {
    int count = 0;
    int result = RandomOpening(GamePosition(), g.plies) ? PlayGame(true, &count) : GAME_DROPPED;
    if (ToolPollQuit) ToolPollQuit("only quit is read while games are generated");
    if (result == GAME_DROPPED) {
      totals.dropped++;
    } else {
      LabelRecords(result, count);
      fwrite(game_records, sizeof game_records[0], (size_t)count, out);
      if (!CheckWrites(out, g.file)) return 1;
      totals.games++;
      totals.positions += count;
      totals.results[result]++;
      if (totals.games % GEN_PROGRESS_EVERY == 0) PrintTotals(MonotonicSeconds() - began);
    }
    if (AtomicLoad(PBlock.quit)) break;
  }
  if (!CloseWrites(out, g.file)) return 1;
  PrintTotals(MonotonicSeconds() - began);
  return 0;
}
