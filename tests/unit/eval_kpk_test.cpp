// The king-and-pawn-against-king bitbase against a solution computed here
// from the rules of chess: a fixed-point minimax over every placement,
// with promotions to queen or rook finished by solving those endings too
// (a knight or bishop cannot mate).
#include <vector>
#include "eval/internal.h"
#include "tests/unit/common.h"

namespace {

int FileOf(int sq) { return sq & 7; }
int RankOf(int sq) { return sq >> 3; }
int KingDistance(int a, int b) {
  int df = FileOf(a) - FileOf(b), dr = RankOf(a) - RankOf(b);
  return std::max(std::abs(df), std::abs(dr));
}

// What a white piece of type on sq attacks when the white king on wk is
// the only other piece (the lone king never shields a square behind it).
uint64_t Attacks(int type, int sq, int wk) {
  uint64_t out = 0;
  if (type == PAWN) {
    for (int df : {-1, 1}) {
      int f = FileOf(sq) + df, r = RankOf(sq) + 1;
      if (f >= 0 && f < 8 && r < 8) out |= 1ull << (r * 8 + f);
    }
    return out;
  }
  static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int k = 0; k < (type == QUEEN ? 8 : 4); k++) {
    int f = FileOf(sq) + dirs[k][0], r = RankOf(sq) + dirs[k][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      int s = r * 8 + f;
      out |= 1ull << s;
      if (s == wk) break;
      f += dirs[k][0];
      r += dirs[k][1];
    }
  }
  return out;
}

std::vector<int> KingSteps(int sq) {
  std::vector<int> out;
  for (int df = -1; df <= 1; df++)
    for (int dr = -1; dr <= 1; dr++) {
      int f = FileOf(sq) + df, r = RankOf(sq) + dr;
      if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8) out.push_back(r * 8 + f);
    }
  return out;
}

// Wins for White, who owns one piece of the given type, against a lone
// king: index [black to move][piece][white king][black king].
struct Ending {
  int type = 0;
  std::vector<char> win, legal;
  std::vector<uint64_t> attacks;  // [piece * 64 + white king]
  std::vector<std::vector<int>> steps;
  const Ending *queen = nullptr, *rook = nullptr;  // after a pawn promotes

  static int Index(int btm, int piece, int wk, int bk) { return ((btm * 64 + piece) * 64 + wk) * 64 + bk; }
  bool Hits(int piece, int wk, int sq) const { return attacks[piece * 64 + wk] >> sq & 1; }

  bool Legal(int btm, int piece, int wk, int bk) const {
    if (piece == wk || piece == bk || wk == bk || KingDistance(wk, bk) <= 1) return false;
    if (type == PAWN && (RankOf(piece) == 0 || RankOf(piece) == 7)) return false;
    // The side not to move may not stand in check.
    return btm || !Hits(piece, wk, bk);
  }

  // White to move in a legal position: some move reaches a Black loss.
  bool WhiteWins(int piece, int wk, int bk) const {
    for (int t : steps[wk])
      if (t != piece && KingDistance(t, bk) > 1 && win[Index(1, piece, t, bk)]) return true;
    if (type == PAWN) {
      int one = piece + 8;
      if (one == wk || one == bk) return false;
      if (RankOf(one) == 7) return queen->win[Index(1, one, wk, bk)] || rook->win[Index(1, one, wk, bk)];
      if (win[Index(1, one, wk, bk)]) return true;
      int two = piece + 16;
      return RankOf(piece) == 1 && two != wk && two != bk && win[Index(1, two, wk, bk)];
    }
    // Black is not in check, so no line runs through the black king.
    for (uint64_t b = attacks[piece * 64 + wk] & ~(1ull << wk); b; b &= b - 1)
      if (win[Index(1, __builtin_ctzll(b), wk, bk)]) return true;
    return false;
  }

  // Black to move: every move loses, or Black is mated.
  bool BlackLoses(int piece, int wk, int bk) const {
    int moves = 0;
    for (int t : steps[bk]) {
      if (KingDistance(t, wk) <= 1) continue;
      if (t == piece) {
        if (KingDistance(piece, wk) > 1) return false;  // takes the last White piece
        continue;
      }
      if (Hits(piece, wk, t)) continue;
      moves++;
      if (!win[Index(0, piece, wk, t)]) return false;
    }
    return moves || Hits(piece, wk, bk);  // no move: mate, or else stalemate
  }

