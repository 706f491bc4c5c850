// Staged pseudo-legal move generation. The order of the entries is part of
// the engine's behaviour: targets ascend, pieces of one type follow their
// list order.
#include "movegen/movegen.h"
#include "records/records.h"

// The start square goes in the bits from 8 up and the target in the low byte: e2 (12) to e4 (28)
// gives 12 * 256 + 28 = 3100. Callers must go on from the returned pointer, the next free entry.
static inline MOVE_ENTRY *AddMove(const POSITION *p, int from, int to, MOVE_ENTRY *list) {
  list->move = (MOVE)((from << 8) | to);
  list->piece = p->board[from];
  list->victim = p->board[to];
  return list + 1;
}

// Queen first, then (with all) knight, bishop and rook.
static inline MOVE_ENTRY *AddPromotion(const POSITION *p, int from, int to, int all, MOVE_ENTRY *list) {
  MOVE base = (MOVE)((from << 8) | to);
  static const MOVE flags[4] = {PROMO_Q, PROMO_N, PROMO_B, PROMO_R};
  for (int i = 0; i < (all ? 4 : 1); i++) {
    list->move = base | flags[i];
    list->piece = p->board[from];
    list->victim = p->board[to];
    list++;
  }
  return list;
}

// Pawns on BB_r7 are left out because GeneratePromotions makes their captures; otherwise such a
// capture would also be listed without its promotion flag.
MOVE_ENTRY *GeneratePawnCaptures(const POSITION *p, int colour, MOVE_ENTRY *list) {
  BITBOARD targets = p->bb[colour ^ 1][0];
  // The en-passant square is empty, so the enemy set lacks it. Its entry gets victim 0, and the
  // legality test finds the captured pawn from ep_sq itself.
  if (p->ep_sq != NO_SQ) targets |= Bit(p->ep_sq);
  BITBOARD pawns = p->bb[colour][PAWN] & ~BB_r7[colour], caps;
  if (colour == WHITE) {
    // File A is masked off because the shift would wrap round the board edge: a2 (8) plus 7 is h2
    // (15). The other three shifts mask their edge file for the same reason.
    caps = ((pawns & ~FILE_A) << 7) & targets;
    while (caps) {
      int to = PopLSB(&caps);
      list = AddMove(p, to - 7, to, list);
    }
    caps = ((pawns & ~FILE_H) << 9) & targets;
    while (caps) {
      int to = PopLSB(&caps);
      list = AddMove(p, to - 9, to, list);
    }
  } else {
    caps = ((pawns & ~FILE_H) >> 7) & targets;
    while (caps) {
      int to = PopLSB(&caps);
      list = AddMove(p, to + 7, to, list);
    }
    caps = ((pawns & ~FILE_A) >> 9) & targets;
    while (caps) {
      int to = PopLSB(&caps);
      list = AddMove(p, to + 9, to, list);
    }
  }
  return list;
}

// Slider captures along rays whose squares between are empty.
static inline MOVE_ENTRY *SliderCaptures(const POSITION *p, int from, BITBOARD rays, BITBOARD enemy, BITBOARD occupied,
                                         MOVE_ENTRY *list) {
  BITBOARD targets = rays & enemy;
  while (targets) {
    int to = PopLSB(&targets);
    if (!(BB_Between[from][to] & occupied)) list = AddMove(p, from, to, list);
  }
  return list;
}

MOVE_ENTRY *GeneratePieceCaptures(const POSITION *p, int colour, MOVE_ENTRY *list) {
  BITBOARD enemy = p->bb[colour ^ 1][0], occupied = Occupied(p);
  const uint8_t *sq;
  // Each piece list is read up to its NO_SQ end mark, so an empty list adds nothing.
  for (sq = p->plist[colour][KNIGHT]; *sq != NO_SQ; sq++) {
    BITBOARD targets = BB_KnightRays[*sq] & enemy;
    while (targets) list = AddMove(p, *sq, PopLSB(&targets), list);
  }
  for (sq = p->plist[colour][BISHOP]; *sq != NO_SQ; sq++)
    list = SliderCaptures(p, *sq, BB_BishopRays[*sq], enemy, occupied, list);
  for (sq = p->plist[colour][ROOK]; *sq != NO_SQ; sq++)
    list = SliderCaptures(p, *sq, BB_RookRays[*sq], enemy, occupied, list);
  for (sq = p->plist[colour][QUEEN]; *sq != NO_SQ; sq++)
    list = SliderCaptures(p, *sq, BB_BishopRays[*sq] | BB_RookRays[*sq], enemy, occupied, list);
  int k = KingSq(p, colour);
  // The king may step onto an attacked square here; the legality test rejects that later.
  BITBOARD targets = BB_KingRays[k] & enemy;
  while (targets) list = AddMove(p, k, PopLSB(&targets), list);
  return list;
}

