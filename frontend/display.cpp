// The console's board picture.
#include <cstring>
#include "frontend/frontend.h"

// White pieces by type, black pieces by type (the black pawn is 'o' so it
// stands out from the empty-square marks); empty squares alternate + and -.
static const char white_chars[] = "-PNBRQK";
static const char black_chars[] = "-onbrqk";

char BoardChar(const POSITION *p, int sq) {
  int code = p->board[sq];
  if (code) return PieceColour(code) ? black_chars[PieceType(code)] : white_chars[PieceType(code)];
  return ((Rank(sq) + File(sq)) % 2 == 0) ? '+' : '-';
}

void ShowBoard(const POSITION *p) {
  char text[400];
  MakeEPD(p, text);
  char *o = text + strlen(text);
  *o++ = '\n';
  for (int r = 7; r >= 0; r--) {
    *o++ = ' ';
    for (int f = 0; f < 8; f++) {
      *o++ = ' ';
      *o++ = BoardChar(p, r * 8 + f);
    }
    *o++ = '\n';
  }
  strcpy(o, p->stm ? "black\n" : "white\n");
  ShowMessage(text);
}
