// The static evaluation: recognised endings, the two per-thread caches,
// material and stage, the terms, the stage blend, tempo and draw scaling.
#include <algorithm>
#include <cstring>
#include "eval/internal.h"
#include "eval/nnue.h"

// Squares where a knight can settle for good: files b-g, White ranks 4-7,
// Black ranks 2-5, still to be cleared of the enemy pawns' reach.
static const BITBOARD OUTPOST_AREA[2] = {0x007E7E7E7E000000ull, 0x0000007E7E7E7E00ull};

// Having the move is worth most with the pieces on the board; by stage.
static const int16_t tempo_bonus[32] = {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5,
                                        5, 4, 4, 4, 4, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0};

// By square, rank 1 first. King, bishop and knight against king: lktbl
// drives the lone king into a light corner (a8, h1), wktbl draws the
// strong king to the middle.
static const int8_t lktbl[64] = {10,  10,  20, 40, 60, 80, 100, 120,  //
                                 10,  15,  0,  20, 40, 60, 80,  100,  //
                                 20,  0,   0,  0,  20, 40, 60,  80,   //
                                 40,  20,  0,  0,  0,  20, 40,  60,   //
                                 60,  40,  20, 0,  0,  0,  20,  40,   //
                                 80,  60,  40, 20, 0,  0,  0,   20,   //
                                 100, 80,  60, 40, 20, 0,  15,  10,   //
                                 120, 100, 80, 60, 40, 20, 10,  10};
static const int8_t wktbl[64] = {0, 0, 0, 0, 0, 0, 0, 0,  //
                                 0, 1, 1, 1, 1, 1, 1, 0,  //
                                 0, 1, 2, 2, 2, 2, 1, 0,  //
                                 0, 1, 2, 3, 3, 2, 1, 0,  //
                                 0, 1, 2, 3, 3, 2, 1, 0,  //
                                 0, 1, 2, 2, 2, 2, 1, 0,  //
                                 0, 1, 1, 1, 1, 1, 1, 0,  //
                                 0, 0, 0, 0, 0, 0, 0, 0};
// Rook or queen against king: the lone king belongs on the edge.
static const int8_t ktbl[64] = {60, 50, 40, 30, 30, 40, 50, 60,  //
                                50, 40, 30, 20, 20, 30, 40, 50,  //
                                40, 30, 20, 10, 10, 20, 30, 40,  //
                                30, 20, 10, 0,  0,  10, 20, 30,  //
                                30, 20, 10, 0,  0,  10, 20, 30,  //
                                40, 30, 20, 10, 10, 20, 30, 40,  //
                                50, 40, 30, 20, 20, 30, 40, 50,  //
                                60, 50, 40, 30, 30, 40, 50, 60};

static inline int LightSquare(int sq) { return (File(sq) + Rank(sq)) & 1; }
static inline int Count(uint32_t sig, int type) { return (sig >> (4 * (type - 1))) & 15; }

// The two signatures added field by field fit in their 4-bit counts (only
// sides with eight or more pieces of one kind each can overflow them).
static int SignaturesAdd(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 20; shift += 4)
    if (((a >> shift) & 15) + ((b >> shift) & 15) > 15) return 0;
  return 1;
}

enum { FULL_EVALUATION = 0, ENDING_SCORED = 1, DEAD_DRAW = 2 };

// Material signatures (four bits of count per kind, pawns lowest, as msig
// adds them) of the endings scored without a full evaluation, both sides'
// signatures added.
enum : uint32_t {
  SIG_BARE_KINGS = 0,
  SIG_KNIGHT = 16,          // a lone knight cannot mate
  SIG_TWO_KNIGHTS = 32,     // nor can two knights force it
  SIG_BISHOP = 256,         // a lone bishop cannot mate
  SIG_BISHOP_KNIGHT = 272,  // bishop and knight mate, in the bishop's corner
  SIG_ROOK = 4096,          // a lone rook mates, and so do queens beside it
  SIG_QUEEN = 65536,        // a lone queen mates
  SIG_QUEEN_COUNT = 0xF0000u,
  SIG_MINOR_COUNTS = 0xFF0u,            // knights and bishops
  SIG_KNIGHTS_ROOKS_QUEENS = 0xFF0F0u,  // every kind but pawns and bishops
};

