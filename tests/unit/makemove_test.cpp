// Making and unmaking every kind of move, null moves, and the list-order
// consequences of taking moves back.
#include <algorithm>
#include <cstring>
#include "tests/unit/common.h"

struct SNAPSHOT {
  uint8_t board[64];
  uint8_t plist[2][8][PLIST_SIZE];
  BITBOARD bb[2][8];
  uint8_t stm, castle, ep_sq, fifty;
  uint32_t mtl_sig[2];
  uint16_t mtl_npv[2];
  BITBOARD hash, pawn_hash;
  MOVE last_move;
  int16_t undo_count, ply;
};

static SNAPSHOT Take(const POSITION *p, bool sort_lists) {
  SNAPSHOT s;
  memset(&s, 0, sizeof s);
  memcpy(s.board, p->board, 64);
  memcpy(s.plist, p->plist, sizeof s.plist);
  // Only the squares up to each terminator belong to a list.
  for (auto &colour : s.plist)
    for (auto &list : colour) std::fill(std::find(list, list + PLIST_SIZE, NO_SQ), list + PLIST_SIZE, NO_SQ);
  if (sort_lists)
    for (auto &colour : s.plist)
      for (auto &list : colour) std::sort(list, std::find(list, list + PLIST_SIZE, NO_SQ));
  memcpy(s.bb, p->bb, sizeof s.bb);
  s.stm = p->stm;
  s.castle = p->castle;
  s.ep_sq = p->ep_sq;
  s.fifty = p->fifty;
  memcpy(s.mtl_sig, p->mtl_sig, sizeof s.mtl_sig);
  memcpy(s.mtl_npv, p->mtl_npv, sizeof s.mtl_npv);
  s.hash = p->hash;
  s.pawn_hash = p->pawn_hash;
  s.last_move = p->last_move;
  s.undo_count = p->undo_count;
  s.ply = p->ply;
  return s;
}

// Every legal move of positions that hold every move kind (quiet, capture,
// double step, en passant, all promotions with and without capture, both
// castlings of both colours, moves that cost castling rights) is made and
// taken back: everything returns, and after the make the keys equal a
// fresh computation (the checked build verifies the whole record too).
TEST(MakeMove, EveryMoveKindIsTakenBackExactly) {
  const char *fens[] = {
      "r3k2r/1P4pp/8/3Pp3/8/8/6PP/R3K2R w KQkq e6 0 1",
      "r3k2r/6pp/8/8/3pP3/8/1p4PP/R3K2R b KQkq e3 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
      // Chess960: king and rook trading squares, a king that stays, a
      // rook that stays, rooks captured on their corners.
      "rk2r3/pppbqppp/2n2n2/3pp3/3PP3/2N2N2/PPPBQPPP/RK2R3 w EAea -",
      "2rk2r1/8/8/8/8/8/8/2RK1R2 b CFcg -",
      "1r2k1r1/8/8/3b4/8/8/8/1R3KR1 b GBgb -",
      "1r4kr/8/8/8/3B4/8/8/R5KR w HAhb -",
  };
  int kinds = 0;
  for (const char *fen : fens) {
    POSITION *p = Load(fen);
    p->fifty = 7;  // a non-zero clock shows which moves reset it
    for (MOVE m : LegalMoves(p)) {
      bool reorders = p->board[MoveTo(m)] || (m & PROMO_MASK) || MoveTo(m) == p->ep_sq;
      SNAPSHOT before = Take(p, reorders);
      MakeMove(p, m);
      POSITION fresh = *p;
      SetHash(&fresh);
      ASSERT_EQ(p->hash, fresh.hash) << fen << " " << CoordText(m);
      ASSERT_EQ(p->pawn_hash, fresh.pawn_hash) << fen << " " << CoordText(m);
      ASSERT_EQ(p->last_move, m);
      ASSERT_EQ(p->undo_count, 1);
      UnmakeMove(p);
      SNAPSHOT after = Take(p, reorders);
      ASSERT_EQ(memcmp(&before, &after, sizeof before), 0) << fen << " " << CoordText(m);
      kinds++;
    }
  }
  EXPECT_GT(kinds, 100);
}

