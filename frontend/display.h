// The board display and the evaluation breakdown.
#pragma once
#include "board/board.h"

void ShowBoard(const POSITION *p);
// Evaluates the game position and prints the breakdown term by term.
void ShowEvalInfo();
