// Making and unmaking moves in place, with incremental keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "board/board.h"

void (*move_trace)(POSITION *p, MOVE m) = nullptr;

// Castling rights lost by any move from or to a square: the king squares
// lose both rights of their side, the rook squares one each.
const uint8_t csbits[64] = {2, 0, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 4};

#if defined(VORN_CHECK_INVARIANTS)
static void AssertPosition(const POSITION *p, const char *where) {
  const char *what;
  if (!CheckPosition(p, &what)) {
    char fen[100];
    MakeEPD(p, fen);
    fprintf(stderr, "invariant broken after %s: %s (%s)\n", where, what, fen);
    abort();
  }
}
#define CHECK_POSITION(p, where) AssertPosition(p, where)
#else
#define CHECK_POSITION(p, where) ((void)0)
#endif

// Moves a piece between two empty-or-vacated squares: keys, board, list
// entry in place, bitboards.
static inline void ShiftPiece(POSITION *p, int colour, int type, int from, int to) {
  UpdateHash(p, colour, type, from);
  UpdateHash(p, colour, type, to);
  p->board[to] = p->board[from];
  p->board[from] = 0;
  uint8_t *list = p->plist[colour][type];
  while (*list != from) list++;
  *list = (uint8_t)to;
  BITBOARD flip = Bit(from) | Bit(to);
  p->bb[colour][0] ^= flip;
  p->bb[colour][type] ^= flip;
}

// The same without key updates, for unmaking.
static inline void ShiftPieceBack(POSITION *p, int colour, int type, int from, int to) {
  p->board[to] = p->board[from];
  p->board[from] = 0;
  uint8_t *list = p->plist[colour][type];
  while (*list != from) list++;
  *list = (uint8_t)to;
  BITBOARD flip = Bit(from) | Bit(to);
  p->bb[colour][0] ^= flip;
  p->bb[colour][type] ^= flip;
}

// Chess960 castling, the king taking its own rook: both leave their
// squares, then the king stands on the g- or c-file and the rook beside
// it, whichever squares they started from. With back set the pieces go
// back (the keys then come from the undo entry).
static void CastlingPieces(POSITION *p, int c, int king, int rook, bool back) {
  bool king_side = rook > king;
  int king_to = CastleKingTarget(c, king_side), rook_to = CastleRookTarget(c, king_side);
  if (!back) {
    UpdateHash(p, c, KING, king);
    UpdateHash(p, c, KING, king_to);
    UpdateHash(p, c, ROOK, rook);
    UpdateHash(p, c, ROOK, rook_to);
  }
  int king_from = back ? king_to : king, king_at = back ? king : king_to;
  int rook_from = back ? rook_to : rook, rook_at = back ? rook : rook_to;
  p->board[king_from] = p->board[rook_from] = 0;
  p->board[king_at] = (uint8_t)(c * 8 + KING);
  p->board[rook_at] = (uint8_t)(c * 8 + ROOK);
  p->plist[c][KING][0] = (uint8_t)king_at;
  uint8_t *list = p->plist[c][ROOK];
  while (*list != rook_from) list++;
  *list = (uint8_t)rook_at;
  BITBOARD k = Bit(king) ^ Bit(king_to), r = Bit(rook) ^ Bit(rook_to);
  p->bb[c][KING] ^= k;
  p->bb[c][ROOK] ^= r;
  p->bb[c][0] ^= k ^ r;
}

