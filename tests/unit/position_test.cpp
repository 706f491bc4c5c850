// Set-up from text, FEN output, piece placement and the refusals of text
// the record cannot hold.
#include <algorithm>
#include <cstring>
#include "tests/unit/common.h"

TEST(Position, StartPositionFields) {
  POSITION *p = Load(fen_opn);
  EXPECT_EQ(p->stm, WHITE);
  EXPECT_EQ(p->castle, 15);
  EXPECT_EQ(p->ep_sq, NO_SQ);
  EXPECT_EQ(p->fifty, 0);
  EXPECT_EQ(p->ply, 1);
  EXPECT_EQ(p->undo_count, 0);
  for (int c = 0; c < 2; c++) {
    EXPECT_EQ(p->mtl_npv[c], 32);
    EXPECT_EQ(p->mtl_sig[c], 8u + 2 * 16 + 2 * 256 + 2 * 4096 + 65536);
  }
  EXPECT_EQ(Fen(p), fen_opn);
  // Pieces are listed in text order: rank 8 first, files a to h.
  const uint8_t pawns[9] = {8, 9, 10, 11, 12, 13, 14, 15, NO_SQ};
  EXPECT_EQ(memcmp(p->plist[WHITE][PAWN], pawns, 9), 0);
  EXPECT_EQ(p->plist[BLACK][ROOK][0], 56);
  EXPECT_EQ(p->plist[BLACK][ROOK][1], 63);
}

TEST(Position, RoundTripsOverVariedPositions) {
  auto fens = ReadDataLines("fens.txt");
  ASSERT_GE(fens.size(), 300u);
  const char *why;
  for (auto &fen : fens) {
    POSITION *p = Load(fen.c_str());
    ASSERT_EQ(Fen(p), fen);
    ASSERT_TRUE(CheckPosition(p, &why)) << fen << ": " << why;
  }
}

TEST(Position, TextVariants) {
  struct {
    const char *text, *fen;
  } cases[] = {
      // Move counters and EPD operations are ignored.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12 40", fen_opn},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"x\";", fen_opn},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"},
      // A digit run past file h stops there instead of running into the next rank.
      {"4k3/9/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
      {"4k3/5/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
      // Text that ends early gives no rights and no en-passant square.
      {"r3k2r/8/8/8/8/8/8/R3K2R w", "r3k2r/8/8/8/8/8/8/R3K2R w - -"},
      // Rights without king and rook at home are dropped.
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq -", "r3k3/8/8/8/8/8/8/4K2R w Kq -"},
      // An en-passant square no double step produced is dropped.
      {"4k3/8/8/8/4P3/8/8/4K3 b - e6", "4k3/8/8/8/4P3/8/8/4K3 b - -"},
      {"4k3/8/8/8/8/8/8/4K3 w - e3", "4k3/8/8/8/8/8/8/4K3 w - -"},
      {"4k3/8/8/8/4P3/8/8/4K3 b - 3", "4k3/8/8/8/4P3/8/8/4K3 b - -"},
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.text);
    EXPECT_EQ(Fen(p), c.fen) << c.text;
    EXPECT_EQ(p->fifty, 0);
    EXPECT_EQ(p->ply, 1);
  }
  POSITION *p = Load("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  EXPECT_EQ(p->ep_sq, 44);
  p = Load("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - e3");
  EXPECT_EQ(Fen(p).substr(Fen(p).size() - 7), " b - e3");
}

// Castling fields: KQkq for the outermost rook of each side, file letters
// for any rook; written back as KQkq when every right is the outermost
// rook's, else as files. Standard squares keep standard chess whatever the
// field says; a king or rook elsewhere brings the Chess960 rules.
TEST(Position, CastlingFields) {
  struct {
    const char *text, *fen;
    int chess960;
    uint8_t rooks[4];
  } cases[] = {
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1",
       "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq -",
       1,
       {6, 4, 62, 60}},
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq -",
       "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq -",
       1,
       {6, 4, 62, 60}},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -", fen_opn, 0, {7, 0, 63, 56}},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HQkA -",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk -",
       0,
       {7, 0, 63, 56}},
      // A third rook: the inner one is named by its file, the outer one by K.
      {"4k3/8/8/8/8/8/8/R3K1RR w G -", "4k3/8/8/8/8/8/8/R3K1RR w G -", 1, {6, 0, 63, 56}},
      {"4k3/8/8/8/8/8/8/R3K1RR w GA -", "4k3/8/8/8/8/8/8/R3K1RR w GA -", 1, {6, 0, 63, 56}},
      {"4k3/8/8/8/8/8/8/R3K1RR w KQ -", "4k3/8/8/8/8/8/8/R3K1RR w KQ -", 0, {7, 0, 63, 56}},
      // King and rook next to each other on the b- and a-files.
      {"rk6/8/8/8/8/8/8/RK5R w HAa -", "rk6/8/8/8/8/8/8/RK5R w KQq -", 1, {7, 0, 63, 56}},
      // Rights without their rook, on the king's file, or with the king
      // off its first rank are dropped.
      {"4k3/8/8/8/8/8/8/4K3 w KQkq -", "4k3/8/8/8/8/8/8/4K3 w - -", 0, {7, 0, 63, 56}},
      {"4k3/8/8/8/8/8/8/3RK3 w DE -", "4k3/8/8/8/8/8/8/3RK3 w Q -", 1, {7, 3, 63, 56}},
      {"4k3/8/8/8/8/8/4K3/R6R w KQA -", "4k3/8/8/8/8/8/4K3/R6R w - -", 0, {7, 0, 63, 56}},
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.text);
    EXPECT_EQ(Fen(p), c.fen) << c.text;
    EXPECT_EQ(p->chess960, c.chess960) << c.text;
    for (int i = 0; i < 4; i++) {
      if (!(p->castle >> i & 1)) continue;
      EXPECT_EQ(p->castle_rook[i], c.rooks[i]) << c.text << " right " << i;
    }
    const char *why;
    EXPECT_TRUE(CheckPosition(p, &why)) << c.text << ": " << why;
  }
  // Asked for, the Chess960 rules hold in the standard start too: its
  // castling moves are the king taking its rook.
  POSITION *p = Game();
  ASSERT_EQ(SetPosition(p, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 1), 1);
  EXPECT_EQ(p->chess960, 1);
  EXPECT_EQ(Fen(p), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  auto legal = LegalMoves(p);
  EXPECT_NE(std::find(legal.begin(), legal.end(), M("e1h1")), legal.end());
  EXPECT_NE(std::find(legal.begin(), legal.end(), M("e1a1")), legal.end());
  EXPECT_EQ(std::find(legal.begin(), legal.end(), M("e1g1")), legal.end());
}

