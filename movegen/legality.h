// Inline bodies of the attack and legality tests, shared by their exported
// forms and by the hot loops (perft, search) that inline them.
#pragma once
#include "board/attacked.h"
#include "board/board.h"

// A king move of side in a Chess960 position: castling (the king onto its
// own rook) needs the right and the empty squares as the generator wants
// them (so that a move from the table is tested whole) and no square of
// the king's way attacked, its destination seen with the rook lifted off
// (a rook on b1 may hide an attack from a1 on c1); a two-square step is no
// move there; any other king move is tested as below. Out of line, so that
// standard chess keeps its inlined test as it was.
int KingMoveIsLegal960(POSITION *p, int side, int from, int to);

// Legality of a pseudo-legal move of side without making it: castling
// needs its three squares free of attack; any other move is legal when,
// with the occupancy updated and a captured piece lifted off, the king's
// square (the destination for a king move) is not attacked.
static inline int MoveIsLegalInline(POSITION *p, int side, MOVE m) {
  if (!m) return 0;
  int from = MoveFrom(m), to = MoveTo(m), opp = side ^ 1, k = KingSq(p, side);
  if (from == k && (to == from + 2 || to == from - 2 || p->chess960)) {
    if (p->chess960) return KingMoveIsLegal960(p, side, from, to);
    return !SqAtakdInline(p, k, opp) && !SqAtakdInline(p, (from + to) / 2, opp) && !SqAtakdInline(p, to, opp);
  }
  int target = (from == k) ? to : k;
  BITBOARD flip = Bit(from) | Bit(to);
  p->bb[side][0] ^= flip;
  int victim_sq = -1, victim_type = 0;
  if (p->board[to]) {
    victim_sq = to;
    victim_type = PieceType(p->board[to]);
  } else if (to == p->ep_sq && PieceType(p->board[from]) == PAWN) {
    victim_sq = to - pawn_dir[side];
    victim_type = PAWN;
  }
  if (victim_type) {
    p->bb[opp][victim_type] ^= Bit(victim_sq);
    p->bb[opp][0] ^= Bit(victim_sq);
  }
  int legal = !SqAtakdInline(p, target, opp);
  if (victim_type) {
    p->bb[opp][victim_type] ^= Bit(victim_sq);
    p->bb[opp][0] ^= Bit(victim_sq);
  }
  p->bb[side][0] ^= flip;
  return legal;
}