TEST(MakeMove, StateFieldsAfterMoves) {
  POSITION *p = Load(fen_opn);
  MakeMove(p, M("e2e4"));
  EXPECT_EQ(p->ep_sq, 20);  // set although no black pawn can take
  EXPECT_EQ(p->undo[0].move, M("e2e4"));

  p = Load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  p->fifty = 9;
  MakeMove(p, M("e1g1"));
  EXPECT_EQ(p->fifty, 0);
  EXPECT_EQ(p->board[5], WHITE * 8 + ROOK);
  EXPECT_EQ(p->castle, 12);

  p = Load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  MakeMove(p, M("h1h8"));  // the captured rook takes black's short right with it
  EXPECT_EQ(p->castle, 2 | 8);

  p = Load("r3k2r/8/8/8/4P3/8/8/R3K2R b KQkq e3");
  p->fifty = 5;
  BITBOARD hash = p->hash;
  MakeNullMove(p);
  EXPECT_EQ(p->hash, hash);
  EXPECT_EQ(p->ep_sq, NO_SQ);
  EXPECT_EQ(p->fifty, 0);
  EXPECT_EQ(p->stm, WHITE);
  EXPECT_EQ(p->last_move, 0);
  UnmakeNullMove(p);
  EXPECT_EQ(p->ep_sq, 20);
  EXPECT_EQ(p->fifty, 5);
  EXPECT_EQ(p->stm, BLACK);
  EXPECT_EQ(p->undo_count, 0);
}

// Chess960 castling lands king and rook on the standard squares whichever
// they started from, costs both rights of the side, and resets the clock;
// a rook captured on its square takes its right away.
TEST(MakeMove, ChessNineSixtyCastling) {
  struct {
    const char *fen, *move;
    int king, rook, castle;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4NKR1 w G -", "f1g1", 6, 5, 0},       // the two trade squares
      {"4k3/8/8/8/8/8/8/R5KR w HA -", "g1h1", 6, 5, 0},       // the king stays
      {"4k3/8/8/8/8/8/8/R5KR w HA -", "g1a1", 2, 3, 0},       // long, from g1
      {"4k3/8/8/8/8/8/8/1RK5 w B -", "c1b1", 2, 3, 0},        // the king stays on c1
      {"r2k4/8/8/8/8/8/8/R2K3R w HAa -", "d1a1", 2, 3, 8},    // black keeps its right
      {"1rk5/8/8/8/8/8/8/1RK4R b HBb -", "c8b8", 58, 59, 3},  // black long, king stays
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    ASSERT_EQ(p->chess960, 1) << c.fen;
    int side = p->stm, pieces = CountBits(p->bb[side][0]);
    p->fifty = 9;
    ASSERT_TRUE(MoveIsLegal(p, side, M(c.move))) << c.fen << " " << c.move;
    MakeMove(p, M(c.move));
    EXPECT_EQ(p->board[c.king], side * 8 + KING) << c.fen << " " << c.move;
    EXPECT_EQ(p->board[c.rook], side * 8 + ROOK) << c.fen << " " << c.move;
    EXPECT_EQ(KingSq(p, side), c.king);
    EXPECT_EQ(CountBits(p->bb[side][0]), pieces);
    EXPECT_EQ(p->castle, c.castle) << c.fen << " " << c.move;
    EXPECT_EQ(p->fifty, 0);
    EXPECT_EQ(p->undo[0].captured, CAPTURED_CASTLING);
  }
  POSITION *p = Load("1r2k1r1/8/8/3b4/8/8/8/1R3K1R b HBgb -");
  MakeMove(p, M("d5h1"));
  EXPECT_EQ(p->castle, 2 | 4 | 8);
  EXPECT_EQ(Fen(p), "1r2k1r1/8/8/8/8/8/8/1R3K1b w Qkq -");
}

