// Colour symmetry of the evaluation over a few thousand varied positions,
// and the two per-thread caches against fresh evaluations.
#include <algorithm>
#include <random>
#include <sstream>
#include "eval/internal.h"
#include "tests/unit/common.h"

namespace {

// The position turned top to bottom with the colours exchanged: same
// game, the other side's point of view.
std::string Mirror(const std::string &fen) {
  std::istringstream in(fen);
  std::string placement, side, castle, ep;
  in >> placement >> side >> castle >> ep;
  std::vector<std::string> ranks;
  std::stringstream ranks_in(placement);
  for (std::string r; std::getline(ranks_in, r, '/');) ranks.push_back(r);
  std::reverse(ranks.begin(), ranks.end());
  std::string out;
  for (auto &r : ranks) {
    if (!out.empty()) out += '/';
    for (char ch : r) out += isupper(ch) ? (char)tolower(ch) : (char)toupper(ch);
  }
  out += side == "w" ? " b " : " w ";
  std::string rights;
  for (char ch : std::string("kqKQ"))
    if (castle.find(ch) != std::string::npos) rights += isupper(ch) ? (char)tolower(ch) : (char)toupper(ch);
  std::sort(rights.begin(), rights.end(),
            [](char a, char b) { return std::string("KQkq").find(a) < std::string("KQkq").find(b); });
  out += rights.empty() ? "-" : rights;
  out += ' ';
  if (ep.size() == 2) {
    out += ep[0];
    out += ep[1] == '3' ? '6' : '3';
  } else {
    out += '-';
  }
  return out;
}

// Random legal games from a position; every few moves one is kept.
void Wander(std::mt19937 &rng, const std::string &fen, int moves, int every, std::vector<std::string> &out) {
  POSITION *p = Load(fen.c_str());
  for (int i = 1; i <= moves; i++) {
    auto legal = LegalMoves(p);
    if (legal.empty() || p->undo_count >= 60) break;
    MakeMove(p, legal[rng() % legal.size()]);
    if (i % every == 0) out.push_back(Fen(p));
  }
}

// Endings with few pieces placed at random, accepted when legal.
void Scatter(std::mt19937 &rng, const char *pieces, int count, std::vector<std::string> &out) {
  for (int made = 0, tries = 0; made < count && tries < 1000 * count; tries++) {
    char board[64] = {};
    bool ok = true;
    for (const char *c = pieces; *c && ok; c++) {
      int sq = rng() % 64;
      if (board[sq] || ((*c == 'P' || *c == 'p') && (sq < 8 || sq >= 56))) ok = false;
      board[sq] = *c;
    }
    if (!ok) continue;
    std::string fen;
    for (int r = 7; r >= 0; r--) {
      int empty = 0;
      for (int f = 0; f < 8; f++) {
        char ch = board[r * 8 + f];
        if (!ch) {
          empty++;
          continue;
        }
        if (empty) fen += (char)('0' + empty);
        empty = 0;
        fen += ch;
      }
      if (empty) fen += (char)('0' + empty);
      if (r) fen += '/';
    }
    fen += rng() % 2 ? " w - -" : " b - -";
    if (!SetPosition(Game(), fen.c_str())) continue;
    out.push_back(fen);
    made++;
  }
}

const std::vector<std::string> &SymmetrySet() {
  static std::vector<std::string> set;
  if (!set.empty()) return set;
  std::mt19937 rng(20240611);
  auto fens = ReadDataLines("fens.txt");
  for (auto &f : fens) set.push_back(f);
  for (auto &f : fens) Wander(rng, f, 24, 8, set);
  for (int g = 0; g < 60; g++) Wander(rng, fen_opn, 80, 6, set);
  const char *endings[] = {"KkBN",   "KkR",   "KkQ",   "KkNN",   "KkNn",  "KkBb",   "KkP",      "KkPp",
                           "KkBPb",  "KkNNp", "KkPPb", "KkBPPb", "KkRPr", "KkRBrb", "KkQPq",    "KkPPPppp",
                           "KkRPPr", "KkNPn", "KkBBn", "KkRb",   "KkQr",  "KkPPpp", "KkRNPPrb", "KkQRBqrb"};
  for (auto *e : endings) Scatter(rng, e, 30, set);
  // Wrong rook pawns and a lone king in the corner.
  for (auto *f : {"1k6/8/8/8/8/P7/P7/K1B5 w - -", "1k6/8/8/8/8/P7/P7/K1B5 b - -", "k7/8/8/8/8/P7/P7/KB6 w - -",
                  "8/8/8/8/8/8/6k1/R3K3 w Q -", "8/8/8/8/8/8/8/R3K1k1 b Q -"})
    set.push_back(f);
  return set;
}

bool InCheck(const POSITION *p) { return SqAtakd(p, KingSq(p, p->stm), p->stm ^ 1); }

struct Facts {
  int score, draw_flag, hung[2], free_rank[2];
};

Facts EvaluateAt(int ply) {
  THREAD_BLOCK *t = ThreadData[0];
  Facts f;
  f.score = Evaluate(t, t->position.stm, ply, 0);
  PLY_RECORD &r = t->plies[ply];
  f.draw_flag = r.draw_flag;
  for (int c = 0; c < 2; c++) {
    f.hung[c] = r.hung_value[c];
    f.free_rank[c] = r.free_pawn_rank[c];
  }
  return f;
}

}  // namespace

