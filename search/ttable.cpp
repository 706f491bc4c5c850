// The shared transposition table: lock-free 16-byte slots whose check word
// exposes a slot torn by two threads writing at once.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"
#include "search/ttable.h"

HASH_ENTRY *hashtable = nullptr;
uint64_t entries = 0;
HASH_ENTRY *htable[2] = {nullptr, nullptr};
uint64_t ttcnt = 0;
// Buckets per half of the table, and that count less one when it is a
// power of two (every size of a power of two MB): the bucket index is then
// a mask instead of a 64-bit division, the same index either way.
static uint64_t half_entries = 0, half_mask = 0;

// The data word of an empty slot: depth -50, everything else 0.
static const uint64_t EMPTY_DATA = (uint64_t)0xCE << 40;

static inline uint64_t LoadWord(uint64_t &word) {
  return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}
static inline void StoreWord(uint64_t &word, uint64_t value) {
  std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

// Added to the key to make the check word; it stays below 2^32, so the
// upper half of the check word is the upper half of the key.
static inline uint64_t CheckAddend(uint64_t data) {
  return (uint32_t)((uint32_t)((data & 0xFFFF) << 16) + (uint32_t)(HashScore(data) + 15000));
}

// Filling a table of gigabytes is shared out over several threads, in
// parts of whole large pages; a fresh table's pieces are made present as
// they are filled (in large pages while these come at once).
enum { FILL_THREADS = 8 };
static const uint64_t FILL_ALONE = (uint64_t)256 << 20;  // bytes one thread fills by itself
static const uint64_t PIECE_SLOTS = LARGE_PAGE / sizeof(HASH_ENTRY);

struct FILL_PART {
  HASH_ENTRY *first;
  uint64_t count;
  bool fresh;
  LARGE_PREPARATION *preparation;
  std::atomic<int> *running;
};

static void FillSlots(const FILL_PART *part) {
  for (uint64_t done = 0; done < part->count; done += PIECE_SLOTS) {
    HASH_ENTRY *piece = part->first + done;
    uint64_t n = part->count - done < PIECE_SLOTS ? part->count - done : PIECE_SLOTS;
    if (part->fresh) PrepareLarge(piece, n * sizeof(HASH_ENTRY), part->preparation);
    for (uint64_t i = 0; i < n; i++) {
      piece[i].data = EMPTY_DATA;
      piece[i].check = 0;
    }
  }
}

// The last thing a helper does is to say it is done: the part lies on the
// stack of the thread that waits for it.
static void FillPartThread(void *argument) {
  FILL_PART *part = (FILL_PART *)argument;
  FillSlots(part);
  part->running->fetch_sub(1);
}

static void FillEmpty(bool fresh) {
  uint64_t total = entries + 16;
  int parts = std::min(ProcessorCount(), (int)FILL_THREADS);
  if (total * sizeof(HASH_ENTRY) < FILL_ALONE || parts < 1) parts = 1;
  uint64_t per = ((total + parts - 1) / parts + PIECE_SLOTS - 1) / PIECE_SLOTS * PIECE_SLOTS;
  LARGE_PREPARATION preparation;
  preparation.refused = 0;
  preparation.began = MonotonicSeconds();
  std::atomic<int> running(0);
  FILL_PART part[FILL_THREADS];
  for (int k = 0; k < parts; k++) {
    uint64_t first = std::min(total, per * (uint64_t)k);
    part[k] = {hashtable + first, std::min(per, total - first), fresh, &preparation, &running};
  }
  for (int k = 1; k < parts; k++) {
    if (!part[k].count) continue;
    running.fetch_add(1);
    if (!StartDetachedThread(FillPartThread, &part[k])) {
      running.fetch_sub(1);
      FillSlots(&part[k]);
    }
  }
  FillSlots(&part[0]);
  while (running.load()) SleepMs(1);
}

int InitTTable() {
  FreeLarge(hashtable);
  hashtable = nullptr;
  entries = (uint64_t)PBlock.hash_mb * 65536;
  // A size the address space cannot hold (large tables in the 32-bit
  // program) fails like any other allocation.
  uint64_t bytes = (entries + 16) * sizeof(HASH_ENTRY);
  if (bytes <= (uint64_t)SIZE_MAX / 2) hashtable = (HASH_ENTRY *)ReserveLarge((size_t)bytes);
  if (!hashtable) {
    entries = half_entries = half_mask = 0;
    return -1;
  }
  htable[0] = hashtable;
  htable[1] = hashtable + entries / 2 + 4;
  half_entries = entries / 2;
  half_mask = (half_entries & (half_entries - 1)) == 0 ? half_entries - 1 : 0;
  FillEmpty(true);
  PBlock.hash_fill = 0;
  PBlock.hash_age = 0;
  ttcnt = 0;
  DrawHashKeys();
  return 0;
}

void FreeTTable() {
  FreeLarge(hashtable);
  hashtable = nullptr;
  entries = half_entries = half_mask = 0;
}

// The use setting that a search of a 0 MB table put aside, 0 when none.
static uint8_t suspended_use = 0;

void SuspendEmptyTable() {
  if (PBlock.hash_mb >= 1 || !PBlock.hash_use) return;
  suspended_use = PBlock.hash_use;
  PBlock.hash_use = 0;
}

void ResumeHashUse() {
  if (PBlock.hash_mb < 1 || !suspended_use) return;
  PBlock.hash_use = suspended_use;
  suspended_use = 0;
}

void SetHashUse(int setting) {
  PBlock.hash_use = (uint8_t)setting;
  suspended_use = 0;
}

void ClearTTable() {
  if (hashtable) FillEmpty(false);
  ttcnt = 0;
  PBlock.hash_fill = 0.0;
  PBlock.hash_age = 0;
}

void CheckTTable() { PBlock.hash_fill = entries ? (double)AtomicLoad(ttcnt) / (double)entries : 0.0; }

static inline HASH_ENTRY *Bucket(const POSITION *p, uint64_t key) {
  return htable[p->stm] + (half_mask ? key & half_mask : key % half_entries);
}

// A bucket's four slots may cross a cache line: the first and the last
// slot are fetched.
void PrefetchTTable(const POSITION *p, uint64_t key) {
  if (!PBlock.hash_use || entries < 2) return;
  const HASH_ENTRY *bucket = Bucket(p, key);
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + 3);
}