TEST(MakeMove, TakenBackPiecesGoToTheEndOfTheirLists) {
  POSITION *p = Load(fen_opn);
  MakeMove(p, M("e2e4"));
  MakeMove(p, M("d7d5"));
  MakeMove(p, M("e4d5"));
  UnmakeMove(p);
  // d5 was black's fourth pawn; it comes back last.
  const uint8_t black_pawns[9] = {48, 49, 50, 52, 53, 54, 55, 35, NO_SQ};
  EXPECT_EQ(memcmp(p->plist[BLACK][PAWN], black_pawns, 9), 0);

  p = Load("4k3/P7/8/8/8/8/1P6/4K3 w - -");
  MakeMove(p, M("a7a8n"));
  EXPECT_EQ(p->plist[WHITE][KNIGHT][0], 56);
  UnmakeMove(p);
  EXPECT_EQ(p->plist[WHITE][PAWN][0], 9);
  EXPECT_EQ(p->plist[WHITE][PAWN][1], 48);
}

TEST(MakeMove, FiftyCounterStopsAtItsLargestValue) {
  // 300 quiet plies: the counter stays at 255 instead of wrapping to a
  // fresh-looking count, and taking moves back restores each value.
  POSITION *p = Load("8/8/4k3/8/8/4K3/4Q3/8 w - -");
  const char *cycle[] = {"e2d2", "e6f6", "d2e2", "f6e6"};
  for (int i = 0; i < 300; i++) {
    PlayGameMove(M(cycle[i % 4]));
    ASSERT_EQ(p->fifty, std::min(i + 1, 255)) << "after ply " << i + 1;
  }
  for (int i = 300; i > 250; i--) {
    UnmakeMove(p);
    ASSERT_EQ(p->fifty, std::min(i - 1, 255));
  }
}

// A legal game of plies plies from the initial position: the g-knights go
// to and fro, and every 76 plies each side pushes a pawn, so the
// fifty-move point is never reached and positions repeat between pushes.
static std::vector<std::string> LongGame(int plies) {
  const char *white[] = {"a2a3", "a3a4", "b2b3", "b3b4", "c2c3", "c3c4",
                         "d2d3", "d3d4", "e2e3", "e3e4", "h2h3", "h3h4"};
  const char *black[] = {"a7a6", "a6a5", "b7b6", "b6b5", "c7c6", "c6c5",
                         "d7d6", "d6d5", "e7e6", "e6e5", "h7h6", "h6h5"};
  const char *cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> moves;
  for (int pushes = 0; (int)moves.size() < plies; pushes++) {
    for (int i = 0; i < 76; i++) moves.push_back(cycle[i % 4]);
    if (pushes < 12) {
      moves.push_back(white[pushes]);
      moves.push_back(black[pushes]);
    }
  }
  moves.resize(plies);
  return moves;
}

TEST(GameHistory, ALongGameKeepsWhatRepetitionsNeed) {
  // 1001 plies, more than the undo stack holds: after every move the
  // repetitions counted on the stack are those of the whole game (kept
  // here beside it), the fifty-move count is the plies since the last
  // pawn move, and the game ply counts the dropped plies too.
  POSITION *p = Load(fen_opn);
  std::vector<BITBOARD> seen = {p->hash};
  int last_pawn_move = 0;
  std::vector<std::string> moves = LongGame(1001);
  for (int n = 1; n <= (int)moves.size(); n++) {
    MOVE m = M(moves[n - 1].c_str());
    if (PieceType(p->board[MoveFrom(m)]) == PAWN) last_pawn_move = n;
    PlayGameMove(m);
    seen.push_back(p->hash);
    int expected = 0;
    for (int k = n - 4; k >= last_pawn_move; k -= 2) expected += seen[k] == seen[n];
    ASSERT_LE(p->undo_count, (int)MAX_GAME_MOVES) << "after ply " << n;
    ASSERT_EQ(GamePly(p), n);
    ASSERT_EQ(p->fifty, n - last_pawn_move) << "after ply " << n;
    ASSERT_EQ(Repetitions(p), expected) << "after ply " << n;
  }
  EXPECT_GT(p->history_start, 0);
  // Where stockfish puts the game after the same moves.
  EXPECT_EQ(Fen(p), "rnbqkbnr/5pp1/8/ppppp2p/PPPPP2P/5N2/5PP1/RNBQKB1R b KQkq -");
  // Taking every kept move back reaches the first position kept, with the
  // plies before it counted.
  TakeBackGame();
  EXPECT_EQ(p->undo_count, 0);
  EXPECT_EQ(GamePly(p), p->history_start);
  EXPECT_EQ(p->fifty, 0);
}
