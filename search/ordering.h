// Move ordering: the staged picker of interior nodes, the root's plain
// selection, and the history, killer and refutation tables.
#pragma once
#include <cstdint>
#include "board/board.h"
#include "records/records.h"

extern const uint16_t sort_value[16];
MOVE_ENTRY *GetNextMoveFW(POSITION *p, int in_check);
void PickNextMove(MOVE_ENTRY *entry);
// The index of the first of the highest of count (at least 1) scores;
// keys must be readable up to 15 bytes past count.
size_t FirstBestKey(const uint8_t *keys, size_t count);
void HistoryGood(THREAD_BLOCK *block, const MOVE_ENTRY *entry);
void HistoryBad(THREAD_BLOCK *block, const MOVE_ENTRY *entry);
void UpdateRefutations(THREAD_BLOCK *block, POSITION *p, MOVE m, int in_check);
