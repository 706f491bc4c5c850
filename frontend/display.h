// The board display and the evaluation breakdown.
#pragma once
#include "board/board.h"

void ShowBoard(const POSITION *p);
// Evaluates the game position and prints the breakdown term by term.
void ShowEvalInfo();
// The game position after a command of the console: the board, or the
// evaluation breakdown when debug is set.
void ShowPosition();