TEST(Position, MalformedTextIsRefusedAndThePositionStays) {
  const char *refused[] = {
      "4k3/8/8/8/8/8/8/8/4K3 w - -",         // nine ranks
      "4k3/8/8/8/8/8/8/4K3/ w - -",          // a ninth rank begun
      "4k3/8/8/8/8/8/8/4K2RR w - -",         // a piece past file h
      "4k3/8/8/8/8/8/8/8 w - -",             // no white king
      "4k3/8/8/8/8/8/8/3KK3 w - -",          // two white kings
      "4k3/8/8/8/8/8/8/4K2p w - -",          // pawn on the first rank
      "3Pk3/8/8/8/8/8/8/4K3 w - -",          // pawn on the last rank
      "",                                    // nothing at all
      "QQQQQQQQ/QQ2k3/8/8/8/8/8/4K3 w - -",  // ten queens
      "4k3/4R3/8/8/8/8/8/4K3 w - -",         // black, not to move, in check
  };
  for (const char *text : refused) {
    POSITION *p = Load("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    std::string before = Fen(p);
    BITBOARD hash = p->hash;
    EXPECT_EQ(SetPosition(p, text), 0) << text;
    EXPECT_STRNE(SetupError(), "") << text;
    EXPECT_EQ(Fen(p), before) << text;
    EXPECT_EQ(p->hash, hash);
  }
  // Nine queens, and the side to move in check, are positions the record holds.
  EXPECT_EQ(SetPosition(Game(), "QQQQQQQQ/Q3k3/8/8/8/8/8/4K3 b - -"), 1);
}

TEST(Position, AddAndRemoveRestoreTheRecord) {
  POSITION *p = Load("4k3/8/8/8/8/8/8/RR2K2R w - -");
  POSITION before = *p;
  AddPiece(p, BLACK, QUEEN, 27);
  EXPECT_EQ(p->board[27], BLACK * 8 + QUEEN);
  RemovePiece(p, 27);
  EXPECT_EQ(memcmp(p->board, before.board, 64), 0);
  EXPECT_EQ(memcmp(p->plist, before.plist, sizeof before.plist), 0);
  EXPECT_EQ(memcmp(p->bb, before.bb, sizeof before.bb), 0);
  EXPECT_EQ(p->mtl_sig[BLACK], before.mtl_sig[BLACK]);
  EXPECT_EQ(p->mtl_npv[BLACK], before.mtl_npv[BLACK]);
  // Removing the first of three keeps the other two in order.
  RemovePiece(p, 0);
  EXPECT_EQ(p->plist[WHITE][ROOK][0], 1);
  EXPECT_EQ(p->plist[WHITE][ROOK][1], 7);
  EXPECT_EQ(p->plist[WHITE][ROOK][2], NO_SQ);
}