TEST(EvalSymmetry, MirroredPositionScoresTheSame) {
  ThreadData[0]->draw_score[0] = ThreadData[0]->draw_score[1] = 0;
  auto &set = SymmetrySet();
  ASSERT_GE(set.size(), 2000u);
  int compared = 0, nonzero = 0, free_pawns = 0, hung = 0;
  for (auto &fen : set) {
    POSITION *p = Load(fen.c_str());
    if (InCheck(p)) continue;
    Facts a = EvaluateAt(1), a2 = EvaluateAt(2);
    std::string mirrored = Mirror(fen);
    p = Load(mirrored.c_str());
    ASSERT_FALSE(InCheck(p)) << mirrored;
    Facts b = EvaluateAt(1), b2 = EvaluateAt(2);
    compared++;
    nonzero += a.score != 0;
    free_pawns += a.free_rank[0] || a.free_rank[1];
    hung += a.hung[0] || a.hung[1];
    EXPECT_EQ(a.score, b.score) << fen << "  /  " << mirrored;
    EXPECT_EQ(a2.score, b2.score) << fen << "  /  " << mirrored;
    EXPECT_EQ(a.draw_flag, b.draw_flag) << fen;
    for (int c = 0; c < 2; c++) {
      EXPECT_EQ(a.hung[c], b.hung[c ^ 1]) << fen;
      EXPECT_EQ(a.free_rank[c], b.free_rank[c ^ 1]) << fen;
    }
  }
  EXPECT_GE(compared, 2000);
  // The set exercises the terms it is meant to.
  EXPECT_GT(nonzero, compared * 9 / 10);
  EXPECT_GT(free_pawns, 100);
  EXPECT_GT(hung, 100);
}

