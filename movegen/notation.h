// Move notation: moves as text (coordinates, SAN) and text as moves.
#pragma once
#include "board/board.h"

char *MoveToStr(MOVE m, char *buffer);
void GenMoveStrings(POSITION *p, MOVE m, char *coord, char *san, char *file_form, char *rank_form);
int IsValidMove(char *text, MOVE *move);
// Where the move of a game-file token starts: at its first letter or at
// the "0-" of castling, after any move number and dots; null when the
// token holds no move ("1.", "1-0", "*").
const char *GameMoveStart(const char *token);
// The tokens of game text one by one (text starts a new text, null goes
// on): brackets stand alone, a tab separates tokens as a blank does; null
// at the end.
char *NextWord(const char *text);
// A move token of a game file (PGN, EPD "bm") read against the game position.
int ReadGameMove(const char *token, MOVE *move);