void ProbeTTable(const POSITION *p, HASH_ENTRY *result) {
  if (!PBlock.hash_use || entries < 2) return;
  uint64_t key = GetFullHash(p);
  HASH_ENTRY *slot = Bucket(p, key);
  for (int i = 0; i < 4; i++, slot++) {
    uint64_t check = LoadWord(slot->check);
    if ((check >> 32) != (key >> 32)) continue;
    // Refresh the age in place (the top 16 bits of the data word).
    std::atomic_ref<uint16_t>(((uint16_t *)&slot->data)[3]).store(PBlock.hash_age, std::memory_order_relaxed);
    result->data = LoadWord(slot->data);
    result->check = check;
    if (key != (check ^ CheckAddend(result->data))) {
      SetHashDepth(result, -98);
      return;
    }
    MOVE m = HashMove(result->data);
    if (!m) return;
    // A move must start on a piece of the side to move and not end on
    // one, but for Chess960 castling (the king onto its own rook).
    BITBOARD own = p->bb[p->stm][0];
    if (!(own & Bit(MoveFrom(m))) || ((own & Bit(MoveTo(m))) && !(p->chess960 && MoveFrom(m) == KingSq(p, p->stm))))
      SetHashDepth(result, -97);
    return;
  }
}

void StoreTTable(const POSITION *p, int ply, int depth, MOVE move, int score, int bound) {
  if (!PBlock.hash_use || depth < -1 || !move || entries < 2) return;
  if (IsWinningMate(score)) score += ply;
  else if (IsLosingMate(score)) score -= ply;
  uint64_t key = GetFullHash(p);
  uint64_t data = (uint64_t)move | ((uint64_t)(uint16_t)score << 16) | ((uint64_t)bound << 32) |
                  ((uint64_t)(uint8_t)depth << 40) | ((uint64_t)PBlock.hash_age << 48);
  uint64_t check = key ^ CheckAddend(data);

  HASH_ENTRY *bucket = Bucket(p, key), *victim = nullptr;
  uint64_t victim_data = 0;
  for (int i = 0; i < 4; i++) {
    if ((LoadWord(bucket[i].check) >> 32) == (key >> 32)) {
      victim = &bucket[i];
      victim_data = (LoadWord(victim->data) & 0x0000FFFFFFFFFFFFull) | ((uint64_t)PBlock.hash_age << 48);
      StoreWord(victim->data, victim_data);
      break;
    }
  }
  if (!victim) {
    int best = 0;
    for (int i = 0; i < 4; i++) {
      uint64_t d = LoadWord(bucket[i].data);
      int value = (int16_t)(d >> 48) * 32 + HashDepth(d);
      if (!victim || value < best) {
        victim = &bucket[i];
        victim_data = d;
        best = value;
      }
    }
  }
  int victim_depth = HashDepth(victim_data);
  if (victim_depth > depth + 2 && victim_depth >= AtomicLoad(PBlock.best_depth) - 6 &&
      (uint16_t)(victim_data >> 48) == PBlock.hash_age)
    return;
  if (victim_depth == -50) std::atomic_ref<uint64_t>(ttcnt).fetch_add(1, std::memory_order_relaxed);
  StoreWord(victim->data, data);
  StoreWord(victim->check, check);
}

int ResizeTTable() {
  POSITION *p = GamePosition();
  int played = p->undo_count;
  TakeBackGame();
  int result = InitTTable();
  SetHash(p);
  while (p->undo_count < played && ReplayGameMove()) {}
  return result;
}