// Pawnless material that needs no full evaluation: a dead draw, or a
// mating ending scored in *score from side's point of view.
static int SpecialEnding(THREAD_BLOCK *thread, int side, int show, int *score) {
  const POSITION *p = &thread->position;
  uint32_t sw = p->mtl_sig[WHITE], sb = p->mtl_sig[BLACK], S = sw + sb;
  if (!SignaturesAdd(sw, sb)) return FULL_EVALUATION;
  // Nothing left that can mate: bare kings, one minor piece, bishop
  // against bishop, two knights.
  if (S == SIG_BARE_KINGS || S == SIG_KNIGHT || S == SIG_BISHOP || (sw == SIG_BISHOP && sb == SIG_BISHOP) ||
      S == SIG_TWO_KNIGHTS)
    return DEAD_DRAW;
  if (S == SIG_BISHOP_KNIGHT) {
    if (sw && sb) return DEAD_DRAW;  // bishop against knight
    int strong = sw ? WHITE : BLACK;
    int K = KingSq(p, strong), L = KingSq(p, strong ^ 1), B = p->plist[strong][BISHOP][0];
    int corner = LightSquare(B) ? lktbl[L] : lktbl[L ^ 7];
    int v = 700 + 4 * wktbl[K] + corner - 12 * Distance(K, L);
    if (show) AtomicStore(PBlock.breakdown.kings[strong], v);
    *score = side == strong ? v : -v;
    return ENDING_SCORED;
  }
  if ((S & ~SIG_QUEEN_COUNT) == SIG_ROOK || S == SIG_QUEEN) {
    int strong = p->mtl_npv[WHITE] >= p->mtl_npv[BLACK] ? WHITE : BLACK;
    int K = KingSq(p, strong), L = KingSq(p, strong ^ 1);
    int v = (p->mtl_npv[strong] - p->mtl_npv[strong ^ 1]) * 100 + 200 + ktbl[L] - ktbl[K] / 4 - 15 * Distance(K, L);
    if (show) AtomicStore(PBlock.breakdown.kings[strong], v);
    *score = side == strong ? v : -v;
    return ENDING_SCORED;
  }
  return FULL_EVALUATION;
}

// The factors that pull a score toward zero in drawish material, each with
// its reason. With plenty of pieces but no pawn left, the stronger side
// must mate with pieces alone.
static const double NO_PAWNS_WITH_PIECES = 0.9;
// Two knights cannot force mate.
static const double TWO_KNIGHTS = 0.05;
// A lone rook or queen against pawns may have to give itself up for them.
static const double HEAVY_PIECE_AGAINST_PAWNS = 0.9;
// Pawnless: two bishops against a knight win, slowly; otherwise the less
// the stronger side has (pieces worth 8 pawns or more, 4 or more, less),
// the more often the weaker side holds or gives a piece for the last one.
static const double BISHOPS_AGAINST_KNIGHT = 0.9;
static const double PAWNLESS_ROOK_AHEAD = 0.2;
static const double PAWNLESS_MINOR_AHEAD = 0.1;
static const double PAWNLESS_LESS_AHEAD = 0.05;
// Pawn against pawn that the bitbase calls a draw without the weaker pawn.
static const double PAWN_ENDING_HELD = 0.25;
// Rook pawns whose corner the bishop cannot drive the king from.
static const double WRONG_BISHOP = 0.06;
// Bishops of opposite colours hold a pawn or two down, best with nothing
// else on the board.
static const double OPPOSITE_BISHOPS_ALONE_TWO_PAWNS = 0.6;
static const double OPPOSITE_BISHOPS_ALONE = 0.4;
static const double OPPOSITE_BISHOPS_TWO_PAWNS = 0.9;
static const double OPPOSITE_BISHOPS = 0.75;
// One pawn ahead at equal material: a minor piece can be given for it.
static const double ONE_PAWN_AGAINST_MINOR = 0.6;
static const double ONE_PAWN = 0.8;
// The defending king nearer the promotion square stops the pawn, all the
// more when it stands right before a pawn that has far to go.
static const double KING_BEFORE_THE_PAWN = 0.75;
static const double KING_BLOCKS_THE_PAWN = 0.75;
// Two pawns against pawns: a minor piece to give, no passed pawn, a king
// in front of a pawn on its file or beside it.
static const double TWO_PAWNS_AGAINST_MINOR = 0.85;
static const double TWO_PAWNS_NOT_PASSED = 0.9;
static const double KING_ON_THE_PAWNS_FILE = 0.8;
static const double KING_BESIDE_THE_PAWNS_FILE = 0.9;

