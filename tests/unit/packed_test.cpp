// The 32-byte training record: its bytes as the trainer reads them, round
// trips of positions through it, and records it refuses.
#include <cstring>
#include "tests/unit/common.h"
#include "tools/packed.h"

// The pieces and the side to move of a FEN: its first two fields.
static std::string PiecesAndSide(const std::string &fen) {
  size_t first = fen.find(' ');
  return fen.substr(0, fen.find(' ', first + 1));
}

TEST(Packed, BytesOfOneRecord) {
  POSITION *p = Load("4k3/8/8/8/8/8/8/4K2R b - -");
  p->fifty = 7;
  PACKED_POSITION r;
  PackPosition(p, -123, 2, 300, &r);
  const uint8_t expected[32] = {0x90, 0,    0, 0,   0, 0, 0, 0x10,                          // e1, h1 and e8
                                0x46, 0x0E, 0, 0,   0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0,  // K, R, then k (8 + 6)
                                0x85, 0xFF,                                                 // -123
                                2,    1,    7, 255, 0, 0};  // white won, black to move, fifty 7, ply capped
  for (int i = 0; i < 32; i++) EXPECT_EQ(r.bytes[i], expected[i]) << "byte " << i;
}

TEST(Packed, PositionsRoundTrip) {
  const char *fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",  // 32 pieces, every nibble used
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b - - 3 9",
      "1QQQ4/8/8/8/8/8/6k1/K6q w - - 0 1",  // promoted pieces
      "8/8/8/8/8/8/8/K6k b - - 99 1",       // two kings, corners
      "7k/P7/8/8/8/8/p7/K7 w - - 0 1",
  };
  int fifty = 0;
  for (const char *fen : fens) {
    fifty += 9;
    for (int result = 0; result <= 2; result++) {
      POSITION *p = Load(fen);
      p->fifty = (uint8_t)fifty;
      PACKED_POSITION r;
      PackPosition(p, 250 - result * 500, result, 17 + result, &r);
      UNPACKED_POSITION u;
      ASSERT_EQ(UnpackPosition(&r, &u), 1) << fen;
      EXPECT_EQ(u.count, CountBits(Occupied(p))) << fen;
      EXPECT_EQ(u.score_white, 250 - result * 500);
      EXPECT_EQ(u.result_white, result);
      EXPECT_EQ(u.fifty, fifty);
      EXPECT_EQ(u.ply, 17 + result);
      char text[100];
      UnpackedFen(&u, text);
      EXPECT_EQ(PiecesAndSide(text), PiecesAndSide(fen));
      // The text sets up the same board again, which packs the same
      // (set-up reads no fifty-move count: it is carried over).
      POSITION *again = Load(text);
      again->fifty = (uint8_t)fifty;
      PACKED_POSITION twice;
      PackPosition(again, 250 - result * 500, result, 17 + result, &twice);
      EXPECT_EQ(memcmp(twice.bytes, r.bytes, sizeof r.bytes), 0) << text;
    }
  }
}

TEST(Packed, ScoresOutsideTheFieldAreHeld) {
  POSITION *p = Load(fen_opn);
  PACKED_POSITION r;
  UNPACKED_POSITION u;
  PackPosition(p, 40000, 1, 0, &r);
  ASSERT_EQ(UnpackPosition(&r, &u), 1);
  EXPECT_EQ(u.score_white, 32767);
  PackPosition(p, -40000, 1, 0, &r);
  ASSERT_EQ(UnpackPosition(&r, &u), 1);
  EXPECT_EQ(u.score_white, -32767);
}

TEST(Packed, MalformedRecordsAreRefused) {
  POSITION *p = Load("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  PACKED_POSITION good;
  PackPosition(p, 0, 1, 0, &good);
  struct {
    int byte;
    uint8_t value;
    const char *what;
  } cases[] = {
      {8, 0x40, "code 0 on an occupied square"},
      {8, 0x47, "code 7"},
      {9, 0x08, "code 8"},
      {9, 0x0F, "code 15"},
      {9, 0x1E, "a piece beyond the occupied squares"},
      {20, 0x01, "a late unused nibble"},
      {26, 3, "result 3"},
      {27, 2, "side 2"},
  };
  UNPACKED_POSITION u;
  ASSERT_EQ(UnpackPosition(&good, &u), 1);
  for (auto &c : cases) {
    PACKED_POSITION bad = good;
    bad.bytes[c.byte] = c.value;
    EXPECT_EQ(UnpackPosition(&bad, &u), 0) << c.what;
  }
  // 33 occupied squares cannot be described.
  PACKED_POSITION many = good;
  memset(many.bytes, 0, 8);
  for (int i = 0; i < 33; i++) many.bytes[i / 8] |= (uint8_t)(1 << (i % 8));
  for (int i = 8; i < 24; i++) many.bytes[i] = 0x11;
  EXPECT_EQ(UnpackPosition(&many, &u), 0);
}
