// Move notation: coordinate text out, four readable texts per move, and
// reading a typed move against the legal moves of the game position.
#include <cstdio>
#include <cstring>
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "records/control.h"
#include "records/records.h"

static char *MoveToStrNonNull(MOVE m, char *buffer) {
  char *o = buffer;
  const char *from = tbl[MoveFrom(m)], *to = tbl[MoveTo(m)];
  *o++ = from[0];
  *o++ = from[1];
  *o++ = to[0];
  *o++ = to[1];
  int promo = PromoType(m);
  if (promo) {
    if (PBlock.protocol == PROTOCOL_UCI) {
      *o++ = bchar[promo];
    } else {
      *o++ = '=';
      *o++ = wchar[promo];
    }
  }
  *o = 0;
  return buffer;
}

char *MoveToStr(MOVE m, char *buffer) {
  if (!m) {
    strcpy(buffer, "null");
    return buffer;
  }
  return MoveToStrNonNull(m, buffer);
}

// Whether another piece of the mover's kind (not the one on from) reaches
// to; pinned pieces count.
static BITBOARD OtherAttackers(const POSITION *p, int type, int from, int to) {
  BITBOARD others = p->bb[p->stm][type] & ~Bit(from), occupied = Occupied(p), found = 0;
  while (others) {
    int s = PopLSB(&others);
    bool reaches;
    if (type == KNIGHT) reaches = BB_KnightRays[to] & Bit(s);
    else if (type == KING) reaches = BB_KingRays[to] & Bit(s);
    else {
      BITBOARD lines = 0;
      if (type == BISHOP || type == QUEEN) lines |= BB_BishopRays[to];
      if (type == ROOK || type == QUEEN) lines |= BB_RookRays[to];
      reaches = (lines & Bit(s)) && !(BB_Between[s][to] & occupied);
    }
    if (reaches) found |= Bit(s);
  }
  return found;
}

void GenMoveStrings(POSITION *p, MOVE m, char *coord, char *san, char *file_form, char *rank_form) {
  MoveToStr(m, coord);
  san[0] = file_form[0] = rank_form[0] = 0;
  if (!m) return;
  int from = MoveFrom(m), to = MoveTo(m);
  int type = PieceType(p->board[from]);
  bool capture = p->board[to] != 0;

  if (type == PAWN) {
    char suffix[3] = "";
    int promo = PromoType(m);
    if (promo) {
      suffix[0] = '=';
      suffix[1] = wchar[promo];
      suffix[2] = 0;
      coord[4] = 0;
    }
    if (capture || to == p->ep_sq) {
      strcpy(san, coord);
      san[1] = 'x';
      file_form[0] = tbl[from][0];
      file_form[1] = tbl[to][0];
      file_form[2] = 0;
    } else {
      strcpy(san, tbl[to]);
    }
    strcat(coord, suffix);
    strcat(san, suffix);
    strcat(file_form, suffix);
  } else if (type == KING && IsCastling(p, p->stm, from, to)) {
    bool right = to > from;
    strcpy(san, right ? "o-o" : "o-o-o");
    strcpy(file_form, right ? "O-O" : "O-O-O");
    strcpy(rank_form, right ? "0-0" : "0-0-0");
  } else {
    char letter = wchar[type];
    snprintf(file_form, 16, "%c%c", letter, tbl[from][0]);
    snprintf(rank_form, 16, "%c%c", letter, tbl[from][1]);
    san[0] = letter;
    san[1] = 0;
    // Qualified by the file when that tells the pieces apart, else by the
    // rank, else (three like pieces, one sharing the file and one the
    // rank) by the whole square.
    BITBOARD others = CountBits(p->bb[p->stm][type]) > 1 ? OtherAttackers(p, type, from, to) : 0;
    bool same_file = others & (0x0101010101010101ull << File(from));
    bool same_rank = others & (0xFFull << (8 * Rank(from)));
    if (same_file && same_rank) snprintf(san, 16, "%c%s", letter, tbl[from]);
    else if (same_file) strcpy(san, rank_form);
    else if (others) strcpy(san, file_form);
    const char *x = capture ? "x" : "";
    strcat(san, x);
    strcat(file_form, x);
    strcat(rank_form, x);
    strcat(san, tbl[to]);
    strcat(file_form, tbl[to]);
    strcat(rank_form, tbl[to]);
  }

  MOVE_ENTRY entry = {m, p->board[from], p->board[to], 0, 0};
  if (MoveGivesCheck(p, p->stm, &entry)) {
    strcat(coord, "+");
    strcat(san, "+");
    strcat(file_form, "+");
    strcat(rank_form, "+");
  }
}

static void StripPlus(char *text) {
  char *o = text;
  for (const char *s = text; *s; s++)
    if (*s != '+') *o++ = *s;
  *o = 0;
}

