// The 32-byte training record: packing a position and reading one back.
#include "tools/packed.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// Converts between a board position and its 32-byte record. Both directions walk the occupied
// squares in ascending order, so the n-th nibble belongs to the n-th set bit and no square is
// stored beside its piece. Shifting byte by byte keeps the layout independent of the host's byte
// order.
static void PutLittle(uint8_t *at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) at[i] = (uint8_t)(value >> (8 * i));
}

static uint64_t GetLittle(const uint8_t *at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; i++) value |= (uint64_t)at[i] << (8 * i);
  return value;
}

void PackPosition(const POSITION *p, int score_white, int result_white, int ply, PACKED_POSITION *out) {
  memset(out->bytes, 0, sizeof out->bytes);
  BITBOARD occupied = Occupied(p);
  PutLittle(out->bytes, occupied, 8);
  int n = 0;
  for (BITBOARD b = occupied; b && n < PACKED_MAX_PIECES; n++) {
    int code = p->board[PopLSB(&b)];
    // The OR relies on the cleared record; n = 5 lands in the high nibble of byte 10.
    out->bytes[8 + n / 2] |= (uint8_t)((code & 15) << (4 * (n & 1)));
  }
  int16_t score = (int16_t)std::clamp(score_white, -32767, 32767);
  PutLittle(out->bytes + 24, (uint16_t)score, 2);
  out->bytes[26] = (uint8_t)result_white;
  out->bytes[27] = p->stm;
  out->bytes[28] = p->fifty;
  out->bytes[29] = (uint8_t)std::clamp(ply, 0, 255);
}

int UnpackPosition(const PACKED_POSITION *in, UNPACKED_POSITION *out) {
  const uint8_t *b = in->bytes;
  BITBOARD occupied = GetLittle(b, 8);
  int count = CountBits(occupied);
  if (count > PACKED_MAX_PIECES) return 0;
  out->count = 0;
  for (int n = 0; n < PACKED_MAX_PIECES; n++) {
    int code = (b[8 + n / 2] >> (4 * (n & 1))) & 15;
    // Nibbles past the last piece must be zero; a failure in this loop leaves out->count at 0.
    if (n >= count) {
      if (code) return 0;
      continue;
    }
    int type = PieceType(code);
    if (type < PAWN || type > KING) return 0;
    out->square[n] = (uint8_t)PopLSB(&occupied);
    out->code[n] = (uint8_t)code;
  }
  out->count = count;
  // The cast restores the sign: bytes 9C FF read as 65436 and become -100.
  out->score_white = (int16_t)GetLittle(b + 24, 2);
  out->result_white = b[26];
  out->stm = b[27];
  out->fifty = b[28];
  out->ply = b[29];
  // Checked last, so out is already filled even when this yields 0.
  return out->result_white <= 2 && out->stm <= 1;
}

void UnpackedFen(const UNPACKED_POSITION *u, char *out) {
  uint8_t board[64];
  memset(board, 0, sizeof board);
  for (int i = 0; i < u->count; i++) board[u->square[i]] = u->code[i];
  char *o = WriteFenBoard(board, out);
  // Ply 37 gives move 19.
  sprintf(o, " %c - - %d %d", u->stm ? 'b' : 'w', u->fifty, u->ply / 2 + 1);
}
