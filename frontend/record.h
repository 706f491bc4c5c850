// The game record: the moves on the game position's undo stack, stepped
// back and forth, loaded from a PGN file and appended to one.
#pragma once
#include "board/board.h"

// Before the game position changes: self-play ends, and a running search
// is stopped and reported.
void StopForNewPosition();
void UndoCommand();
void ForwardCommand();
void JumpCommand(int ply);
void LoadGame(const char *file, const char *selector);
void LoadCommand(const char *file, const char *selector);
void SaveGame();