int IsValidMove(char *text, MOVE *move) {
  *move = 0;
  char *plus = strchr(text, '+');
  if (plus) *plus = 0;
  int n = (int)strlen(text);
  if (!n) return 0;

  // A closing promotion letter is written upper case with "=" before it
  // (e7e8q becomes e7e8=Q, abr becomes ab=R); the two-letter pawn capture
  // "ab" ends in a file, not a promotion.
  char last = text[n - 1];
  if (last >= 'a' && last <= 'z') last = (char)(last - 'a' + 'A');
  char before = n >= 2 ? text[n - 2] : 0;
  bool file_pair = n == 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= 'a' && text[1] <= 'h';
  if (strchr("BNQR", last) && !file_pair) {
    text[n - 1] = last;
    if (before != '=') {
      text[n] = last;
      text[n - 1] = '=';
      text[n + 1] = 0;
    }
  }
  for (char *s = text; *s; s++)
    if (*s == 'O' || *s == '0') *s = 'o';

  POSITION *p = GamePosition();
  GenerateAll(p);
  int matches = 0;
  MOVE found = 0;
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++) {
    if (!e->move) continue;
    char texts[4][16];
    GenMoveStrings(p, e->move, texts[0], texts[1], texts[2], texts[3]);
    bool same = false;
    for (auto &t : texts) {
      StripPlus(t);
      if (!strcmp(t, text)) same = true;
    }
    if (same && MoveIsLegal(p, p->stm, e->move)) {
      matches++;
      found = e->move;
    }
  }
  if (matches == 1) {
    *move = found;
    return 1;
  }
  if (matches == 2) PrintF("ambiguous move\n");
  return 0;
}

// Game files write moves in more ways than a person types them: a glued
// move number ("12.Nf3", "3...e5"), annotation marks ("Qh5#", "Nxe5!?"),
// and a piece move without a qualifier where the other piece that could
// reach the square is pinned (PGN leaves the pinned one out; the written
// form above counts it, so IsValidMove wants "Nce2").
const char *GameMoveStart(const char *token) {
  for (const char *s = token; *s; s++)
    if ((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || (s[0] == '0' && s[1] == '-')) return s;
  return nullptr;
}

int ReadGameMove(const char *token, MOVE *move) {
  *move = 0;
  const char *s = GameMoveStart(token);
  if (!s) return 0;
  char text[24];
  int n = (int)strlen(s);
  if (!n || n > (int)sizeof text - 2) return 0;
  memcpy(text, s, (size_t)n + 1);
  while (n > 0 && strchr("#!?+", text[n - 1])) text[--n] = 0;
  if (!n) return 0;

  // A piece letter, an optional "x" and a square: the unqualified form;
  // or a piece letter and both squares, the form a game file needs when
  // neither the file nor the rank alone tells three like pieces apart
  // ("Qg7f8").
  int type = 0, from = NO_SQ, to = NO_SQ;
  bool takes = false;
  const char *letter = strchr(wchar + 2, text[0]);
  if (letter && text[0]) {
    const char *sq = text + 1;
    if (sq[0] >= 'a' && sq[0] <= 'h' && sq[1] >= '1' && sq[1] <= '8' && sq[2] && sq[2] != '=') {
      from = (sq[1] - '1') * 8 + (sq[0] - 'a');
      sq += 2;
    }
    if (*sq == 'x') {
      takes = true;
      sq++;
    }
    if (sq[0] >= 'a' && sq[0] <= 'h' && sq[1] >= '1' && sq[1] <= '8' && !sq[2]) {
      type = (int)(letter - wchar);
      to = (sq[1] - '1') * 8 + (sq[0] - 'a');
    }
  }

  if (IsValidMove(text, move)) return 1;
  if (!type) return 0;
  POSITION *p = GamePosition();
  GenerateAll(p);
  int matches = 0;
  MOVE found = 0;
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++) {
    MOVE m = e->move;
    if (!m || MoveTo(m) != to || PieceType(p->board[MoveFrom(m)]) != type) continue;
    if (from != NO_SQ && MoveFrom(m) != from) continue;
    if ((p->board[to] != 0) != takes || !MoveIsLegal(p, p->stm, m)) continue;
    matches++;
    found = m;
  }
  if (matches != 1) return 0;
  *move = found;
  return 1;
}

// Tokens of game text: brackets stand alone; a tab separates tokens as a
// blank does; other control characters and bytes above 127 are dropped
// from a token without ending it.
char *NextWord(const char *text) {
  static const char *cursor = nullptr;
  static char token[256];
  if (text) cursor = text;
  if (!cursor) return nullptr;
  while (IsBlank(*cursor)) cursor++;
  if (!*cursor) return nullptr;
  if (strchr("{}()", *cursor)) {
    token[0] = *cursor++;
    token[1] = 0;
    return token;
  }
  int n = 0;
  while (*cursor && !IsBlank(*cursor) && !strchr("{}()", *cursor)) {
    unsigned char ch = (unsigned char)*cursor++;
    if (ch >= 32 && ch < 128 && n < 255) token[n++] = (char)ch;
  }
  token[n] = 0;
  return token;
}
