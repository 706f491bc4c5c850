// Training positions as fixed 32-byte records: the occupied squares, the
// pieces on them, the search score and the game's result (both from
// white's side), the side to move, the fifty-move count and the ply.
// Files of them are plain sequences of records and join by concatenation.
#pragma once
#include <cstdint>
#include "board/board.h"

enum { PACKED_BYTES = 32, PACKED_MAX_PIECES = 32 };

// Bytes 0-7 occupancy (bit sq per occupied square); 8-23 one nibble per
// occupied square in ascending order, low nibble first (colour * 8 +
// type); 24-25 int16 score; 26 result (0 black won, 1 draw, 2 white won);
// 27 side to move; 28 fifty-move count; 29 ply (at most 255); 30-31 zero.
// Multi-byte fields are little-endian.
struct PACKED_POSITION {
  uint8_t bytes[PACKED_BYTES];
};

// Packs a position with its score in centipawns from white's side (held
// within the int16 range) and the game's result from white's side.
void PackPosition(const POSITION *p, int score_white, int result_white, int ply, PACKED_POSITION *out);

// The game's result of a record packed before the game ended.
inline void SetPackedResult(PACKED_POSITION *r, int result_white) { r->bytes[26] = (uint8_t)result_white; }

struct UNPACKED_POSITION {
  int count;                          // pieces on the board
  uint8_t square[PACKED_MAX_PIECES];  // ascending
  uint8_t code[PACKED_MAX_PIECES];    // colour * 8 + type
  int stm;
  int score_white;
  int result_white;
  int fifty;
  int ply;
};

// 1 when the record is well formed: at most 32 pieces, each a real piece
// code, the unused nibbles zero, a result of 0..2 and a side of 0 or 1;
// else 0. Says nothing about whether the position is legal.
int UnpackPosition(const PACKED_POSITION *in, UNPACKED_POSITION *out);

// The FEN of an unpacked position: no castling rights nor en-passant
// square (the record keeps neither), the fifty-move count and the move
// number of its ply. out holds at least 100 characters.
void UnpackedFen(const UNPACKED_POSITION *u, char *out);
