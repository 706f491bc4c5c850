// Single evaluation terms, seen through the root breakdown of search
// thread 1: values worked out by hand from the default weights. At stage 0
// (every piece on the board) a shown value is the opening value, at stage
// 24 (kings and pawns) the ending value.
#include <cstring>
#include <string>
#include "eval/internal.h"
#include "tests/unit/common.h"

namespace {

THREAD_BLOCK *RootThread() {
  static THREAD_BLOCK *block = AllocThreadBlock(1);
  return block;
}

int Sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

BITBOARD Squares(const char *names) {
  BITBOARD b = 0;
  for (const char *s = names; *s; s += 2) b |= Bit(Sq(s));
  return b;
}

int root_score;

void EvaluateRoot(const char *fen) {
  THREAD_BLOCK *t = RootThread();
  ASSERT_EQ(SetPosition(&t->position, fen), 1) << fen;
  memset(&PBlock.breakdown, 0, sizeof PBlock.breakdown);
  root_score = Evaluate(t, t->position.stm, 1, 0);
}

// A named value of the last root evaluation: a square ("e5"), a per-side
// total ("pawns.w"), a per-ply fact ("hung_value.b", "free.w") or the score.
long long Read(const std::string &what) {
  const EVAL_BREAKDOWN &b = PBlock.breakdown;
  const PLY_RECORD &r = RootThread()->plies[1];
  if (what == "score") return root_score;
  if (what == "hung") return (long long)b.hung_pieces;
  if (what == "pinned") return (long long)b.pinned_pieces;
  if (what.size() == 2) return b.square_value[Sq(what.c_str())];
  int c = what.back() == 'b' ? BLACK : WHITE;
  std::string name = what.substr(0, what.size() - 2);
  if (name == "pawns") return b.pawns[c];
  if (name == "passers") return b.passers[c];
  if (name == "kings") return b.kings[c];
  if (name == "hung_value") return r.hung_value[c];
  if (name == "free") return b.free_pawn_rank[c];
  ADD_FAILURE() << "no value named " << what;
  return 0;
}

struct Case {
  const char *fen, *what;
  long long expected;
  const char *why;
};

void Check(const Case *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    EvaluateRoot(cases[i].fen);
    EXPECT_EQ(Read(cases[i].what), cases[i].expected) << cases[i].fen << " " << cases[i].what << ": " << cases[i].why;
  }
}

}  // namespace

TEST(EvalTerms, Pawns) {
  const char *race = "7k/7p/8/1P6/8/8/7P/7K w - -";
  Case cases[] = {
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", "pawns.w", 2 * (-5 - 4 - 8 - 8), "doubled, backward, isolated, weak, both"},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", "e2", -25, "the rear passer adds nothing shown"},
      // e7 blocked by the king: pp[6] - pp[6]/8 = 105, then (0 - 22*7) * 120 / 256 = -72.
      {"4k3/p3P3/8/8/8/8/P7/2K5 w - -", "passers.w", 33, "a blocked passer on the seventh"},
      {"4k3/p3P3/8/8/8/8/P7/2K5 w - -", "free.w", 0, "its path is not free"},
      // b5 runs free: b = 38 + 77/4 = 57, v = 57 + 14 + 4, +13 king distances, +14 outside
      // the square, +28 in a pawn ending.
      {race, "passers.w", 130, "a free passer outside the king's square"},
      {race, "free.w", 4, "free from its fifth rank"},
      {race, "pawns.w", (4 - 8 - 8) + (-4 - 8), "isolated weak passer and an opposed h-pawn"},
      // Material 204 - 102, positional 213 (pawns -24, passer 130, race won by five ranks
      // 150, king -43) against -55, and the tempo 3 of a pawn ending.
      {race, "score", 204 + 213 - 102 + 55 + 3, "the whole pawn ending"},
      {"7k/7p/8/1P6/8/8/7P/7K b - -", "score", -(204 + 213 - 102 + 55) + 3, "the other side to move"},
  };
  Check(cases, sizeof cases / sizeof *cases);
}