void MakeMove(POSITION *p, MOVE m) {
  if (move_trace) move_trace(p, m);
  int from = MoveFrom(m), to = MoveTo(m), c = p->stm;
  int type = PieceType(p->board[from]), victim = PieceType(p->board[to]);

  UNDO_ENTRY *e = &p->undo[p->undo_count];
  e->move = m;
  e->piece = p->board[from];
  e->captured = (uint8_t)victim;
  e->ep_sq = p->ep_sq;
  e->fifty = p->fifty;
  e->castle = p->castle;
  e->hash = p->hash;
  e->pawn_hash = p->pawn_hash;
  p->undo_count++;
  p->ply++;

  p->last_move = m;
  p->ep_sq = NO_SQ;
  // The counter stops at its largest value: a game may hold several hundred
  // quiet plies, and a wrapped count would hide both the fifty-move point
  // and the repetitions behind it.
  if (p->fifty < 255) p->fifty++;
  p->castle &= (uint8_t) ~(p->castle_mask[from] | p->castle_mask[to]);
  p->stm = (uint8_t)(c ^ 1);

  if (victim) {
    // Only Chess960 castling lands on a piece of the mover's own.
    if (PieceColour(p->board[to]) == c) {
      e->captured = CAPTURED_CASTLING;
      p->fifty = 0;
      CastlingPieces(p, c, from, to, false);
      CHECK_POSITION(p, "MakeMove");
      return;
    }
    UpdateHash(p, c ^ 1, victim, to);
    RemovePiece(p, to);
    p->fifty = 0;
  }
  ShiftPiece(p, c, type, from, to);

  if (type == PAWN) {
    p->fifty = 0;
    if (to == from + 2 * pawn_dir[c]) {
      p->ep_sq = (uint8_t)(from + pawn_dir[c]);
    } else if (to == e->ep_sq) {
      int sq = to - pawn_dir[c];
      UpdateHash(p, c ^ 1, PAWN, sq);
      RemovePiece(p, sq);
    } else if (m & PROMO_MASK) {
      int promo = PromoType(m);
      UpdateHash(p, c, PAWN, to);
      RemovePiece(p, to);
      AddPiece(p, c, promo, to);
      UpdateHash(p, c, promo, to);
    }
  } else if (type == KING) {
    if (to == from + 2) {
      ShiftPiece(p, c, ROOK, from + 3, from + 1);
      p->fifty = 0;
    } else if (to == from - 2) {
      ShiftPiece(p, c, ROOK, from - 4, from - 1);
      p->fifty = 0;
    }
  }
  CHECK_POSITION(p, "MakeMove");
}

void UnmakeMove(POSITION *p) {
  p->undo_count--;
  p->ply--;
  const UNDO_ENTRY *e = &p->undo[p->undo_count];
  int from = MoveFrom(e->move), to = MoveTo(e->move);
  p->last_move = p->undo_count >= 1 ? p->undo[p->undo_count - 1].move : 0;
  p->ep_sq = e->ep_sq;
  p->castle = e->castle;
  p->fifty = e->fifty;
  int c = p->stm ^ 1;
  p->stm = (uint8_t)c;
  if (e->captured == CAPTURED_CASTLING) {
    CastlingPieces(p, c, from, to, true);
    p->hash = e->hash;
    p->pawn_hash = e->pawn_hash;
    CHECK_POSITION(p, "UnmakeMove");
    return;
  }

  int type = PieceType(p->board[to]);
  ShiftPieceBack(p, c, type, to, from);
  if (e->captured) AddPiece(p, c ^ 1, e->captured, to);
  if (type == PAWN && to == p->ep_sq) {
    AddPiece(p, c ^ 1, PAWN, to - pawn_dir[c]);
  } else if (type == KING) {
    if (to == from + 2) ShiftPieceBack(p, c, ROOK, from + 1, from + 3);
    else if (to == from - 2) ShiftPieceBack(p, c, ROOK, from - 1, from - 4);
  }
  if (e->move & PROMO_MASK) {
    RemovePiece(p, from);
    AddPiece(p, c, PAWN, from);
  }
  p->hash = e->hash;
  p->pawn_hash = e->pawn_hash;
  CHECK_POSITION(p, "UnmakeMove");
}

void MakeNullMove(POSITION *p) {
  if (move_trace) move_trace(p, 0);
  UNDO_ENTRY *e = &p->undo[p->undo_count];
  e->move = 0;
  e->piece = 0;
  e->captured = 0;
  e->ep_sq = p->ep_sq;
  e->fifty = p->fifty;
  e->castle = p->castle;
  e->hash = p->hash;
  p->undo_count++;
  p->ply++;
  p->stm ^= 1;
  p->fifty = 0;
  p->ep_sq = NO_SQ;
  p->last_move = 0;
  CHECK_POSITION(p, "MakeNullMove");
}

void UnmakeNullMove(POSITION *p) {
  p->undo_count--;
  p->ply--;
  const UNDO_ENTRY *e = &p->undo[p->undo_count];
  p->ep_sq = e->ep_sq;
  p->castle = e->castle;
  p->fifty = e->fifty;
  p->hash = e->hash;
  p->stm ^= 1;
  p->last_move = p->undo_count >= 1 ? p->undo[p->undo_count - 1].move : 0;
  CHECK_POSITION(p, "UnmakeNullMove");
}

void DropHistory(POSITION *p, int count) {
  if (count <= 0) return;
  memmove(p->undo, p->undo + count, sizeof(UNDO_ENTRY) * (size_t)(p->undo_count - count + 1));
  p->undo_count = (int16_t)(p->undo_count - count);
  p->history_start += count;
}
