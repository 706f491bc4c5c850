// Perft: counts the leaves of the legal move tree, testing every leaf move
// singly (no bulk counting), so it walks the generator, legality and
// make/unmake paths of the search.
#include "movegen/legality.h"
#include "movegen/movegen.h"
#include "records/records.h"

void Perft(THREAD_BLOCK *block, int side, int ply, int depth) {
  POSITION *p = &block->position;
  PLY_RECORD *rec = &p->ply_stack[ply];
  GenerateAll(p);
  for (MOVE_ENTRY *e = rec->list; e->move != END_OF_LIST; e++) {
    if (!e->move || !MoveIsLegalInline(p, side, e->move)) continue;
    rec->cursor = e;
    if (depth == 1) {
      block->nodes++;
    } else {
      MakeMove(p, e->move);
      Perft(block, side ^ 1, ply + 1, depth - 1);
      UnmakeMove(p);
    }
  }
}