// The factor that pulls a score toward zero in drawish material. score is
// the blended score from side's point of view.
static double DrawFactor(const EvalContext *c, int side, int score) {
  if (score >= -14 && score <= 14) return 1.0;
  const POSITION *p = c->position;
  int s = score > 14 ? side : side ^ 1, w = s ^ 1;
  int ms = p->mtl_npv[s], mw = p->mtl_npv[w];
  uint32_t sig_s = p->mtl_sig[s], sig_w = p->mtl_sig[w];
  int ps = c->pawn_count[s], pw = c->pawn_count[w];
  int ks = KingSq(p, s), kw = KingSq(p, w);
  double f = 1.0;

  // Fades towards a draw as the fifty-move point nears; never below 0, so
  // a long quiet game does not turn the score to the other side.
  if (p->fifty > 20) f = std::max(1.0 - (p->fifty - 30) * 0.01, 0.0);
  if (ms >= 14) {
    if (!ps) f *= NO_PAWNS_WITH_PIECES;
    return f;
  }
  if (sig_s == 2 * msig[KNIGHT]) return TWO_KNIGHTS;
  if ((sig_s == msig[ROOK] || sig_s == msig[QUEEN]) && pw) f *= HEAVY_PIECE_AGAINST_PAWNS;
  if (ms - mw > 3) return f;
  if (!ps) {
    if (sig_s == 2 * msig[BISHOP] && sig_w == msig[KNIGHT]) f *= BISHOPS_AGAINST_KNIGHT;
    else if (ms >= 8) f *= PAWNLESS_ROOK_AHEAD;
    else if (ms >= 4) f *= PAWNLESS_MINOR_AHEAD;
    else f *= PAWNLESS_LESS_AHEAD;
    return f;
  }
  // Pawn against pawn: the bitbase without the weaker side's pawn.
  if (sig_s == msig[PAWN] && sig_w == msig[PAWN]) {
    if (!ProbeKPK(s, p->plist[s][PAWN][0], ks, kw, side != s)) f *= PAWN_ENDING_HELD;
    return f;
  }
  // Rook pawns whose promotion corner the bishop cannot cover.
  if (ms <= 3 && !(sig_s & SIG_KNIGHTS_ROOKS_QUEENS) && mw == 0) {
    BITBOARD pawns = p->bb[s][PAWN];
    int corner = -1;
    if (!(pawns & ~FILE_A)) corner = s == WHITE ? 56 : 0;
    else if (!(pawns & ~FILE_H)) corner = s == WHITE ? 63 : 7;
    if (corner >= 0 && Distance(kw, corner) <= 1) {
      int right_bishop = 0;
      for (const uint8_t *q = p->plist[s][BISHOP]; *q != NO_SQ; q++)
        if (LightSquare(*q) == LightSquare(corner)) right_bishop = 1;
      if (!right_bishop) return f * WRONG_BISHOP;
    }
  }
  // Bishops of opposite colours.
  if (ms <= 8 && mw <= 8 && c->bishops[s] == 1 && c->bishops[w] == 1 && !c->queens[s] && !c->queens[w] &&
      ps - pw <= 2 && LightSquare(p->plist[s][BISHOP][0]) != LightSquare(p->plist[w][BISHOP][0])) {
    if (ms <= 3) f *= ps - pw == 2 ? OPPOSITE_BISHOPS_ALONE_TWO_PAWNS : OPPOSITE_BISHOPS_ALONE;
    else f *= ps - pw == 2 ? OPPOSITE_BISHOPS_TWO_PAWNS : OPPOSITE_BISHOPS;
  }
  if (mw < ms || mw == 0) return f;
  if (ps == 1) {
    f *= (sig_w & SIG_MINOR_COUNTS) ? ONE_PAWN_AGAINST_MINOR : ONE_PAWN;
    int pawn = p->plist[s][PAWN][0], queen_sq = File(pawn) + (s == WHITE ? 56 : 0);
    int dw = Distance(kw, queen_sq);
    if (dw < Distance(ks, queen_sq)) {
      f *= KING_BEFORE_THE_PAWN;
      if (RelativeRank(pawn, s) <= 4 && dw <= 1) f *= KING_BLOCKS_THE_PAWN;
    }
    return f;
  }
  if (ps == 2 && pw) {
    if (sig_w & SIG_MINOR_COUNTS) f *= TWO_PAWNS_AGAINST_MINOR;
    if (!c->pawns.passed[s]) f *= TWO_PAWNS_NOT_PASSED;
    int king_rank = RelativeRank(kw, s);
    for (int i = 0; i < 2; i++) {
      int pawn = p->plist[s][PAWN][i];
      if (RelativeRank(pawn, s) >= king_rank) continue;
      int df = File(kw) - File(pawn);
      if (df == 0) f *= KING_ON_THE_PAWNS_FILE;
      else if (df == 1 || df == -1) f *= KING_BESIDE_THE_PAWNS_FILE;
    }
  }
  return f;
}

