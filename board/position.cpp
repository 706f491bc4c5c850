// The position record: set-up from FEN/EPD text, FEN output, piece
// placement, and the invariant check used by debug builds and tests.
#include <cstring>
#include "board/attacked.h"
#include "board/board.h"

const char *const tbl[64] = {"a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2",
                             "f2", "g2", "h2", "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4",
                             "c4", "d4", "e4", "f4", "g4", "h4", "a5", "b5", "c5", "d5", "e5", "f5", "g5",
                             "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6", "a7", "b7", "c7", "d7",
                             "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8"};
const char wchar[] = " PNBRQK";
const char bchar[] = " pnbrqk";
const int pawn_dir[2] = {8, -8};
const int flip_sq[2] = {0, 56};
const int init_king_sq[2] = {4, 60};
const uint16_t npv[8] = {0, 0, 3, 3, 5, 10, 0, 0};
const uint32_t msig[8] = {0, 1, 16, 256, 4096, 65536, 0, 0};
const char fen_opn[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// The rooks of the four rights in standard chess: h1, a1, h8, a8.
static const uint8_t standard_rooks[4] = {7, 0, 63, 56};

void ClearBoard(POSITION *p) {
  memset(p->board, 0, sizeof p->board);
  for (int c = 0; c < 2; c++)
    for (int t = 0; t < 8; t++) {
      p->plist[c][t][0] = NO_SQ;
      p->bb[c][t] = 0;
    }
  p->mtl_sig[0] = p->mtl_sig[1] = 0;
  p->mtl_npv[0] = p->mtl_npv[1] = 0;
  p->castle = 15;
  p->chess960 = 0;
  memcpy(p->castle_rook, standard_rooks, sizeof p->castle_rook);
  memcpy(p->castle_mask, csbits, sizeof p->castle_mask);
  p->ep_sq = NO_SQ;
  p->fifty = 0;
  p->undo_count = 0;
  p->history_start = 0;
  p->ply = 1;
  p->last_move = 0;
}

void AddPiece(POSITION *p, int colour, int type, int sq) {
  p->board[sq] = (uint8_t)(colour * 8 + type);
  uint8_t *list = p->plist[colour][type];
  int n = 0;
  while (list[n] != NO_SQ) n++;
  list[n] = (uint8_t)sq;
  list[n + 1] = NO_SQ;
  p->mtl_npv[colour] += npv[type];
  p->mtl_sig[colour] += msig[type];
  p->bb[colour][0] |= Bit(sq);
  p->bb[colour][type] |= Bit(sq);
}

void RemovePiece(POSITION *p, int sq) {
  int code = p->board[sq], colour = PieceColour(code), type = PieceType(code);
  p->board[sq] = 0;
  uint8_t *list = p->plist[colour][type];
  while (*list != sq) list++;
  do { list[0] = list[1]; } while (*list++ != NO_SQ);
  p->mtl_npv[colour] -= npv[type];
  p->mtl_sig[colour] -= msig[type];
  p->bb[colour][0] &= ~Bit(sq);
  p->bb[colour][type] &= ~Bit(sq);
}

// Fills chess960, castle_rook and castle_mask for the rights in castle,
// whose rooks are given in rooks.
static void SetCastling(POSITION *p, const uint8_t *rooks, int chess960) {
  memcpy(p->castle_rook, rooks, sizeof p->castle_rook);
  bool standard = true;
  for (int i = 0; i < 4; i++)
    if ((p->castle >> i & 1) && (rooks[i] != standard_rooks[i] || KingSq(p, i >> 1) != init_king_sq[i >> 1]))
      standard = false;
  p->chess960 = (uint8_t)(chess960 || !standard);
  if (!p->chess960) {
    memcpy(p->castle_mask, csbits, sizeof p->castle_mask);
    return;
  }
  // A move of the king loses both rights of its side, a move from or to a
  // rook's square the right of that rook.
  memset(p->castle_mask, 0, sizeof p->castle_mask);
  for (int i = 0; i < 4; i++) {
    if (!(p->castle >> i & 1)) continue;
    p->castle_mask[KingSq(p, i >> 1)] |= (uint8_t)(3 << (i & 2));
    p->castle_mask[rooks[i]] |= (uint8_t)(1 << i);
  }
}

// Reads the castling field once the board is set: K and Q (k and q) name
// the outermost rook on that side of the king on its first rank, a file
// letter the rook on that file. A right whose king is off its first rank,
// or whose rook is missing, is dropped.
static void ReadCastling(POSITION *q, const char *field, int length, int chess960) {
  uint8_t rooks[4] = {standard_rooks[0], standard_rooks[1], standard_rooks[2], standard_rooks[3]};
  q->castle = 0;
  for (int n = 0; n < length; n++) {
    char ch = field[n];
    int colour, letter;
    if (ch >= 'A' && ch <= 'Z') colour = WHITE, letter = ch;
    else if (ch >= 'a' && ch <= 'z') colour = BLACK, letter = ch - 'a' + 'A';
    else continue;
    int back = colour == WHITE ? 0 : 56, k = KingSq(q, colour), rook = colour * 8 + ROOK, sq = NO_SQ;
    if (Rank(k) != Rank(back)) continue;
    if (letter == 'K') {
      for (int f = 7; f > File(k) && sq == NO_SQ; f--)
        if (q->board[back + f] == rook) sq = back + f;
    } else if (letter == 'Q') {
      for (int f = 0; f < File(k) && sq == NO_SQ; f++)
        if (q->board[back + f] == rook) sq = back + f;
    } else if (letter >= 'A' && letter <= 'H') {
      int f = letter - 'A';
      if (f != File(k) && q->board[back + f] == rook) sq = back + f;
    }
    if (sq == NO_SQ) continue;
    int i = CastleIndex(colour, File(sq) > File(k));
    q->castle |= (uint8_t)(1 << i);
    rooks[i] = (uint8_t)sq;
  }
  SetCastling(q, rooks, chess960);
}

static const char *setup_error = "";
const char *SetupError() { return setup_error; }

static int Refuse(const char *why) {
  setup_error = why;
  return 0;
}

static int ListLength(const uint8_t *list) {
  int n = 0;
  while (list[n] != NO_SQ) n++;
  return n;
}

// The en-passant square must be one a double step of the side that just
// moved can have left: the skipped square and its start square empty, the
// pawn on the square beyond.
static bool EpSquarePlausible(const POSITION *q) {
  int ep = q->ep_sq;
  if (q->stm == WHITE)
    return ep >= 40 && ep <= 47 && !q->board[ep] && !q->board[ep + 8] && q->board[ep - 8] == BLACK * 8 + PAWN;
  return ep >= 16 && ep <= 23 && !q->board[ep] && !q->board[ep - 8] && q->board[ep + 8] == WHITE * 8 + PAWN;
}

int SetPosition(POSITION *p, const char *text, int chess960) {
  POSITION q = *p;
  ClearBoard(&q);
  const char *s = text;

  // Placement, rank 8 first; digit runs stop at file h.
  int cursor = 56;
  for (; *s && !IsBlank(*s); s++) {
    char ch = *s;
    if (ch >= '0' && ch <= '9') {
      int last = cursor | 7;
      cursor = (cursor + (ch - '0') <= last) ? cursor + (ch - '0') : last;
      continue;
    }
    if (ch == '/') {
      cursor = (cursor & ~7) - 8;
      if (cursor < 0) return Refuse("more than eight ranks");
      continue;
    }
    const char *w = strchr(wchar + 1, ch), *b = strchr(bchar + 1, ch);
    if (!IsBlank(ch) && (w || b)) {
      int colour = w ? WHITE : BLACK, type = (int)((w ? w - wchar : b - bchar));
      if (q.board[cursor]) return Refuse("a rank holds more than eight squares");
      if (ListLength(q.plist[colour][type]) >= 9) return Refuse("more than nine pieces of one kind and colour");
      AddPiece(&q, colour, type, cursor);
    }
    if (File(cursor) != 7) cursor++;
  }

  // Side to move: the one character after the placement's blank.
  if (IsBlank(*s)) {
    s++;
    if (*s == 'w') q.stm = WHITE;
    else if (*s == 'b') q.stm = BLACK;
    while (*s && !IsBlank(*s)) s++;
  }
  while (IsBlank(*s)) s++;
  const char *castling = s;
  while (*s && !IsBlank(*s)) s++;
  int castling_length = (int)(s - castling);
  int ep = NO_SQ;
  while (IsBlank(*s)) s++;
  for (; *s && !IsBlank(*s); s++) {
    if (*s >= 'a' && *s <= 'h') ep = *s - 'a';
    else if (*s >= '1' && *s <= '8') ep += 8 * (*s - '1');
  }

  // What the record cannot hold, or what no game can reach, is refused.
  for (int c = 0; c < 2; c++) {
    if (ListLength(q.plist[c][KING]) != 1) return Refuse("each side needs exactly one king");
    if (CountBits(q.bb[c][0]) > 16) return Refuse("more than sixteen pieces of one colour");
  }
  if ((q.bb[WHITE][PAWN] | q.bb[BLACK][PAWN]) & 0xFF000000000000FFull)
    return Refuse("a pawn stands on the first or last rank");
  if (SqAtakdInline(&q, KingSq(&q, q.stm ^ 1), q.stm)) return Refuse("the side not to move is in check");

  // Rights without their king and rook are dropped, and so is an
  // en-passant square no double step can have produced.
  ReadCastling(&q, castling, castling_length, chess960);
  q.ep_sq = (uint8_t)ep;
  if (ep != NO_SQ && !EpSquarePlausible(&q)) q.ep_sq = NO_SQ;

  SetHash(&q);
  memset(q.undo, 0, 2 * sizeof(UNDO_ENTRY));
  q.undo_count = 0;
  q.history_start = 0;
  *p = q;
  setup_error = "";
  return 1;
}

char *WriteFenBoard(const uint8_t board[64], char *out) {
  char *o = out;
  for (int r = 7; r >= 0; r--) {
    int empty = 0;
    for (int f = 0; f < 8; f++) {
      int code = board[r * 8 + f];
      if (!code) {
        empty++;
        continue;
      }
      if (empty) *o++ = (char)('0' + empty);
      empty = 0;
      *o++ = PieceColour(code) ? bchar[PieceType(code)] : wchar[PieceType(code)];
    }
    if (empty) *o++ = (char)('0' + empty);
    if (r) *o++ = '/';
  }
  return o;
}

void MakeEPD(const POSITION *p, char *out) {
  char *o = WriteFenBoard(p->board, out);
  *o++ = ' ';
  *o++ = p->stm ? 'b' : 'w';
  *o++ = ' ';
  if (!(p->castle & 15)) *o++ = '-';
  // KQkq unless a right belongs to a rook with another rook of its colour
  // further out on that side, which only its file names.
  bool outermost = true;
  for (int i = 0; i < 4; i++) {
    if (!(p->castle >> i & 1)) continue;
    int r = p->castle_rook[i], back = r & 56, rook = (i >> 1) * 8 + ROOK;
    for (int f = (i & 1) ? 0 : File(r) + 1; f < ((i & 1) ? File(r) : 8); f++)
      if (p->board[back + f] == rook) outermost = false;
  }
  for (int i = 0; i < 4; i++) {
    if (!(p->castle >> i & 1)) continue;
    if (outermost) *o++ = "KQkq"[i];
    else *o++ = (char)((i >> 1 ? 'a' : 'A') + File(p->castle_rook[i]));
  }
  *o++ = ' ';
  if (p->ep_sq < 64) {
    *o++ = tbl[p->ep_sq][0];
    *o++ = tbl[p->ep_sq][1];
  } else *o++ = '-';
  *o = 0;
}

int CheckPosition(const POSITION *p, const char **what) {
  static const char *dummy;
  if (!what) what = &dummy;
  BITBOARD bb[2][8] = {};
  uint32_t sig[2] = {0, 0};
  uint16_t npvs[2] = {0, 0};
  for (int sq = 0; sq < 64; sq++) {
    int code = p->board[sq];
    if (!code) continue;
    int c = PieceColour(code), t = PieceType(code);
    if (t < PAWN || t > KING || (code & ~15)) {
      *what = "bad piece code on the board";
      return 0;
    }
    bb[c][0] |= Bit(sq);
    bb[c][t] |= Bit(sq);
    sig[c] += msig[t];
    npvs[c] += npv[t];
  }
  for (int c = 0; c < 2; c++) {
    for (int t = 0; t < 8; t++) {
      if (p->bb[c][t] != bb[c][t] && t != 7) {
        *what = "bitboards disagree with the board";
        return 0;
      }
      if (t == 0 || t == 7) {
        if (t == 0 && p->plist[c][0][0] != NO_SQ) {
          *what = "list [c][0] is not empty";
          return 0;
        }
        continue;
      }
      BITBOARD seen = 0;
      int n = 0;
      for (; n < PLIST_SIZE && p->plist[c][t][n] != NO_SQ; n++) {
        int sq = p->plist[c][t][n];
        if (sq > 63 || (seen & Bit(sq))) {
          *what = "piece list holds a bad or repeated square";
          return 0;
        }
        seen |= Bit(sq);
      }
      if (n == PLIST_SIZE) {
        *what = "piece list has no terminator";
        return 0;
      }
      if (seen != bb[c][t]) {
        *what = "piece lists disagree with the board";
        return 0;
      }
    }
    if (CountBits(bb[c][KING]) != 1) {
      *what = "a side does not have exactly one king";
      return 0;
    }
    if (p->mtl_sig[c] != sig[c] || p->mtl_npv[c] != npvs[c]) {
      *what = "material counters are wrong";
      return 0;
    }
  }
  POSITION q = *p;
  SetHash(&q);
  if (q.hash != p->hash) {
    *what = "hash key is wrong";
    return 0;
  }
  if (q.pawn_hash != p->pawn_hash) {
    *what = "pawn hash key is wrong";
    return 0;
  }
  if (p->ep_sq != NO_SQ && !((p->ep_sq >= 16 && p->ep_sq <= 23) || (p->ep_sq >= 40 && p->ep_sq <= 47))) {
    *what = "en-passant square off ranks 3 and 6";
    return 0;
  }
  if (p->stm > 1 || p->castle > 15) {
    *what = "side or castling field out of range";
    return 0;
  }
  // Under Chess960 every right keeps its king on the first rank and its
  // rook on its square (standard positions may carry rights set by hand).
  for (int i = 0; p->chess960 && i < 4; i++) {
    int c = i >> 1, k = KingSq(p, c), r = p->castle_rook[i];
    if (!(p->castle >> i & 1)) continue;
    if (p->board[r] != c * 8 + ROOK || Rank(k) != Rank(r) || (File(r) > File(k)) != !(i & 1)) {
      *what = "a castling right without its king or rook";
      return 0;
    }
  }
  return 1;
}