TEST(EvalTerms, Pieces) {
  Case cases[] = {
      // Knight e5 on an outpost: piece-square 7, mobility 8 squares 27, king zone 8,
      // outpost 15 + 5 defended by d4, + 7 for more outposts in reach.
      {"rnbqkbnr/8/8/4N3/3P4/8/8/RNBQKB1R w KQkq -", "e5", 7 + 27 + 8 + 15 + 5 + 7, "outpost defended by a pawn"},
      {"rnbqkbnr/8/8/4N3/8/8/8/RNBQKB1R w KQkq -", "e5", 7 + 27 + 8 + 15 + 7, "outpost without the pawn"},
      // Bishop h7 shut in by f7 and g6: piece-square -7, one safe square -10, trapped -100.
      {"rnbqkbnr/5p1B/6p1/8/8/8/8/RNBQK1NR w KQkq -", "h7", -7 - 10 - 100, "trapped bishop"},
      // Rook a1 behind a2 with the king on b1: piece-square -7, mobility -12, trapped -25.
      {"rnbqkbnr/8/8/8/8/3B2Q1/P2NNB2/RK5R w kq -", "a1", -7 - 12 - 25, "rook shut in by its king"},
      // The start position, by hand: knights, bishops, rooks, queen, king.
      {fen_opn, "b1", -24 - 6, "knight at home"},
      {fen_opn, "c1", -5 - 15, "bishop at home"},
      {fen_opn, "h1", -7 - 12, "rook at home, not shut in by a knight"},
      {fen_opn, "e1", -10 + 18, "king behind three pawns"},
      {fen_opn, "score", 9, "only the tempo"},
  };
  Check(cases, sizeof cases / sizeof *cases);
}

TEST(EvalTerms, HangingAndPinnedPieces) {
  const char *hanging = "4k1r1/8/2p5/1P1N2B1/8/8/8/4K3 w - -";
  Case cases[] = {
      {hanging, "hung", (long long)Squares("d5g5"), "knight hit by a pawn, loose bishop; never the pawn"},
      {hanging, "hung_value.w", 325 + 325, "their values for the search"},
      {hanging, "hung_value.b", 0, "a pawn attacked by a pawn does not hang"},
      {"6k1/8/4r3/8/8/4N3/8/4K3 w - -", "pinned", (long long)Squares("e3"), "knight pinned to its king"},
      {"6k1/8/4r3/8/8/4P3/8/4K3 w - -", "pinned", 0, "pawns are not counted"},
      {"3r2k1/8/8/8/8/3N4/8/3Q2K1 w - -", "pinned", (long long)Squares("d3"), "knight pinned to the only queen"},
      {"3q2k1/8/8/8/8/3N4/8/3Q2K1 w - -", "pinned", 0, "a queen does not pin to a queen"},
      // Queen h3 and bishop d5 both hit g2, which no White piece but the king covers.
      {"6k1/8/8/3b4/8/7q/5P1P/6K1 w - -", "hung_value.w", 10000, "safe queen contact check"},
  };
  Check(cases, sizeof cases / sizeof *cases);
  // The first hanging piece costs the weight, each further one twice:
  // three times it for two. (The display's blend may round by one.)
  Personality.hung = 0;
  EvaluateRoot(hanging);
  int without = PBlock.breakdown.positional[WHITE];
  Personality.hung = -100;
  EvaluateRoot(hanging);
  EXPECT_NEAR(PBlock.breakdown.positional[WHITE] - without, -300, 1);
}