// Attack maps, king zones, safe checks, king lines and outposts that the
// piece and king terms share.
static void PrepareMaps(EvalContext *c) {
  const POSITION *p = c->position;
  BITBOARD occupied = Occupied(p);
  BITBOARD wp = p->bb[WHITE][PAWN], bp = p->bb[BLACK][PAWN];
  c->pawn_att[WHITE] = ((wp & ~FILE_A) << 7) | ((wp & ~FILE_H) << 9);
  c->pawn_att[BLACK] = ((bp & ~FILE_A) >> 9) | ((bp & ~FILE_H) >> 7);
  for (int s = 0; s < 2; s++) {
    int k = KingSq(p, s);
    c->king_att[s] = BB_KingRays[k];
    c->all_att[s] = c->pawn_att[s] | c->king_att[s];
    c->twice[s] = c->pawn_att[s] & c->king_att[s];
    c->knight_att[s] = c->bishop_att[s] = c->rook_att[s] = c->queen_att[s] = 0;
    // The zone is centred one step off the edge.
    int z = k;
    if (Rank(k) == 0) z += 8;
    if (Rank(k) == 7) z -= 8;
    if (File(k) == 0) z += 1;
    if (File(k) == 7) z -= 1;
    c->king_zone[s] = BB_KingRays[z] | Bit(z);
  }
  for (int s = 0; s < 2; s++) {
    int target = KingSq(p, s ^ 1);
    BITBOARD safe = ~p->bb[s][0] & ~c->pawn_att[s ^ 1];
    c->knight_checks[s] = BB_KnightRays[target] & safe;
    c->bishop_checks[s] = GenAttacksB(target, occupied) & safe;
    c->rook_checks[s] = GenAttacksR(target, occupied) & safe;
  }
  // King lines: the king's and its neighbouring files up to the first
  // enemy pawn or the square in front of an own pawn, minus what own pawns
  // guard.
  int wf = File(KingSq(p, WHITE)), bf = File(KingSq(p, BLACK));
  BITBOARD stop = bp | (wp << 8);
  stop |= stop << 8;
  stop |= stop << 16;
  stop |= stop << 32;
  c->king_lines[WHITE] = (FileMask(wf) | BB_AdjacentFiles[wf]) & ~stop & ~c->pawn_att[WHITE];
  stop = wp | (bp >> 8);
  stop |= stop >> 8;
  stop |= stop >> 16;
  stop |= stop >> 32;
  c->king_lines[BLACK] = (FileMask(bf) | BB_AdjacentFiles[bf]) & ~stop & ~c->pawn_att[BLACK];
  c->outposts[WHITE] = OUTPOST_AREA[WHITE] & ~c->pawns.attack_span[BLACK];
  c->outposts[BLACK] = OUTPOST_AREA[BLACK] & ~c->pawns.attack_span[WHITE];
  // Pawns one rank beyond the zone start the attack on a king.
  c->king_attacks[WHITE] = CountBits(bp & (c->king_zone[WHITE] << 8));
  c->king_attacks[BLACK] = CountBits(wp & (c->king_zone[BLACK] >> 8));
}

