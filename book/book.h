// Opening book: its own position keys, the book file with its index and
// lookup cache, the choice of a book move, and building a book from games.
#pragma once
#include <cstdint>
#include <cstdio>
#include "board/board.h"

// One position of the book with the results of the games that reached it.
// On file a record is 14 bytes, little-endian, fields in this order with
// no padding (key2 sits at offset 2); the file is sorted by (key1, key2)
// downwards, each pair once.
struct BOOK_RECORD {
  uint16_t key1;        // hash1 of the side to move, bit 15 set when white is to move
  uint32_t key2;        // hash2 of all pieces plus the en-passant square
  uint16_t stm_wins;    // games the side to move went on to win
  uint16_t stm_losses;  // games the side that moved here won
  uint16_t draws;       // games drawn or without a decisive result
  uint16_t reserved;    // 0
};
enum { BOOK_RECORD_SIZE = 14, BOOK_COUNT_CAP = 60000 };

// Book keys: 772 numbers from x = 77, x = x * 33 + 12345 mod 65536.
extern uint16_t *hasharea;
extern const uint32_t of2[8];  // [piece type] section of hasharea: pawn 0 .. king 640
extern uint16_t hash1;         // pieces of the side to move
extern uint32_t hash2;         // all pieces, plus the en-passant square (64 for none)
extern int64_t bkrecnum;       // records indexed, 0 when there is no book

// Start-up: the keys, the index of PBlock.book_file and the cache.
void InitBook();
void KillBook();
// Sets hash1 and hash2 for the position.
void UpdatePosHash(const POSITION *p);
// The record of the position UpdatePosHash last keyed, with side to move
// side; null when the book has none. The record is overwritten by the
// next call.
const BOOK_RECORD *FindPosition(int side);
// Chooses a book move for the side to move into PBlock.pv[1] (0 when the
// book has none); verbose lists every candidate and the choice. The game
// record past undo_count is left as it was.
void GetCandidates(POSITION *p, int verbose);
// "mkbook": builds "book.opn" from the games of "book.pgn".
void CreateBook();

// The records' file form.
inline uint64_t BookKey(const BOOK_RECORD *r) { return ((uint64_t)r->key1 << 32) | r->key2; }
void PackRecord(const BOOK_RECORD *r, uint8_t *bytes);
void UnpackRecord(const uint8_t *bytes, BOOK_RECORD *r);
// 1 when a whole record was read or written.
int ReadRecord(FILE *f, BOOK_RECORD *r);
int WriteRecord(FILE *f, const BOOK_RECORD *r);
// The book key pair of a position with keys hash1/hash2 and side to move.
inline uint64_t PositionBookKey(int side) {
  uint16_t key1 = side ? (uint16_t)(hash1 & 0x7FFF) : (uint16_t)(hash1 | 0x8000);
  return ((uint64_t)key1 << 32) | hash2;
}