TEST(EvalTerms, KingSafetyAndActivity) {
  Case cases[] = {
      // g1 behind f2 g2 h2, Black pawns at home: shelter +18 on piece-square 10, no storm;
      // scaled by three knights (1 + 1) * 32 / 256 to 7. Ending -30 and -8 for no
      // way toward the centre; blended at stage 21: (-38 * 21 + 7 * 3) / 24.
      {"nnk5/5ppp/n7/8/8/8/5PPP/6K1 w - -", "kings.w", (-38 * 21 + 7 * 3) / 24, "full shelter"},
      // g2 gone and Black's g-pawn on g4: one hole, one storm file, the pawn joins the
      // attack; opening 10 + 9 - 12 = 7 scales to 1; g2 opens a way (ending -30).
      {"nnk5/5p1p/n7/8/6p1/8/5P1P/6K1 w - -", "kings.w", (-30 * 21 + 1 * 3) / 24, "hole and storm"},
      // Pawns on the a- and b-files only: a king on h4 is six files away (-36).
      {"8/p7/8/8/1P5K/8/8/k7 w - -", "kings.w", -17 - 36, "king far from the pawns"},
      // Every square around d4 is covered: -8 whatever the square itself is worth.
      {"8/8/3k4/1p3p2/1p1K1p2/8/1n6/8 w - -", "kings.w", ((8 - 8) * 23 + (-5)) / 24, "no safe king move"},
  };
  Check(cases, sizeof cases / sizeof *cases);
}

// Under-promotions can give a side ten knights or nine queens; the
// material tables cover every count the signature can hold.
TEST(EvalTerms, MaterialOfManyPiecesOfOneKind) {
  THREAD_BLOCK *t = RootThread();
  POSITION *p = &t->position;
  ASSERT_EQ(SetPosition(p, "7k/7p/8/8/8/8/8/K7 w - -"), 1);
  const char *knights[] = {"b1", "c1", "d1", "e1", "f1", "b2", "c2", "d2", "e2", "f2"};
  for (auto *s : knights) AddPiece(p, WHITE, KNIGHT, Sq(s));
  SetHash(p);
  ASSERT_TRUE(CheckPosition(p, nullptr));
  memset(&PBlock.breakdown, 0, sizeof PBlock.breakdown);
  Evaluate(t, WHITE, 1, 0);
  // Stage 24 - 10 = 14: (10 * 325 * 14 + 10 * 335 * 10) / 24.
  EXPECT_EQ(PBlock.breakdown.stage, 14);
  EXPECT_EQ(PBlock.breakdown.material[WHITE], (3250 * 14 + 3350 * 10) / 24);

  ASSERT_EQ(SetPosition(p, "7k/7p/8/8/8/8/8/K7 w - -"), 1);
  const char *queens[] = {"b3", "c3", "d3", "e3", "b4", "c4", "d4", "e4", "b5"};
  for (auto *s : queens) AddPiece(p, WHITE, QUEEN, Sq(s));
  const char *rooks[] = {"a2", "a3", "a4", "a5"};
  for (auto *s : rooks) AddPiece(p, BLACK, ROOK, Sq(s));
  SetHash(p);
  memset(&PBlock.breakdown, 0, sizeof PBlock.breakdown);
  Evaluate(t, WHITE, 1, 0);
  EXPECT_EQ(PBlock.breakdown.stage, 0);
  EXPECT_EQ(PBlock.breakdown.material[WHITE], 9 * 1000);
  EXPECT_EQ(PBlock.breakdown.material[BLACK], 80 + 4 * 455);

  // Eight knights a side: the two signatures' knight counts add up to 16,
  // which must not read as the single bishop of a dead draw.
  ASSERT_EQ(SetPosition(p, "7k/8/8/8/8/8/8/K7 w - -"), 1);
  for (int i = 0; i < 8; i++) {
    AddPiece(p, WHITE, KNIGHT, 8 + i);
    AddPiece(p, BLACK, KNIGHT, 40 + i);
  }
  SetHash(p);
  Evaluate(t, WHITE, 1, 0);
  EXPECT_EQ(t->plies[1].draw_flag, 0);
  EXPECT_EQ(PBlock.breakdown.material[WHITE], (8 * 325 * 8 + 8 * 335 * 16) / 24);  // stage 8
}