// The cache keys hold the position only, not the weights: after a weight
// changes every thread's cached scores are stale.
void ClearEvalCaches() {
  for (THREAD_BLOCK *t : ThreadData) {
    if (!t) continue;
    memset(t->eval_cache, 0, sizeof t->eval_cache);
    memset(t->pawn_cache, 0, sizeof t->pawn_cache);
  }
}

// The cache index of a position (key: its full hash key) and of a pawn
// structure (key: the pawn key), for the probe and its prefetch alike.
static inline size_t EvalIndex(BITBOARD key) { return (size_t)(key & (EVAL_CACHE_SIZE - 1)); }
static inline size_t PawnIndex(BITBOARD pawn_key) { return (size_t)(pawn_key & (PAWN_CACHE_SIZE - 1)); }

// Both cache slots are larger than their key and may cross a cache line:
// the first and the last byte are fetched.
void PrefetchEvalCaches(const THREAD_BLOCK *thread, BITBOARD key) {
  const EVAL_CACHE_ENTRY *slot = &thread->eval_cache[EvalIndex(key)];
  __builtin_prefetch(slot);
  __builtin_prefetch((const char *)(slot + 1) - 1);
  const PAWN_CACHE_ENTRY *pawn_slot = &thread->pawn_cache[PawnIndex(thread->position.pawn_hash)];
  __builtin_prefetch(pawn_slot);
  __builtin_prefetch((const char *)(pawn_slot + 1) - 1);
}

static int FullEvaluation(THREAD_BLOCK *thread, int side, int ply, int show, BITBOARD key, EVAL_CACHE_ENTRY *slot);

int Evaluate(THREAD_BLOCK *thread, int side, int ply, int in_check) {
  POSITION *p = &thread->position;
  PLY_RECORD *record = &thread->plies[ply];
  record->draw_flag = 0;
  record->hung_value[0] = record->hung_value[1] = 0;
  record->free_pawn_rank[0] = record->free_pawn_rank[1] = 0;
  if (in_check) {
    record->eval = NO_SCORE;
    return NO_SCORE;
  }
  CountUp(thread->stats[STAT_EVAL_PROBES]);
  // Root evaluations fill the display breakdown; only the thread that the
  // display reads (thread 1, or the main thread's own block) writes it.
  int show = ply <= 1 && thread->index <= 1;

  uint32_t sw = p->mtl_sig[WHITE], sb = p->mtl_sig[BLACK];
  if (!((sw | sb) & 15)) {
    int score;
    switch (SpecialEnding(thread, side, show, &score)) {
      case DEAD_DRAW: record->draw_flag = 1; return thread->draw_score[side];
      case ENDING_SCORED: return score;
    }
  } else if (sw + sb == msig[PAWN]) {
    return EvalKPK(p, side);
  }

  BITBOARD key = GetFullHash(p);
  EVAL_CACHE_ENTRY *slot = &thread->eval_cache[EvalIndex(key)];
  if (slot->key == key && slot->side == side && ply > 1) {
    CountUp(thread->stats[STAT_EVAL_HITS]);
    record->free_pawn_rank[0] = slot->free_pawn_rank[0];
    record->free_pawn_rank[1] = slot->free_pawn_rank[1];
    record->hung_value[0] = slot->hung_value[0];
    record->hung_value[1] = slot->hung_value[1];
    record->eval = slot->score;
    return slot->score;
  }
  if (NnueInUse()) {
    // The display's breakdown stays the built-in evaluation's, shown
    // beside the net's score; the search's per-ply facts are left at 0.
    if (show) {
      FullEvaluation(thread, side, ply, show, key, slot);
      record->hung_value[0] = record->hung_value[1] = 0;
      record->free_pawn_rank[0] = record->free_pawn_rank[1] = 0;
    }
    int score = NnueEvaluate(thread, side, ply);
    record->eval = (int16_t)score;
    slot->key = key;
    slot->score = (int16_t)score;
    slot->side = (uint8_t)side;
    slot->free_pawn_rank[0] = slot->free_pawn_rank[1] = 0;
    slot->hung_value[0] = slot->hung_value[1] = 0;
    return score;
  }
  return FullEvaluation(thread, side, ply, show, key, slot);
}

