// Board: squares, pieces, bitboards, the position record, FEN, hash keys,
// making and unmaking moves.
#pragma once
#include <atomic>
#include <cstdint>
#include "board/cpu.h"

// Fields shared between threads without a lock are read and written as
// single indivisible accesses.
template <typename T> inline T AtomicLoad(T &field) {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <typename T, typename V> inline void AtomicStore(T &field, V value) {
  std::atomic_ref<T>(field).store((T)value, std::memory_order_release);
}
// A counter that only its owner writes and others read now and then.
inline void CountUp(uint64_t &counter) {
  std::atomic_ref<uint64_t>(counter).store(counter + 1, std::memory_order_relaxed);
}

typedef uint64_t BITBOARD;
typedef uint16_t MOVE;  // bits 0-5 to, 8-13 from, 0x40 =Q, 0x80 =N, 0x4000 =B, 0x8000 =R

// Squares 0..63 with a1 = 0, h1 = 7, a8 = 56; 64 = no square.
enum { NO_SQ = 64 };
enum { WHITE = 0, BLACK = 1 };
enum { NONE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Move words.
enum : MOVE {
  PROMO_Q = 0x40,
  PROMO_N = 0x80,
  PROMO_B = 0x4000,
  PROMO_R = 0x8000,
  PROMO_MASK = 0xC0C0,
  END_OF_LIST = 65535
};
inline int MoveFrom(MOVE m) { return (m >> 8) & 63; }
inline int MoveTo(MOVE m) { return m & 63; }
// The piece type a promotion move creates, 0 for other moves.
inline int PromoType(MOVE m) {
  return (m & PROMO_Q) ? QUEEN : (m & PROMO_N) ? KNIGHT : (m & PROMO_B) ? BISHOP : (m & PROMO_R) ? ROOK : 0;
}

inline int File(int sq) { return sq & 7; }
inline int Rank(int sq) { return sq >> 3; }
inline int PieceColour(int code) { return (code >> 3) & 1; }
inline int PieceType(int code) { return code & 7; }

extern const char *const tbl[64];  // square names "a1" .. "h8"
extern const char wchar[];         // " PNBRQK"
extern const char bchar[];         // " pnbrqk"
extern const int pawn_dir[2];      // +8, -8
extern const int flip_sq[2];       // 0, 56: square ^ flip_sq[c] mirrors ranks for black
extern const int init_king_sq[2];  // e1, e8
extern const uint16_t npv[8];      // non-pawn material units by type
extern const uint32_t msig[8];     // material signature increments, 4 bits per type
extern const uint8_t csbits[64];   // castling rights lost by a move from or to a square
extern const char fen_opn[];

// The rank of a square counted from colour's side: 0 its first rank, 7 its last.
inline int RelativeRank(int sq, int colour) { return (sq ^ flip_sq[colour]) >> 3; }

// One move of the record: a list entry of the generators.
struct MOVE_ENTRY {
  MOVE move;
  uint8_t piece;   // code on the origin square
  uint8_t victim;  // code on the destination when generated (0: quiet, castling, en passant)
  uint8_t score;   // ordering score, filled by the move picker
  uint8_t flags;   // per-move flags of the search
};

// One entry per move made; entry i holds the state before move i.
struct UNDO_ENTRY {
  MOVE move;         // 0 for a null move
  uint8_t captured;  // type captured on the destination, 0 also for en passant; CAPTURED_CASTLING
  uint8_t ep_sq;
  uint8_t fifty;
  uint8_t castle;
  uint8_t piece;  // code of the piece that moved, 0 for a null move
  BITBOARD hash;
  BITBOARD pawn_hash;
};

// Room on the undo stack. A game keeps UNDO_RESERVE entries free for the
// deepest search path, so it holds at most MAX_GAME_MOVES game moves; a
// longer game drops its oldest entries (DropHistory), keeping those that a
// repetition can still reach.
//
// The stack from bottom to top: entries 0 .. undo_count - 1 are the moves
// played since the position at entry 0 (the game's set-up, or the first
// position kept of a long game), entry k holding the state before move k;
// the game's moves end at the root of a search, whose path continues
// above them. Entries are only ever pushed and popped at the top, except
// that DropHistory shifts a game's whole stack down between searches.
enum { UNDO_SIZE = 800, UNDO_RESERVE = 80, MAX_GAME_MOVES = UNDO_SIZE - UNDO_RESERVE };
// A piece list holds up to ten squares (two knights plus eight promoted
// pawns) and its terminator.
enum { PLIST_SIZE = 12 };

struct PLY_RECORD;

struct POSITION {
  uint8_t board[64];                // piece code per square, 0 empty
  uint8_t plist[2][8][PLIST_SIZE];  // [colour][type] squares in insertion order, ended by 64
  BITBOARD bb[2][8];                // [colour][0] all pieces, [colour][type] one type
  uint8_t stm;
  uint8_t castle;  // 1 K, 2 Q, 4 k, 8 q
  uint8_t ep_sq;   // 64 none
  uint8_t fifty;
  uint32_t mtl_sig[2];
  uint16_t mtl_npv[2];
  BITBOARD hash;
  BITBOARD pawn_hash;
  MOVE last_move;
  int16_t undo_count;
  int16_t ply;            // 1 after set-up, indexes ply_stack
  int32_t history_start;  // game plies dropped below undo entry 0; 0 after set-up
  UNDO_ENTRY *undo;
  PLY_RECORD *ply_stack;
  uint8_t thread_index;
  // Castling set up at FEN time. Standard chess castles as the king's two-
  // square move (e1g1) and keeps the rooks of the corners. Under the
  // Chess960 rules (kings or castling rooks elsewhere, or asked for) a
  // castling move is written as the king taking its own rook (e1h1), since
  // the king may move one square or none.
  uint8_t chess960;
  uint8_t castle_rook[4];   // [right index 0..3: K Q k q] the square of its rook
  uint8_t castle_mask[64];  // rights lost by a move from or to each square
};

// Plies of the game from its set-up to this position, the dropped ones too.
inline int GamePly(const POSITION *p) { return p->history_start + p->undo_count; }

inline BITBOARD Occupied(const POSITION *p) { return p->bb[0][0] | p->bb[1][0]; }
inline int KingSq(const POSITION *p, int colour) { return p->plist[colour][KING][0]; }

// Castling rights: index 0 white king side (bit 1), 1 white queen side
// (bit 2), 2 and 3 black's (bits 4 and 8). The king ends on the g-file
// (king side) or c-file and the rook beside it on the f- or d-file.
inline int CastleIndex(int colour, bool king_side) { return colour * 2 + (king_side ? 0 : 1); }
inline int CastleKingTarget(int colour, bool king_side) { return (colour ? 56 : 0) + (king_side ? 6 : 2); }
inline int CastleRookTarget(int colour, bool king_side) { return (colour ? 56 : 0) + (king_side ? 5 : 3); }
// UNDO_ENTRY.captured of a Chess960 castling move, whose destination holds
// the mover's own rook.
enum { CAPTURED_CASTLING = 8 };
// Whether a king move from from to to of colour castles: the two-square
// step in standard chess, the capture of its own rook under Chess960.
inline bool IsCastling(const POSITION *p, int colour, int from, int to) {
  if (p->chess960) return p->board[to] == colour * 8 + ROOK && from == KingSq(p, colour);
  return from == KingSq(p, colour) && (to == from + 2 || to == from - 2);
}

// ---------------------------------------------------------------- bitboards
extern uint8_t tLSB[64];
extern uint8_t tMSB[32];
extern uint8_t bitcnt[256];

extern BITBOARD BB_North[8];             // [rank] squares on ranks above
extern BITBOARD BB_South[8];             // [rank] squares on ranks below
extern BITBOARD BB_AdjacentFiles[8];     // [file] the files beside it
extern BITBOARD BB_AdjacentSquares[64];  // west and east neighbours
extern BITBOARD BB_PawnSpan[2][64];      // [colour][sq] own and adjacent files ahead
extern BITBOARD BB_PawnRays[2][64];      // [colour][sq] squares a pawn there attacks
extern BITBOARD BB_KnightRays[64];
extern BITBOARD BB_KingRays[64];
extern BITBOARD BB_RayN[64], BB_RayS[64], BB_RayE[64], BB_RayW[64];
extern BITBOARD BB_RayNE[64], BB_RayNW[64], BB_RaySE[64], BB_RaySW[64];
extern BITBOARD BB_RookRays[64];
extern BITBOARD BB_BishopRays[64];
extern BITBOARD BB_Between[64][64];  // [from][to] squares strictly between on a line
extern const BITBOARD BB_r7[2];      // [colour] the rank a pawn promotes from

inline BITBOARD Bit(int sq) { return (BITBOARD)1 << sq; }
// Every square of the a-file and of the h-file.
constexpr BITBOARD FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;

// Table forms: one multiply and one load per scan.
inline int GetLSB_Table(BITBOARD b) {
  BITBOARD f = b ^ (b - 1);
  uint32_t folded = (uint32_t)f ^ (uint32_t)(f >> 32);
  return tLSB[(uint32_t)(folded * 0x783A9B23u) >> 26];
}
inline int GetMSB_Table(BITBOARD b) {
  uint32_t x;
  int base;
  if (b > 0xFFFFFFFFull) {
    x = (uint32_t)(b >> 32);
    base = 63;
  } else {
    x = (uint32_t)b;
    base = 31;
  }
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
  return base - tMSB[(uint32_t)((x + 1) * 0x076BE629u) >> 27];
}
inline int CountBits_Table(BITBOARD b) {
  uint32_t lo = (uint32_t)b, hi = (uint32_t)(b >> 32);
  int n = 0;
  if (lo) n += bitcnt[lo & 255] + bitcnt[(lo >> 8) & 255] + bitcnt[(lo >> 16) & 255] + bitcnt[lo >> 24];
  if (hi) n += bitcnt[hi & 255] + bitcnt[(hi >> 8) & 255] + bitcnt[(hi >> 16) & 255] + bitcnt[hi >> 24];
  return n;
}

// Processor forms: BSF, BSR and POPCNT.
CPU_HW_TARGET inline int GetLSB_Hw(BITBOARD b) { return __builtin_ctzll(b); }
CPU_HW_TARGET inline int GetMSB_Hw(BITBOARD b) { return 63 - __builtin_clzll(b); }
CPU_HW_TARGET inline int CountBits_Hw(BITBOARD b) { return __builtin_popcountll(b); }

inline int GetLSB(BITBOARD b) { return CPU_HARDWARE_BITOPS ? GetLSB_Hw(b) : GetLSB_Table(b); }
inline int GetMSB(BITBOARD b) { return CPU_HARDWARE_BITOPS ? GetMSB_Hw(b) : GetMSB_Table(b); }
inline int CountBits(BITBOARD b) { return CPU_HARDWARE_BITOPS ? CountBits_Hw(b) : CountBits_Table(b); }
inline int PopLSB(BITBOARD *b) {
  int sq = GetLSB(*b);
  *b &= *b - 1;
  return sq;
}

// Whether every square the king on k and the rook of castling right i
// cross or land on is empty but for the two of them (Chess960 rules).
inline bool CastlingWayClear(const POSITION *p, int i, int k) {
  int colour = i >> 1, rook = p->castle_rook[i];
  bool king_side = !(i & 1);
  int king_to = CastleKingTarget(colour, king_side), rook_to = CastleRookTarget(colour, king_side);
  BITBOARD path = BB_Between[k][king_to] | Bit(king_to) | BB_Between[rook][rook_to] | Bit(rook_to);
  return !(path & Occupied(p) & ~(Bit(k) | Bit(rook)));
}

void InitializeBitboards();
BITBOARD GenAttacksR(int sq, BITBOARD occupied);
BITBOARD GenAttacksB(int sq, BITBOARD occupied);

// ---------------------------------------------------------------- position
// A blank or a tab: either separates the words of a line and the fields of
// a FEN.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
void ClearBoard(POSITION *p);
// Sets the position up from FEN or EPD text. Returns 1, or 0 with the
// position unchanged when the text describes no position the record can
// hold; SetupError() then says why in one line. The castling field reads
// as KQkq (the outermost rook of each side), as file letters of the rooks
// (Shredder-FEN, HAha) or mixed (X-FEN). The Chess960 rules apply when a
// castling king or rook stands off the standard squares, or always with
// chess960 set.
int SetPosition(POSITION *p, const char *text, int chess960 = 0);
const char *SetupError();
void AddPiece(POSITION *p, int colour, int type, int sq);
void RemovePiece(POSITION *p, int sq);
// The FEN of the position (four fields). Castling is written KQkq when
// every right belongs to the outermost rook of its side, else by the
// rooks' files (HAha).
void MakeEPD(const POSITION *p, char *out);
// The piece placement field of a FEN from piece codes by square (0 empty);
// returns the end of what it wrote (no terminator).
char *WriteFenBoard(const uint8_t board[64], char *out);
// Recomputes everything derived from the board from scratch; returns 0 and
// names the first broken invariant in *what when the record disagrees.
int CheckPosition(const POSITION *p, const char **what);

// ---------------------------------------------------------------- hash keys
extern BITBOARD rtable[1024];   // [code * 64 + square]
extern BITBOARD rtable2[66];    // [castle 0..15] and [ep_sq 16..23, 40..47, 64]
extern const BITBOARD stmh[2];  // side to move: 0, all ones
extern uint32_t seed;           // key generator state, starts at 54321

void DrawHashKeys();
void SetHash(POSITION *p);
inline BITBOARD GetFullHash(const POSITION *p) {
  return p->hash ^ rtable2[p->castle] ^ rtable2[p->ep_sq] ^ stmh[p->stm];
}
inline void UpdateHash(POSITION *p, int colour, int type, int sq) {
  BITBOARD k = rtable[(colour * 8 + type) * 64 + sq];
  p->hash ^= k;
  if (type == PAWN) p->pawn_hash ^= k;
}

// ---------------------------------------------------------------- moves
void MakeMove(POSITION *p, MOVE m);
void UnmakeMove(POSITION *p);
void MakeNullMove(POSITION *p);
void UnmakeNullMove(POSITION *p);
// Drops the count oldest entries of the undo stack (a game's first moves):
// the others, with the record entry at undo_count, move down by count,
// and history_start grows by count. No search may run on the position.
void DropHistory(POSITION *p, int count);
// When set, every move made (0 for a null move) is passed to it first:
// the search's move trace.
extern void (*move_trace)(POSITION *p, MOVE m);
