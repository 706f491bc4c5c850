// Move ordering: the staged picker of interior nodes (hash move, good
// captures, then quiet moves by killers, refutations and history), the
// root's plain selection, and the tables the search updates.
#include "board/cpu.h"
#if CPU_SSE2
#include <emmintrin.h>
#endif
#include "movegen/movegen.h"
#include "records/records.h"
#include "search/ordering.h"

// Ordering value of a captured piece by code: every capture of a piece
// scores at least 204, above all quiet moves.
const uint16_t sort_value[16] = {20, 210, 220, 220, 230, 240, 250, 0, 20, 210, 220, 220, 230, 240, 250, 0};
// Coarse exchange values by type: a capture of a piece worth at least the
// mover needs no exchange evaluation.

enum { STAGE_START = 0, STAGE_CAPTURES = 1, STAGE_SELECT = 2, STAGE_QUIETS = 4, STAGE_REST = 5 };

static inline void SetNextLists(PLY_RECORD *rec, MOVE_ENTRY *terminator) {
  rec->list_end = terminator;
  rec[1].list = terminator + 1;
  rec[2].list = terminator + 2;
}

// Moves the highest-scored entry from here to the terminator into place
// (the first one on equal scores).
static inline void SelectBest(MOVE_ENTRY *entry) {
  MOVE_ENTRY *best = entry;
  for (MOVE_ENTRY *e = entry + 1; e->move != END_OF_LIST; e++)
    if (e->score > best->score) best = e;
  if (best != entry) {
    MOVE_ENTRY t = *entry;
    *entry = *best;
    *best = t;
  }
}

void PickNextMove(MOVE_ENTRY *entry) { SelectBest(entry); }

#if CPU_SSE2
size_t FirstBestKey(const uint8_t *keys, size_t count) {
  // Bytes past count may hold anything (the lists of deeper plies): the
  // last block is masked by a window into sixteen ones and sixteen zeros.
  static const uint8_t window[32] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  size_t whole = count & ~(size_t)15, rest = count & 15;
  __m128i top = _mm_setzero_si128();
  for (size_t i = 0; i < whole; i += 16) top = _mm_max_epu8(top, _mm_loadu_si128((const __m128i *)(keys + i)));
  __m128i tail = _mm_setzero_si128();
  if (rest) {
    __m128i mask = _mm_loadu_si128((const __m128i *)(window + 16 - rest));
    tail = _mm_and_si128(_mm_loadu_si128((const __m128i *)(keys + whole)), mask);
    top = _mm_max_epu8(top, tail);
  }
  // The maximum into every byte.
  top = _mm_max_epu8(top, _mm_shuffle_epi32(top, 0x4E));
  top = _mm_max_epu8(top, _mm_shuffle_epi32(top, 0xB1));
  top = _mm_max_epu8(top, _mm_shufflelo_epi16(top, 0xB1));
  top = _mm_max_epu8(top, _mm_srli_epi16(top, 8));
  top = _mm_unpacklo_epi8(top, top);
  top = _mm_shufflelo_epi16(top, 0);
  top = _mm_shuffle_epi32(top, 0);
  for (size_t i = 0; i < whole; i += 16) {
    int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(keys + i)), top));
    if (hits) return i + (size_t)__builtin_ctz((unsigned)hits);
  }
  int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(tail, top)) & ((1 << rest) - 1);
  return whole + (size_t)__builtin_ctz((unsigned)hits);
}
#else
size_t FirstBestKey(const uint8_t *keys, size_t count) {
  size_t best = 0;
  for (size_t i = 1; i < count; i++)
    if (keys[i] > keys[best]) best = i;
  return best;
}
#endif

static inline MOVE CounterMove(const THREAD_BLOCK *block, const POSITION *p) {
  MOVE prev = p->last_move;
  if (!prev) return 0;
  return block->countermove[MoveTo(prev) * 16 + p->board[MoveTo(prev)]];
}

// Index of the follow-up table: the squares of the last two moves, hashed.
static inline int FollowupIndex(const POSITION *p) {
  const MOVE_ENTRY *m1 = p->ply_stack[p->ply - 1].cursor, *m2 = p->ply_stack[p->ply - 2].cursor;
  uint64_t k =
      rtable[MoveTo(m1->move)] ^ rtable[MoveFrom(m1->move)] ^ rtable[MoveTo(m2->move)] ^ rtable[MoveFrom(m2->move)];
  return (int)((uint32_t)k & 2047) + (p->stm == BLACK ? 2048 : 0);
}

static void ScoreCaptures(const POSITION *p, const PLY_RECORD *rec, MOVE_ENTRY *e) {
  int recapture = MoveTo(p->last_move);
  for (; e->move != END_OF_LIST; e++) {
    if (e->move == rec->hash_move) {
      e->move = 0;
      e->score = 0;
      continue;
    }
    int score;
    if (e->victim) score = sort_value[e->victim] - PieceType(e->piece);
    else score = (e->move & PROMO_Q) ? 200 : 10;
    if (MoveTo(e->move) == recapture) score += 6;
    e->score = (uint8_t)score;
  }
}