  void Solve() {
    attacks.resize(64 * 64);
    for (int piece = 0; piece < 64; piece++)
      for (int wk = 0; wk < 64; wk++) attacks[piece * 64 + wk] = Attacks(type, piece, wk);
    for (int sq = 0; sq < 64; sq++) steps.push_back(KingSteps(sq));
    win.assign(2 * 64 * 64 * 64, 0);
    legal.assign(win.size(), 0);
    for (int btm = 0; btm < 2; btm++)
      for (int piece = 0; piece < 64; piece++)
        for (int wk = 0; wk < 64; wk++)
          for (int bk = 0; bk < 64; bk++) legal[Index(btm, piece, wk, bk)] = Legal(btm, piece, wk, bk);
    for (bool changed = true; changed;) {
      changed = false;
      for (int btm = 0; btm < 2; btm++)
        for (int piece = 0; piece < 64; piece++)
          for (int wk = 0; wk < 64; wk++)
            for (int bk = 0; bk < 64; bk++) {
              int i = Index(btm, piece, wk, bk);
              if (!legal[i] || win[i]) continue;
              if (btm ? BlackLoses(piece, wk, bk) : WhiteWins(piece, wk, bk)) win[i] = changed = true;
            }
    }
  }
};

}  // namespace

TEST(KingPawnKing, BitbaseMatchesAnIndependentSolution) {
  Ending queen, rook, pawn;
  queen.type = QUEEN;
  rook.type = ROOK;
  pawn.type = PAWN;
  queen.Solve();
  rook.Solve();
  pawn.queen = &queen;
  pawn.rook = &rook;
  pawn.Solve();
  // Sanity of the solver itself: a queen or rook wins wherever it is safe.
  EXPECT_TRUE(queen.win[Ending::Index(0, 0, 18, 63)]);
  EXPECT_TRUE(rook.win[Ending::Index(1, 7, 42, 0)]);
  EXPECT_FALSE(rook.win[Ending::Index(1, 9, 40, 0)]);  // Ka1 takes the rook on b2

  POSITION white, black;
  int checked = 0, wins = 0, mismatches = 0;
  for (int pc = 8; pc < 56; pc++)
    for (int wk = 0; wk < 64; wk++)
      for (int bk = 0; bk < 64; bk++)
        for (int stm = 0; stm < 2; stm++) {
          if (!pawn.legal[Ending::Index(stm, pc, wk, bk)]) continue;
          bool expected = pawn.win[Ending::Index(stm, pc, wk, bk)];
          ClearBoard(&white);
          AddPiece(&white, WHITE, KING, wk);
          AddPiece(&white, BLACK, KING, bk);
          AddPiece(&white, WHITE, PAWN, pc);
          white.stm = (uint8_t)stm;
          int v = EvalKPK(&white, stm);
          // The same position with colours exchanged and the board turned.
          ClearBoard(&black);
          AddPiece(&black, BLACK, KING, 63 - wk);
          AddPiece(&black, WHITE, KING, 63 - bk);
          AddPiece(&black, BLACK, PAWN, 63 - pc);
          black.stm = (uint8_t)(stm ^ 1);
          int u = EvalKPK(&black, stm ^ 1);
          int want = expected ? (stm == WHITE ? 800 : -800) : 0;
          checked++;
          wins += expected;
          if (v != want || u != want) {
            if (++mismatches <= 10)
              ADD_FAILURE() << "pawn " << tbl[pc] << " K " << tbl[wk] << " k " << tbl[bk] << (stm ? " black" : " white")
                            << " to move: solution " << want << ", bitbase " << v << ", turned " << u;
          }
        }
  EXPECT_EQ(mismatches, 0);
  // Both verdicts occur in quantity, so the comparison is not one-sided.
  EXPECT_GT(wins, checked / 3);
  EXPECT_LT(wins, checked);
}

TEST(KingPawnKing, KnownPositions) {
  struct {
    const char *fen;
    int score;
  } cases[] = {
      {"k7/8/8/8/8/8/P7/K7 w - -", 0},  // rook pawn, the lone king in the corner
      {"k7/8/8/8/8/8/P7/K7 b - -", 0},       {"k7/P7/1K6/8/8/8/8/8 b - -", 0},  // stalemate
      {"8/2Pk4/8/8/8/8/8/7K w - -", 0},                                         // the new queen would be taken at once
      {"4k3/8/4K3/4P3/8/8/8/8 w - -", 800},  // king on the sixth in front of its pawn
      {"4k3/8/4K3/4P3/8/8/8/8 b - -", -800}, {"8/8/8/8/4p3/4k3/8/4K3 w - -", -800},  // the same with colours exchanged
      {"8/8/8/8/4p3/4k3/8/4K3 b - -", 800},  {"8/8/8/8/3p4/3k4/8/3K4 b - -", 800},   // files a-d and e-h agree
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    EXPECT_EQ(EvalKPK(p, p->stm), c.score) << c.fen;
    // Evaluate hands this material straight to the bitbase.
    EXPECT_EQ(Evaluate(ThreadData[0], p->stm, 1, 0), c.score) << c.fen;
  }
}
