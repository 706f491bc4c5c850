// Static exchange evaluation: both sides recapture on one square with their
// least valuable attacker and may stop when going on would lose.
#include "movegen/movegen.h"

const int16_t piece_value[8] = {0, 100, 325, 325, 500, 975, 10000, 0};
const int exchange_value[8] = {0, 1, 3, 3, 5, 10, 0, 0};

// The first slider in rays (ascending) with a clear line to sq, or -1.
static inline int FirstSlider(BITBOARD candidates, int sq, BITBOARD occupied) {
  while (candidates) {
    int s = PopLSB(&candidates);
    if (!(BB_Between[s][sq] & occupied)) return s;
  }
  return -1;
}

int swapoff1(POSITION *p, int c, int f, int t, BITBOARD occ) {
  int a = f, floor = -9999;
  if (f == NO_SQ) {
    const BITBOARD *own = p->bb[c];
    BITBOARD set;
    a = -1;
    if ((set = BB_PawnRays[c ^ 1][t] & own[PAWN])) a = GetLSB(set);
    else if ((set = BB_KnightRays[t] & own[KNIGHT])) a = GetLSB(set);
    else if ((a = FirstSlider(BB_BishopRays[t] & own[BISHOP], t, occ)) >= 0) {
    } else if ((a = FirstSlider(BB_RookRays[t] & own[ROOK], t, occ)) >= 0) {
    } else if ((a = FirstSlider((BB_BishopRays[t] | BB_RookRays[t]) & own[QUEEN], t, occ)) >= 0) {
    } else if ((set = BB_KingRays[t] & own[KING])) a = GetLSB(set);
    if (a < 0) return 0;
    floor = 0;
  }
  int victim = p->board[t];
  if (PieceType(victim) == KING) return 9999;

  int attacker = p->board[a], type = PieceType(attacker);
  p->board[t] = (uint8_t)attacker;
  p->board[a] = 0;
  p->bb[c][type] ^= Bit(a);
  int score = piece_value[PieceType(victim)] - swapoff1(p, c ^ 1, NO_SQ, t, occ & ~Bit(a));
  p->bb[c][type] ^= Bit(a);
  p->board[a] = (uint8_t)attacker;
  p->board[t] = (uint8_t)victim;
  return score > floor ? score : floor;
}

int swapoff(POSITION *p, int side, int from, int to) { return swapoff1(p, side, from, to, Occupied(p)); }

// 1 when the move does not lose more than 89 centipawns on its
// destination; equal or favourable trades and king moves are safe.
int MoveIsSafe(POSITION *p, MOVE m) {
  int c = p->stm, from = MoveFrom(m), to = MoveTo(m);
  int mover = p->board[from], victim = p->board[to];
  int mover_type = PieceType(mover), victim_type = PieceType(victim);
  if (exchange_value[mover_type] <= exchange_value[victim_type] || victim_type == KING) return 1;
  p->board[to] = (uint8_t)mover;
  p->board[from] = 0;
  p->bb[c][mover_type] ^= Bit(from);
  int score = piece_value[victim_type] - swapoff1(p, c ^ 1, NO_SQ, to, Occupied(p) & ~Bit(from));
  p->bb[c][mover_type] ^= Bit(from);
  p->board[from] = (uint8_t)mover;
  p->board[to] = (uint8_t)victim;
  return score >= -89 ? 1 : 0;
}
