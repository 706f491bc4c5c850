// Move texts out and in: coordinate text, the four readable forms, and
// reading typed moves against the legal moves of the game position.
#include <cstring>
#include <map>
#include <string>
#include "tests/unit/common.h"

struct TEXTS {
  char t[4][16];
};

static TEXTS Texts(POSITION *p, MOVE m) {
  TEXTS x;
  GenMoveStrings(p, m, x.t[0], x.t[1], x.t[2], x.t[3]);
  return x;
}

static MOVE Read(const char *text, int *ok = nullptr) {
  char buffer[40];
  strcpy(buffer, text);
  MOVE m;
  int r = IsValidMove(buffer, &m);
  if (ok) *ok = r;
  return r ? m : 0;
}

static std::string NoPlus(const char *text) {
  std::string s;
  for (const char *c = text; *c; c++)
    if (*c != '+') s += *c;
  return s;
}

// Every legal move of every position of the set, written in each of its
// four texts, reads back as itself, or is refused exactly where two or
// more moves share the text.
TEST(Notation, AllTextsOfAllLegalMovesReadBack) {
  testing::internal::CaptureStdout();  // the refusals of shared texts print a line each
  auto fens = ReadDataLines("fens.txt");
  int checked = 0, shared = 0;
  for (auto &fen : fens) {
    POSITION *p = Load(fen.c_str());
    std::map<std::string, int> owners;
    std::vector<MOVE> legal = LegalMoves(p);
    for (MOVE m : legal) {
      TEXTS x = Texts(p, m);
      std::map<std::string, bool> mine;
      for (auto &t : x.t)
        if (!NoPlus(t).empty()) mine[NoPlus(t)] = true;
      for (auto &kv : mine) owners[kv.first]++;
    }
    for (MOVE m : legal) {
      TEXTS x = Texts(p, m);
      for (auto &t : x.t) {
        if (NoPlus(t).empty()) continue;
        int ok;
        MOVE got = Read(t, &ok);
        if (owners[NoPlus(t)] == 1) {
          ASSERT_EQ(ok, 1) << fen << " text " << t;
          ASSERT_EQ(got, m) << fen << " text " << t;
        } else {
          ASSERT_EQ(ok, 0) << fen << " shared text " << t;
          shared++;
        }
        checked++;
      }
    }
  }
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_GT(checked, 10000);
  EXPECT_GT(shared, 0);
}