// Steps 6 to 16: material, the terms, the blend and the draw factor; the
// score goes to the ply record and the cache slot.
static int FullEvaluation(THREAD_BLOCK *thread, int side, int ply, int show, BITBOARD key, EVAL_CACHE_ENTRY *slot) {
  POSITION *p = &thread->position;
  PLY_RECORD *record = &thread->plies[ply];
  EvalContext c;
  c.position = p;
  c.record = record;
  c.ply = ply;
  c.side_to_move = p->stm;
  c.show = show;
  c.race_rank[0] = c.race_rank[1] = 0;
  c.hung = c.pinned = 0;
  for (int s = 0; s < 2; s++) {
    uint32_t sig = p->mtl_sig[s];
    c.pawn_count[s] = Count(sig, PAWN);
    c.knights[s] = Count(sig, KNIGHT);
    c.bishops[s] = Count(sig, BISHOP);
    c.rooks[s] = Count(sig, ROOK);
    c.queens[s] = Count(sig, QUEEN);
    c.share[s] = c.knights[s] + c.bishops[s] + 2 * c.rooks[s] + 4 * c.queens[s];
    c.mtl_op[s] = MtlPawnOp[c.pawn_count[s]] + MtlKnightOp[c.knights[s]] + MtlBishopOp[c.bishops[s]] +
                  MtlRookOp[c.rooks[s]] + MtlQueenOp[c.queens[s]];
    c.mtl_en[s] = MtlPawnEn[c.pawn_count[s]] + MtlKnightEn[c.knights[s]] + MtlBishopEn[c.bishops[s]] +
                  MtlRookEn[c.rooks[s]] + MtlQueenEn[c.queens[s]];
  }
  c.stage = 24 - (c.share[WHITE] + c.share[BLACK]);
  if (c.stage < 0) c.stage = 0;
  int wk = KingSq(p, WHITE), bk = KingSq(p, BLACK);
  c.seventh[WHITE] = Rank(bk) == 7 || (p->bb[BLACK][PAWN] & RankMask(6));
  c.seventh[BLACK] = Rank(wk) == 0 || (p->bb[WHITE][PAWN] & RankMask(1));

  // Pawn structure, from the pawn cache when it holds this pawn key.
  PAWN_CACHE_ENTRY *pawn_slot = &thread->pawn_cache[PawnIndex(p->pawn_hash)];
  CountUp(thread->stats[STAT_PAWN_PROBES]);
  if (pawn_slot->key == p->pawn_hash && ply > 1) {
    CountUp(thread->stats[STAT_PAWN_HITS]);
    c.pawns = *pawn_slot;
  } else {
    PawnSpans(p, &c.pawns);
    c.pawns.score[0] = c.pawns.score[1] = c.pawns.score[2] = c.pawns.score[3] = 0;
    c.pawns.files[0] = c.pawns.files[1] = 0;
    for (int s = 0; s < 2; s++)
      for (const uint8_t *q = p->plist[s][PAWN]; *q != NO_SQ; q++) EvalPawn(&c, s, *q);
    c.pawns.key = p->pawn_hash;
    *pawn_slot = c.pawns;
  }
  c.pos_op[WHITE] = c.pawns.score[0];
  c.pos_op[BLACK] = c.pawns.score[1];
  c.pos_en[WHITE] = c.pawns.score[2];
  c.pos_en[BLACK] = c.pawns.score[3];

  for (int s = 0; s < 2; s++)
    for (BITBOARD b = c.pawns.passed[s]; b;) EvalPassedPawn(&c, s, PopLSB(&b));
  // A pawn race won by two ranks.
  int race = c.race_rank[WHITE] - c.race_rank[BLACK];
  if (race >= 2 && c.race_rank[WHITE] > 3) c.pos_en[WHITE] += 150;
  else if (c.race_rank[BLACK] > 3 && race <= -2) c.pos_en[BLACK] += 150;

  // Pawns that cannot move, worst for the centre pawns at home.
  BITBOARD occupied = Occupied(p);
  BITBOARD blocked = p->bb[WHITE][PAWN] & (occupied >> 8);
  int penalty = 2 * CountBits(blocked) + ((blocked & Bit(11)) ? 12 : 0) + ((blocked & Bit(12)) ? 12 : 0);
  c.pos_op[WHITE] -= penalty;
  c.pos_en[WHITE] -= penalty;
  blocked = p->bb[BLACK][PAWN] & (occupied << 8);
  penalty = 2 * CountBits(blocked) + ((blocked & Bit(51)) ? 12 : 0) + ((blocked & Bit(52)) ? 12 : 0);
  c.pos_op[BLACK] -= penalty;
  c.pos_en[BLACK] -= penalty;

  PrepareMaps(&c);
  EvalPieces(&c);
  EvalKing(&c, WHITE, wk);
  EvalKing(&c, BLACK, bk);
  EvalHungPieces(&c, WHITE);
  EvalHungPieces(&c, BLACK);
  EvalPinnedPieces(&c, WHITE);
  EvalPinnedPieces(&c, BLACK);

  // Kings in opposition with only pawns left.
  if (c.stage == 24 && bk == wk + 16) c.pos_en[side] -= 5;

  int opening = c.mtl_op[WHITE] + c.pos_op[WHITE] - c.mtl_op[BLACK] - c.pos_op[BLACK];
  int ending = c.mtl_en[WHITE] + c.pos_en[WHITE] - c.mtl_en[BLACK] - c.pos_en[BLACK];
  int score = (opening * (24 - c.stage) + ending * c.stage) / 24;
  if (side == BLACK) score = -score;
  score += tempo_bonus[c.stage];

  double f = DrawFactor(&c, side, score);
  score = std::clamp<int>((int)(score * f), -EVAL_LIMIT, EVAL_LIMIT);

  record->eval = (int16_t)score;
  slot->key = key;
  slot->score = (int16_t)score;
  slot->side = (uint8_t)side;
  slot->free_pawn_rank[0] = record->free_pawn_rank[0];
  slot->free_pawn_rank[1] = record->free_pawn_rank[1];
  slot->hung_value[0] = record->hung_value[0];
  slot->hung_value[1] = record->hung_value[1];

  if (show && thread->index == 1) {
    EVAL_BREAKDOWN &b = PBlock.breakdown;
    b.stage = (int16_t)c.stage;
    for (int s = 0; s < 2; s++) {
      b.material[s] = (int16_t)Blend(&c, c.mtl_op[s], c.mtl_en[s]);
      b.positional[s] = (int16_t)Blend(&c, c.pos_op[s], c.pos_en[s]);
      b.free_pawn_rank[s] = (int8_t)record->free_pawn_rank[s];
    }
    b.hung_pieces = c.hung;
    b.pinned_pieces = c.pinned;
    b.draw_adj = f;
  }
  return score;
}
