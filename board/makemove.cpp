// Making and unmaking moves in place, with incremental keys, and the
// search trace.
#include <cstdio>
#include <cstdlib>
#include "board/board.h"
#include "frontend/frontend.h"
#include "platform/platform.h"
#include "search/search.h"

// Castling rights lost by any move from or to a square: the king squares
// lose both rights of their side, the rook squares one each.
const uint8_t csbits[64] = {
    2, 0, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 4};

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

void MakeMove(POSITION *p, MOVE m) {
  if (PBlock.trace) TraceMove(p, m);
  int from = MoveFrom(m), to = MoveTo(m), c = p->stm;
  int type = PieceType(p->board[from]), victim = PieceType(p->board[to]);

  UNDO_ENTRY *e = &p->undo[p->undo_count];
  e->move = m;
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
  p->castle &= (uint8_t)~(csbits[from] | csbits[to]);
  p->stm = (uint8_t)(c ^ 1);

  if (victim) {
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
  if (PBlock.trace) TraceMove(p, 0);
  UNDO_ENTRY *e = &p->undo[p->undo_count];
  e->move = 0;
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

// The trace file shows the search tree: one line per branch point, each
// move indented under its parent. Threads write one at a time.
void TraceMove(POSITION *p, MOVE m) {
  static FILE *trace_file = nullptr;
  static int last_ply = 0, last_iter = -1;
  static SPINLOCK trace_lock;  // zero-initialised: unlocked
  SpinLock(&trace_lock);
  if (!trace_file) {
    trace_file = fopen("trace.txt", "w");
    if (!trace_file) exit(0);
  }
  int ply = p->ply;
  if (PBlock.trace < ply) {
    SpinUnlock(&trace_lock);
    return;
  }
  int depth = p->ply_stack[ply].depth;
  THREAD_BLOCK *block = ThreadData[p->thread_index];
  int id = block ? block->iter_depth : 0;
  if (id > last_iter) fprintf(trace_file, "\n\nSEARCH DEPTH= %d\n", id);
  char text[16];
  if (m) MoveToStr(m, text);
  else snprintf(text, sizeof text, "null");
  if (ply <= last_ply) {
    fputc('\n', trace_file);
    for (int i = 1; i < ply; i++) fputs("         ", trace_file);
  }
  fprintf(trace_file, "(%2d)%s ", depth, text);
  fflush(trace_file);
  last_ply = ply;
  last_iter = id;
  SpinUnlock(&trace_lock);
}
