// Inside the evaluation: the tables InitEval builds, the context shared by
// the terms of one evaluation, and the term functions.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include "eval/eval.h"
#include "records/control.h"
#include "records/records.h"

// ---------------------------------------------------------------- tables
// Material by the number of pieces of one kind and side. The index is a
// 4-bit count of the material signature, so every table has 16 entries:
// under-promotions can give a side up to ten knights, bishops or rooks.
enum { MTL_ENTRIES = 16 };
extern int16_t MtlPawnOp[MTL_ENTRIES], MtlPawnEn[MTL_ENTRIES];
extern int16_t MtlKnightOp[MTL_ENTRIES], MtlKnightEn[MTL_ENTRIES];
extern int16_t MtlBishopOp[MTL_ENTRIES], MtlBishopEn[MTL_ENTRIES];
extern int16_t MtlRookOp[MTL_ENTRIES], MtlRookEn[MTL_ENTRIES];
extern int16_t MtlQueenOp[MTL_ENTRIES], MtlQueenEn[MTL_ENTRIES];

// Piece-square tables by square seen from White (a1 = 0); Black looks
// them up at the square mirrored top to bottom.
extern int16_t PawnOpening[64], PawnEnding[64];
extern int16_t KnightOpening[64], KnightEnding[64];
extern int16_t BishopOpening[64], BishopEnding[64];
extern int16_t RookOpening[64], RookEnding[64];
extern int16_t QueenOpening[64], QueenEnding[64];
extern int16_t KingOpening[64], KingEnding[64];

// Mobility by the number of safe squares reached.
extern int16_t KnightMobility[16], BishopMobility[16], RookMobility[16], QueenMobility[32];
// Passed-pawn bonus by rank counted from the pawn's side (0 = first rank).
extern int16_t PP_ADVANCE[8];
// King-danger penalty by accumulated attack weight 0..31.
extern int16_t KingDanger[32];
// By 8-bit file mask (bit 0 = a-file): lowest set file (8 if none),
// highest set file (255 if none), number of runs of adjacent files.
extern uint8_t leftbit[256], rightbit[256], islands[256];

// King and pawn against king: [turn][pawn file a-d + 4 * rank][strong
// king][weak king], turn 0 = the pawn's side to move; 2 = win, 1 = draw.
enum { KPK_SIZE = 2 * 32 * 64 * 64 };
extern uint8_t kpk_db[KPK_SIZE];

// ---------------------------------------------------------------- context
struct EvalContext {
  POSITION *position;
  PLY_RECORD *record;      // the search's record of the ply evaluated
  PAWN_CACHE_ENTRY pawns;  // copy of the pawn-cache entry in use
  int ply;
  int side_to_move;
  int stage;         // 0 all pieces on the board .. 24 none
  int race_rank[2];  // best pawn-race rank (pawn endings)
  int seventh[2];    // enemy king on its first rank or enemy pawn on its second
  int pawn_count[2], knights[2], bishops[2], rooks[2], queens[2], share[2];
  int mtl_op[2], mtl_en[2];
  int pos_op[2], pos_en[2];  // positional accumulators every term adds to
  int king_attacks[2];       // attack weight gathered against [colour]'s king
  BITBOARD all_att[2], pawn_att[2], knight_att[2], bishop_att[2], rook_att[2], queen_att[2], king_att[2];
  BITBOARD twice[2];                                            // squares [colour] attacks at least twice
  BITBOARD knight_checks[2], bishop_checks[2], rook_checks[2];  // [colour]'s safe checks on the enemy king
  BITBOARD king_zone[2];
  BITBOARD king_lines[2];  // open lines toward [colour]'s king
  BITBOARD outposts[2];
  BITBOARD hung, pinned;
  int show;  // root evaluation: fill the display breakdown
};

// Blend of an opening and an ending value by stage, as the display shows it.
inline int Blend(const EvalContext *c, int opening, int ending) {
  return (ending * c->stage + opening * (24 - c->stage)) / 24;
}
// Root evaluations of several search threads may write the display
// breakdown at once: every field is read and written in one piece.
inline void ShowSquare(int sq, int value) { AtomicStore(PBlock.breakdown.square_value[sq], value); }
inline void ShowAdd(int16_t &field, int value) { AtomicStore(field, AtomicLoad(field) + value); }

inline int Distance(int a, int b) { return std::max(std::abs(File(a) - File(b)), std::abs(Rank(a) - Rank(b))); }
inline BITBOARD FileMask(int file) { return FILE_A << file; }
inline BITBOARD RankMask(int rank) { return 0xFFull << (8 * rank); }

// Fills the attack spans and passed pawns of a pawn-cache entry.
void PawnSpans(const POSITION *p, PAWN_CACHE_ENTRY *e);
void EvalPawn(EvalContext *c, int side, int sq);
void EvalPassedPawn(EvalContext *c, int side, int sq);
void EvalPieces(EvalContext *c);
void EvalKing(EvalContext *c, int side, int king_sq);
void EvalHungPieces(EvalContext *c, int side);
void EvalPinnedPieces(EvalContext *c, int side);
// The bitbase verdict for a pawn of colour owner: 800 when the pawn's side
// wins (from its point of view), else 0. turn 0 = the pawn's side to move.
int ProbeKPK(int owner, int pawn_sq, int strong_king, int weak_king, int turn);
