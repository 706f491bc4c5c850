// The game record replayed on the game position: taking every move back,
// making a recorded move again when it is still legal, and keeping the
// recorded moves past the current one while other work makes moves.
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

// The recorded moves past undo_count, up to and with the first empty entry.
void SaveRecordTail(MOVE *tail) {
  POSITION *p = GamePosition();
  for (int i = p->undo_count; i < UNDO_SIZE && (tail[i] = p->undo[i].move); i++) {}
}

void RestoreRecordTail(const MOVE *tail) {
  POSITION *p = GamePosition();
  for (int i = p->undo_count; i < UNDO_SIZE && (p->undo[i].move = tail[i]); i++) {}
}