static void ScoreQuiets(const THREAD_BLOCK *block, const POSITION *p, const PLY_RECORD *rec, MOVE_ENTRY *e,
                        int in_check) {
  MOVE counter = CounterMove(block, p);
  MOVE followup = p->ply > 2 ? block->followup[FollowupIndex(p)] : 0;
  for (; e->move != END_OF_LIST; e++) {
    MOVE m = e->move;
    if (m == rec->hash_move) {
      e->move = 0;
      e->score = 0;
      continue;
    }
    int score;
    if (in_check) {
      score = (m == rec->check_killer) ? 75 : (m == counter) ? 70 : 1;
    } else {
      int v = block->history[MoveTo(m) * 16 + e->piece] / 128;
      if (m == rec->null_killer || m == rec->killer[0]) v = v / 2 + 80;
      else if (m == rec->killer[1] || m == counter) v = v / 2 + 60;
      else if (m == followup) v = v / 2 + 40;
      score = v + 1;
    }
    e->score = (uint8_t)score;
  }
}

MOVE_ENTRY *GetNextMoveFW(POSITION *p, int in_check) {
  PLY_RECORD *rec = &p->ply_stack[p->ply];
  THREAD_BLOCK *block = ThreadData[p->thread_index];
  if (rec->stage != STAGE_START) rec->cursor++;

  switch (rec->stage) {
    case STAGE_START:
      rec->stage = STAGE_CAPTURES;
      rec->cursor = rec->list;
      if (rec->hash_move) {
        MOVE_ENTRY *e = rec->list;
        e->move = rec->hash_move;
        e->piece = p->board[MoveFrom(e->move)];
        // Chess960 castling takes nothing though its rook stands there.
        int code = p->board[MoveTo(e->move)];
        e->victim = (uint8_t)(PieceColour(code) == p->stm ? 0 : code);
        e->score = 255;
        e[1].move = END_OF_LIST;
        SetNextLists(rec, e + 1);
        return e;
      }
      [[fallthrough]];
    case STAGE_CAPTURES: {
      MOVE_ENTRY *end = GeneratePawnCaptures(p, p->stm, rec->cursor);
      end = GeneratePieceCaptures(p, p->stm, end);
      end = GeneratePromotions(p, p->stm, 1, end);
      end->move = END_OF_LIST;
      SetNextLists(rec, end);
      ScoreCaptures(p, rec, rec->cursor);
      rec->stage = STAGE_SELECT;
    }
      [[fallthrough]];
    case STAGE_SELECT: {
      BITBOARD occupied = Occupied(p);
      while (rec->cursor->move != END_OF_LIST) {
        MOVE_ENTRY *e = rec->cursor;
        SelectBest(e);
        if (e->score < 180) break;
        int from = MoveFrom(e->move), to = MoveTo(e->move);
        int mover = PieceType(p->board[from]), victim = PieceType(p->board[to]);
        if (exchange_value[mover] <= exchange_value[victim] || swapoff1(p, p->stm, from, to, occupied) > -90) return e;
        e->score = (uint8_t)(victim + 8);
      }
      // The quiet moves join behind the captures not yet handed out.
      MOVE_ENTRY *quiet = rec->list_end;
      MOVE_ENTRY *end = GenerateNonCaptures(p, p->stm, quiet);
      end->move = END_OF_LIST;
      SetNextLists(rec, end);
      ScoreQuiets(block, p, rec, quiet, in_check);
      uint8_t *keys = block->pick_keys + (rec->cursor - block->moves);
      for (MOVE_ENTRY *e = rec->cursor; e != end; e++) *keys++ = e->score;
      rec->stage = STAGE_QUIETS;
    }
      [[fallthrough]];
    case STAGE_QUIETS: {
      // The entry with the best score, the first one on equal scores, as
      // SelectBest finds it; the scores do not change during this stage,
      // so they are copied once and the search for the best runs over
      // bytes: a maximum and then its first occurrence.
      MOVE_ENTRY *e = rec->cursor;
      if (e->move == END_OF_LIST) return nullptr;
      size_t count = (size_t)(rec->list_end - e);
      uint8_t *keys = block->pick_keys + (e - block->moves);
      size_t best = FirstBestKey(keys, count);
      if (best) {
        MOVE_ENTRY t = e[0];
        e[0] = e[best];
        e[best] = t;
        uint8_t k = keys[0];
        keys[0] = keys[best];
        keys[best] = k;
      }
      if (e->score <= 3) rec->stage = STAGE_REST;
      return e;
    }
    default: return rec->cursor->move == END_OF_LIST ? nullptr : rec->cursor;
  }
}

void HistoryGood(THREAD_BLOCK *block, const MOVE_ENTRY *entry) {
  int16_t &h = block->history[MoveTo(entry->move) * 16 + entry->piece];
  h = (int16_t)(h + (8192 - h) / 64);
}

void HistoryBad(THREAD_BLOCK *block, const MOVE_ENTRY *entry) {
  int16_t &h = block->history[MoveTo(entry->move) * 16 + entry->piece];
  h = (int16_t)(h - h / 128);
}

// A quiet move that caused a cut-off becomes a killer (or the null-move
// killer after a pass), the counter to the previous move and the
// follow-up of the last two.
void UpdateRefutations(THREAD_BLOCK *block, POSITION *p, MOVE m, int in_check) {
  PLY_RECORD *rec = &p->ply_stack[p->ply];
  MOVE prev = p->last_move;
  if (!in_check) {
    if (!prev) {
      rec->null_killer = m;
    } else if (m != rec->killer[0]) {
      rec->killer[1] = rec->killer[0];
      rec->killer[0] = m;
    }
    if (prev) block->countermove[MoveTo(prev) * 16 + p->board[MoveTo(prev)]] = m;
    if (p->ply > 2) block->followup[FollowupIndex(p)] = m;
  } else {
    rec->check_killer = m;
    if (prev) block->countermove[MoveTo(prev) * 16 + p->board[MoveTo(prev)]] = m;
  }
}