MOVE_ENTRY *GeneratePromotions(const POSITION *p, int colour, int all, MOVE_ENTRY *list) {
  BITBOARD pawns = p->bb[colour][PAWN] & BB_r7[colour];
  BITBOARD enemy = p->bb[colour ^ 1][0];
  while (pawns) {
    int from = PopLSB(&pawns), ahead = from + pawn_dir[colour];
    if (!p->board[ahead]) list = AddPromotion(p, from, ahead, all, list);
    // The file tests keep captures on the board: from a7 (48) ahead is 56, and ahead - 1 would be
    // h7 (55); from h7, ahead + 1 would be 64, past the last square.
    if (File(from) != 0 && (enemy & Bit(ahead - 1))) list = AddPromotion(p, from, ahead - 1, all, list);
    if (File(from) != 7 && (enemy & Bit(ahead + 1))) list = AddPromotion(p, from, ahead + 1, all, list);
  }
  return list;
}

static inline MOVE_ENTRY *AddTargets(const POSITION *p, int from, BITBOARD targets, MOVE_ENTRY *list) {
  while (targets) list = AddMove(p, from, PopLSB(&targets), list);
  return list;
}

// Chess960 castling, king side first: the right present, and every square
// the king and the rook cross or land on empty but for the two of them.
// The king's squares are the legality test's.
static MOVE_ENTRY *GenerateCastling960(const POSITION *p, int colour, int k, MOVE_ENTRY *list) {
  for (int side = 0; side < 2; side++) {
    int i = CastleIndex(colour, side == 0);
    if (!(p->castle >> i & 1) || !CastlingWayClear(p, i, k)) continue;
    // The target is the king's own rook, which is how the legality test recognises castling. The
    // entry is filled by hand because AddMove would record that rook as the victim.
    list->move = (MOVE)((k << 8) | p->castle_rook[i]);
    list->piece = p->board[k];
    list->victim = 0;
    list++;
  }
  return list;
}

MOVE_ENTRY *GenerateNonCaptures(const POSITION *p, int colour, MOVE_ENTRY *list) {
  // Masking with the empty squares drops own pieces and captures alike; the captures come from the
  // capture generators.
  BITBOARD occupied = Occupied(p), empty = ~occupied;
  int dir = pawn_dir[colour];
  const uint8_t *sq;
  for (sq = p->plist[colour][PAWN]; *sq != NO_SQ; sq++) {
    int from = *sq, rank = RelativeRank(from, colour);
    // A pawn on relative rank 6 is one step from promoting and belongs to GeneratePromotions. A
    // blocked pawn is skipped whole, so the double step below needs just its far square tested.
    if (rank == 6 || p->board[from + dir]) continue;
    list = AddMove(p, from, from + dir, list);
    if (rank == 1 && !p->board[from + 2 * dir]) list = AddMove(p, from, from + 2 * dir, list);
  }
  for (sq = p->plist[colour][KNIGHT]; *sq != NO_SQ; sq++) list = AddTargets(p, *sq, BB_KnightRays[*sq] & empty, list);
  for (sq = p->plist[colour][BISHOP]; *sq != NO_SQ; sq++)
    list = AddTargets(p, *sq, GenAttacksB(*sq, occupied) & empty, list);
  for (sq = p->plist[colour][ROOK]; *sq != NO_SQ; sq++)
    list = AddTargets(p, *sq, GenAttacksR(*sq, occupied) & empty, list);
  for (sq = p->plist[colour][QUEEN]; *sq != NO_SQ; sq++)
    list = AddTargets(p, *sq, (GenAttacksB(*sq, occupied) | GenAttacksR(*sq, occupied)) & empty, list);
  int k = KingSq(p, colour);
  list = AddTargets(p, k, BB_KingRays[k] & empty, list);

  // Castling from the home square with the right present and the squares
  // between empty; check and attacked squares are the legality test's.
  if (p->chess960) {
    if (p->castle & (colour ? 12 : 3)) list = GenerateCastling960(p, colour, k, list);
  } else if (k == init_king_sq[colour]) {
    int short_right = colour ? 4 : 1, long_right = colour ? 8 : 2;
    if ((p->castle & short_right) && !p->board[k + 1] && !p->board[k + 2]) list = AddMove(p, k, k + 2, list);
    // With the king on e1 (4) this tests d1, c1 and b1. The king never crosses b1 but the rook
    // does, so b1 must be empty, though the legality test lets it be attacked.
    if ((p->castle & long_right) && !p->board[k - 1] && !p->board[k - 2] && !p->board[k - 3])
      list = AddMove(p, k, k - 2, list);
  }
  return list;
}

void GenerateAll(POSITION *p) {
  PLY_RECORD *rec = &p->ply_stack[p->ply];
  int colour = p->stm;
  MOVE_ENTRY *list = rec->list;
  list = GeneratePawnCaptures(p, colour, list);
  list = GeneratePieceCaptures(p, colour, list);
  list = GeneratePromotions(p, colour, 1, list);
  list = GenerateNonCaptures(p, colour, list);
  list->move = END_OF_LIST;
  // With 20 moves the terminator is entry 20, and the next two plies start at entries 21 and 22.
  // The ply stack must therefore reach two records past the current ply, and a new call here moves
  // both lists.
  rec[1].list = list + 1;
  rec[2].list = list + 2;
}

// Finding m in the fresh list comes first because MoveIsLegal assumes a pseudo-legal move and
// would not notice, say, a rook jumping over a piece. The current ply's old list is overwritten.
int IsLegalMoveOf(POSITION *p, MOVE m) {
  GenerateAll(p);
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++)
    if (e->move == m) return MoveIsLegal(p, p->stm, m);
  return 0;
}