TEST(Notation, WrittenForms) {
  struct {
    const char *fen, *move, *coord, *san, *file_form, *rank_form;
  } cases[] = {
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "b1d2", "b1d2", "Nbd2", "Nbd2", "N1d2"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a1a3", "a1a3", "R1a3", "Raa3", "R1a3"},
      {"4k3/8/8/8/8/8/8/1N2K3 w - -", "b1d2", "b1d2", "Nd2", "Nbd2", "N1d2"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "e5d6", "exd6", "ed", ""},
      {"2k5/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", "e7e8=Q+", "e8=Q+", "=Q+", "+"},
      {"3qk3/4P3/8/8/8/8/8/4K3 w - -", "e7d8n", "e7d8=N", "exd8=N", "ed=N", ""},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", "e1g1", "o-o", "O-O", "0-0"},
      {"r3k3/8/8/8/8/8/8/4K3 b q -", "e8c8", "e8c8", "o-o-o", "O-O-O", "0-0-0"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - -", "e1d2", "e1d2", "Kxd2", "Kexd2", "K1xd2"},
      // A pinned knight still counts when deciding how to qualify.
      {"4k3/4r3/8/4N3/8/8/8/2N1K3 w - -", "c1d3", "c1d3", "Ncd3", "Ncd3", "N1d3"},
      // Three like pieces, one on the file and one on the rank of the
      // mover: the whole square qualifies it (found by fuzzing).
      {"4k3/8/8/8/1N3N2/8/1N3N2/4K3 w - -", "b2d3", "b2d3", "Nb2d3", "Nbd3", "N2d3"},
      {"4k3/Q5Q1/8/8/8/8/8/Q6K w - -", "a7d4", "a7d4", "Qa7d4", "Qad4", "Q7d4"},
      {"6Q1/4Q1Q1/8/8/8/8/8/4K2k w - -", "g7f8", "g7f8", "Qg7f8", "Qgf8", "Q7f8"},
      {"4k3/Q5Q1/8/8/8/8/8/Q6K w - -", "a1d4", "a1d4", "Q1d4", "Qad4", "Q1d4"},
  };
  for (auto &c : cases) {
    POSITION *p = Load(c.fen);
    TEXTS x = Texts(p, M(c.move));
    EXPECT_STREQ(x.t[0], c.coord) << c.fen;
    EXPECT_STREQ(x.t[1], c.san) << c.fen;
    EXPECT_STREQ(x.t[2], c.file_form) << c.fen;
    EXPECT_STREQ(x.t[3], c.rank_form) << c.fen;
  }
  char text[16];
  EXPECT_STREQ(MoveToStr(0, text), "null");
  PBlock.protocol = PROTOCOL_UCI;
  EXPECT_STREQ(MoveToStr(M("e7e8q"), text), "e7e8q");
  PBlock.protocol = PROTOCOL_CONSOLE;
  EXPECT_STREQ(MoveToStr(M("e7e8q"), text), "e7e8=Q");
  EXPECT_STREQ(MoveToStr(M("a2a1n"), text), "a2a1=N");
}

TEST(Notation, ReadingTypedMoves) {
  struct {
    const char *fen, *text, *move;
  } cases[] = {
      {fen_opn, "e4", "e2e4"},
      {fen_opn, "Nf3", "g1f3"},
      {fen_opn, "Nf3+", "g1f3"},  // a check sign is ignored either way
      {fen_opn, "nf3", nullptr},  // piece letters are capitals
      {fen_opn, "Nf3#", nullptr},
      {fen_opn, "g1f3", "g1f3"},
      {fen_opn, "Ngf3", "g1f3"},
      {fen_opn, "N1f3", "g1f3"},
      {fen_opn, "e5", nullptr},
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", "a7a8q"},
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8=N", "a7a8n"},
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a8r", "a7a8r"},
      {"4k3/P7/8/8/8/8/8/4K3 w - -", "a8=b", "a7a8b"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "ed", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "cd", "c4d5"},
      // Pawn captures onto the b-file in the short form are captures, not promotions.
      {"4k3/8/8/1p6/P7/8/8/4K3 w - -", "ab", "a4b5"},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "abr", "a7b8r"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "O-O", "e1g1"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "0-0", "e1g1"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "o-o", "e1g1"},
      {"4k3/8/8/8/8/8/5r2/4K2R w K -", "O-O", nullptr},  // not legal here
      {"4k3/8/8/8/8/8/8/4K2R w K -", "", nullptr},
  };
  for (auto &c : cases) {
    Load(c.fen);
    int ok;
    MOVE got = Read(c.text, &ok);
    EXPECT_EQ(ok, c.move ? 1 : 0) << c.fen << " " << c.text;
    if (c.move) { EXPECT_EQ(got, M(c.move)) << c.fen << " " << c.text; }
  }
  // Two moves share "ed": refused, with a line saying so.
  Load("4k3/3p4/4P3/3p4/4P3/8/8/4K3 w - -");
  testing::internal::CaptureStdout();
  int ok;
  Read("ed", &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ambiguous move\n");
}

// Game-file tokens against typed input: what the game reader takes that a
// person's typed text does not (move numbers, marks, the unqualified SAN of
// a move whose rival piece is pinned), and what both refuse.
TEST(Notation, ReadingGameFileMoves) {
  // Knights on c1 and e5; the one on e5 is pinned by the rook on e7.
  const char *pinned = "4k3/4r3/8/4N3/8/8/8/2N1K3 w - -";
  const char *free_knights = "4k3/8/8/4N3/8/8/8/2N1K3 w - -";
  const char *castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
  const char *after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
  // Chess960: the king on b1 beside its rook; the king on f1 trading
  // squares with the rook on g1.
  const char *king_b1 = "4k3/8/8/8/8/8/8/RK5R w HA -";
  const char *king_f1 = "4k3/8/8/8/8/8/8/4NKR1 w G -";
  struct {
    const char *fen, *token, *game, *typed;
  } cases[] = {
      {pinned, "Nd3", "c1d3", nullptr},
      {pinned, "Nd3+", "c1d3", nullptr},
      {pinned, "Ncd3", "c1d3", "c1d3"},
      {pinned, "Nxd3", nullptr, nullptr},       // "x" on an empty square
      {free_knights, "Nd3", nullptr, nullptr},  // two knights fit: no guess
      {free_knights, "Ned3", "e5d3", "e5d3"},
      // Three queens reach f8: only both squares name one, and that is
      // the queen's own algebraic text, so it is typed too.
      {"6Q1/4Q1Q1/8/8/8/8/8/4K2k w - -", "Qg7f8", "g7f8", "g7f8"},
      {"6Q1/4Q1Q1/8/8/8/8/8/4K2k w - -", "Qg7xf8", nullptr, nullptr},  // "x" on an empty square
      {"6Q1/4Q1Q1/8/8/8/8/8/4K2k w - -", "Qgf8", nullptr, nullptr},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", "Rd8#", "d1d8", nullptr},
      {"2k5/4P3/8/8/8/8/8/4K3 w - -", "e8=Q#", "e7e8q", nullptr},
      {"2k5/4P3/8/8/8/8/8/4K3 w - -", "e8Q+!", "e7e8q", "e7e8q"},  // typed text ends at "+"
      {fen_opn, "Nf3!?", "g1f3", nullptr},
      {fen_opn, "e4!", "e2e4", nullptr},
      {fen_opn, "d4??", "d2d4", nullptr},
      {fen_opn, "1.e4", "e2e4", nullptr},
      {fen_opn, "12.Nf3", "g1f3", nullptr},
      {after_e4, "1...c5", "c7c5", nullptr},
      {after_e4, "e7e5", "e7e5", "e7e5"},
      {castles, "0-0", "e1g1", "e1g1"},
      {castles, "O-O-O+", "e1c1", "e1c1"},
      {castles, "23.0-0-0", "e1c1", nullptr},
      {castles, "o-o", "e1g1", "e1g1"},
      {king_b1, "O-O", "b1h1", "b1h1"},
      {king_b1, "0-0-0", "b1a1", "b1a1"},
      {king_b1, "b1h1", "b1h1", "b1h1"},
      {king_b1, "Kc1", "b1c1", "b1c1"},
      {king_f1, "O-O", "f1g1", "f1g1"},
      {king_f1, "Kg1", nullptr, nullptr},
      {king_f1, "O-O-O", nullptr, nullptr},
      // Results, marks alone, and moves that are not there.
      {fen_opn, "1-0", nullptr, nullptr},
      {fen_opn, "0-1", nullptr, nullptr},
      {fen_opn, "1/2-1/2", nullptr, nullptr},
      {fen_opn, "*", nullptr, nullptr},
      {fen_opn, "1.", nullptr, nullptr},
      {fen_opn, "!?", nullptr, nullptr},
      {fen_opn, "", nullptr, nullptr},
      {fen_opn, "e5", nullptr, nullptr},
      {fen_opn, "nf3", nullptr, nullptr},
      {fen_opn, "Nf3Nf3Nf3Nf3Nf3Nf3Nf3Nf3", nullptr, nullptr},
      {castles, "0-0-0-0", nullptr, nullptr},
  };
  for (auto &c : cases) {
    Load(c.fen);
    MOVE m;
    int ok = ReadGameMove(c.token, &m);
    EXPECT_EQ(ok, c.game ? 1 : 0) << c.fen << " game " << c.token;
    EXPECT_EQ(m, c.game ? M(c.game) : 0) << c.fen << " game " << c.token;
    int typed_ok;
    MOVE typed = Read(c.token, &typed_ok);
    EXPECT_EQ(typed, c.typed ? M(c.typed) : 0) << c.fen << " typed " << c.token;
  }
}
