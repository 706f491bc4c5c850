// The game record replayed on the game position: taking every move back,
// and making a recorded move again when it is still legal.
#include "movegen/movegen.h"
#include "records/records.h"

void TakeBackGame() {
  POSITION *p = GamePosition();
  while (p->undo_count > 0) UnmakeMove(p);
  p->ply = 1;
}

MOVE ReplayGameMove() {
  POSITION *p = GamePosition();
  if (p->undo_count >= MAX_GAME_MOVES) return 0;
  MOVE m = p->undo[p->undo_count].move;
  if (!m || !IsLegalMoveOf(p, m)) return 0;
  MakeGameMove(m);
  return m;
}