// A score from either cache equals a fresh evaluation, with the facts for
// the search: an evaluation-cache hit returns the stored entry, and a
// full evaluation on a pawn-cache hit rebuilds the same score.
TEST(EvalCaches, CachedEqualsFresh) {
  THREAD_BLOCK *t = ThreadData[0];
  t->draw_score[0] = t->draw_score[1] = 0;
  int eval_hits = 0, pawn_hits = 0;
  for (auto &fen : SymmetrySet()) {
    POSITION *p = Load(fen.c_str());
    if (InCheck(p)) continue;
    Facts fresh = EvaluateAt(1);
    uint64_t hits = t->stats[STAT_EVAL_HITS];
    Facts cached = EvaluateAt(2);
    eval_hits += t->stats[STAT_EVAL_HITS] > hits;

    // Spoil the evaluation-cache slot so the pawn cache must serve.
    EVAL_CACHE_ENTRY &slot = t->eval_cache[GetFullHash(p) & (EVAL_CACHE_SIZE - 1)];
    slot.key ^= 1;
    uint64_t pawn_before = t->stats[STAT_PAWN_HITS];
    Facts rebuilt = EvaluateAt(3);
    pawn_hits += t->stats[STAT_PAWN_HITS] > pawn_before;
    for (const Facts *f : {&cached, &rebuilt}) {
      EXPECT_EQ(f->score, fresh.score) << fen;
      for (int c = 0; c < 2; c++) {
        EXPECT_EQ(f->hung[c], fresh.hung[c]) << fen;
        EXPECT_EQ(f->free_rank[c], fresh.free_rank[c]) << fen;
      }
    }
  }
  // Special endings are answered before the caches; everything else hits.
  EXPECT_GT(eval_hits, 1800);
  EXPECT_EQ(pawn_hits, eval_hits);
}

TEST(EvalCaches, RootAndInCheckBypassTheCaches) {
  THREAD_BLOCK *t = ThreadData[0];
  POSITION *p = Load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  Evaluate(t, p->stm, 2, 0);
  uint64_t probes = t->stats[STAT_EVAL_PROBES], hits = t->stats[STAT_EVAL_HITS], pawn_hits = t->stats[STAT_PAWN_HITS];
  EVAL_CACHE_ENTRY &slot = t->eval_cache[GetFullHash(p) & (EVAL_CACHE_SIZE - 1)];
  slot.score = 12345;  // a root evaluation must not read it
  int root = Evaluate(t, p->stm, 1, 0);
  EXPECT_NE(root, 12345);
  EXPECT_EQ(t->stats[STAT_EVAL_HITS], hits);
  EXPECT_EQ(t->stats[STAT_PAWN_HITS], pawn_hits);
  EXPECT_EQ(slot.score, root);  // and it rewrites the slot
  EXPECT_EQ(t->stats[STAT_EVAL_PROBES], probes + 1);

  t->plies[4].hung_value[0] = 77;
  EXPECT_EQ(Evaluate(t, p->stm, 4, 1), -10000);
  EXPECT_EQ(t->plies[4].eval, -10000);
  EXPECT_EQ(t->plies[4].hung_value[0], 0);
  EXPECT_EQ(t->stats[STAT_EVAL_PROBES], probes + 1);
}

// The same placement with the other side to move has another key: it never
// reads the score stored for the first.
TEST(EvalCaches, SideToMoveIsPartOfTheKey) {
  THREAD_BLOCK *t = ThreadData[0];
  const char *white = "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -";
  const char *black = "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 b - -";
  BITBOARD black_key = GetFullHash(Load(black));
  int black_fresh = Evaluate(t, BLACK, 1, 0);
  BITBOARD white_key = GetFullHash(Load(white));
  int white_fresh = Evaluate(t, WHITE, 1, 0);
  ASSERT_NE(black_fresh, white_fresh);
  EXPECT_NE(black_key & (EVAL_CACHE_SIZE - 1), white_key & (EVAL_CACHE_SIZE - 1));
  uint64_t hits = t->stats[STAT_EVAL_HITS];
  Load(black);
  EXPECT_EQ(Evaluate(t, BLACK, 2, 0), black_fresh);
  EXPECT_EQ(t->stats[STAT_EVAL_HITS], hits + 1);

  // A slot whose key matches but whose side differs is not a hit either.
  POSITION *p = Load(white);
  Evaluate(t, WHITE, 1, 0);
  hits = t->stats[STAT_EVAL_HITS];
  int asked_for_black = Evaluate(t, BLACK, 2, 0);
  EXPECT_EQ(t->stats[STAT_EVAL_HITS], hits);
  EXPECT_EQ(asked_for_black, Evaluate(t, BLACK, 1, 0));
  EXPECT_EQ(p->stm, WHITE);
}
