// The book file: keys, the bucket index held in memory, the lookup cache
// that keeps the records of the last bucket read, and the choice of a book
// move. The records stay on disk.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/records.h"

uint16_t *hasharea = nullptr;
const uint32_t of2[8] = {0, 0, 128, 256, 384, 512, 640, 0};
uint16_t hash1 = 0;
uint32_t hash2 = 0;
int64_t bkrecnum = 0;

enum { HASHAREA_SIZE = 772, BUCKETS = 1024, CACHE_RECORDS = 2048 };

// bktable[key1 >> 6]: record number of the bucket's first (highest) record,
// -1 when the bucket is empty.
static int32_t *bktable = nullptr;

// The lookup cache: cnt consecutive records of the file from record
// cache_start, all of one bucket. Every key pair from cache_low to
// cache_high is either in it or not in the book (the range reaches the
// bucket's bounds where the cache holds the bucket's first or last
// record). Empty when cache_low > cache_high.
static BOOK_RECORD *bkbuffr = nullptr;
static int cnt = 0;
static uint64_t cache_low = 1, cache_high = 0;

void PackRecord(const BOOK_RECORD *r, uint8_t *bytes) {
  bytes[0] = (uint8_t)r->key1;
  bytes[1] = (uint8_t)(r->key1 >> 8);
  for (int i = 0; i < 4; i++) bytes[2 + i] = (uint8_t)(r->key2 >> (8 * i));
  const uint16_t counts[4] = {r->stm_wins, r->stm_losses, r->draws, r->reserved};
  for (int i = 0; i < 4; i++) {
    bytes[6 + 2 * i] = (uint8_t)counts[i];
    bytes[7 + 2 * i] = (uint8_t)(counts[i] >> 8);
  }
}

void UnpackRecord(const uint8_t *bytes, BOOK_RECORD *r) {
  auto word = [bytes](int at) { return (uint16_t)(bytes[at] | bytes[at + 1] << 8); };
  r->key1 = word(0);
  r->key2 = (uint32_t)bytes[2] | (uint32_t)bytes[3] << 8 | (uint32_t)bytes[4] << 16 | (uint32_t)bytes[5] << 24;
  r->stm_wins = word(6);
  r->stm_losses = word(8);
  r->draws = word(10);
  r->reserved = word(12);
}

int ReadRecord(FILE *f, BOOK_RECORD *r) {
  uint8_t bytes[BOOK_RECORD_SIZE];
  if (fread(bytes, 1, BOOK_RECORD_SIZE, f) != BOOK_RECORD_SIZE) return 0;
  UnpackRecord(bytes, r);
  return 1;
}

int WriteRecord(FILE *f, const BOOK_RECORD *r) {
  uint8_t bytes[BOOK_RECORD_SIZE];
  PackRecord(r, bytes);
  return fwrite(bytes, 1, BOOK_RECORD_SIZE, f) == BOOK_RECORD_SIZE;
}

void UpdatePosHash(const POSITION *p) {
  uint16_t h1 = 0;
  uint32_t h2 = 0;
  if (hasharea)
    for (int s = 0; s < 64; s++) {
      int k = p->board[s];
      if (!k) continue;
      int i = (int)of2[k & 7] + s + (k >= 9 ? 64 : 0);
      if (PieceColour(k) == p->stm) h1 ^= hasharea[i];
      h2 ^= ((uint32_t)hasharea[i + 1] << 16) + hasharea[i + 2];
    }
  hash1 = h1;
  hash2 = h2 + p->ep_sq;
}

static void EmptyCache() {
  cnt = 0;
  cache_low = 1;
  cache_high = 0;
}

// The first record after bucket b: the first record of the next lower
// non-empty bucket, or the end of the indexed records.
static int64_t BucketEnd(int b) {
  for (int lower = b - 1; lower >= 0; lower--)
    if (bktable[lower] >= 0) return bktable[lower];
  return bkrecnum;
}

static int ReadRecordAt(FILE *f, int64_t number, BOOK_RECORD *r) {
  return FileSeek(f, number * BOOK_RECORD_SIZE) && ReadRecord(f, r);
}

// Fills the cache from the bucket of key: the whole bucket when it fits,
// otherwise the 2048 records from the first one not above key (found by a
// binary search in the file). Records that do not continue the bucket's
// strict downward order end the read (a file changed since it was
// indexed).
static void LoadBucket(FILE *f, uint64_t key) {
  int b = (int)(key >> 38);
  int64_t first = bktable[b], end = BucketEnd(b), from = first;
  EmptyCache();
  if (end - first > CACHE_RECORDS) {
    int64_t lo = first, hi = end;  // the answer lies in [lo, hi]
    while (lo < hi) {
      int64_t mid = lo + (hi - lo) / 2;
      // A record that cannot be read (a file cut short since it was
      // indexed) counts as below every key.
      BOOK_RECORD r;
      if (ReadRecordAt(f, mid, &r) && BookKey(&r) > key) lo = mid + 1;
      else hi = mid;
    }
    from = lo + CACHE_RECORDS > end ? end - CACHE_RECORDS : lo;
  }
  if (!FileSeek(f, from * BOOK_RECORD_SIZE)) return;
  int n = 0;
  while (n < CACHE_RECORDS && from + n < end) {
    BOOK_RECORD r;
    if (!ReadRecord(f, &r) || (r.key1 >> 6) != b || (n && BookKey(&r) >= BookKey(&bkbuffr[n - 1]))) break;
    bkbuffr[n++] = r;
  }
  if (!n) return;
  cnt = n;
  uint64_t bucket_top = ((uint64_t)(b << 6 | 63) << 32) | 0xFFFFFFFFu, bucket_bottom = (uint64_t)(b << 6) << 32;
  cache_high = from == first ? bucket_top : BookKey(&bkbuffr[0]);
  cache_low = from + n == end ? bucket_bottom : BookKey(&bkbuffr[n - 1]);
}

const BOOK_RECORD *FindPosition(int side) {
  static BOOK_RECORD found;
  if (!bkrecnum || !hasharea || !bkbuffr) return nullptr;
  uint64_t key = PositionBookKey(side);
  if (hash1 == 0) EmptyCache();
  if (key < cache_low || key > cache_high) {
    if (!PBlock.book_file[0] || bktable[key >> 38] < 0) return nullptr;
    FILE *f = fopen(PBlock.book_file, "rb");
    if (!f) return nullptr;
    LoadBucket(f, key);
    fclose(f);
    if (key < cache_low || key > cache_high) return nullptr;
  }
  int lo = 0, hi = cnt - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    uint64_t k = BookKey(&bkbuffr[mid]);
    if (k == key) {
      found = bkbuffr[mid];
      return &found;
    }
    if (key < k) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Reads the index of PBlock.book_file: the first record of every bucket.
// The index ends before a record that breaks the strict downward order
// (a foreign or damaged file) and at a trailing partial record, so every
// indexed bucket is one sorted run.
static void LoadIndex() {
  for (int b = 0; b < BUCKETS; b++) bktable[b] = -1;
  bkrecnum = 0;
  EmptyCache();
  if (!PBlock.book_file[0]) return;
  FILE *f = fopen(PBlock.book_file, "rb");
  if (!f) return;
  BOOK_RECORD r;
  uint64_t previous = 0;
  while (bkrecnum < INT32_MAX && ReadRecord(f, &r)) {
    uint64_t key = BookKey(&r);
    if (bkrecnum && key >= previous) break;
    previous = key;
    if (bktable[r.key1 >> 6] < 0) bktable[r.key1 >> 6] = (int32_t)bkrecnum;
    bkrecnum++;
  }
  fclose(f);
}

void InitBook() {
  if (!hasharea) {
    hasharea = (uint16_t *)malloc(HASHAREA_SIZE * sizeof *hasharea);
    if (!hasharea) {
      ShowMessage("Not enough memory!");
    } else {
      uint32_t x = 77;
      for (int n = 0; n < HASHAREA_SIZE; n++) {
        x = (x * 33 + 12345) & 0xFFFF;
        hasharea[n] = (uint16_t)x;
      }
    }
  }
  free(bkbuffr);
  free(bktable);
  bkbuffr = (BOOK_RECORD *)malloc(CACHE_RECORDS * sizeof *bkbuffr);
  bktable = (int32_t *)malloc(BUCKETS * sizeof *bktable);
  bkrecnum = 0;
  EmptyCache();
  if (!bkbuffr || !bktable) return;
  LoadIndex();
  // Start with the bucket of the positions white has to move in after a
  // hash1 of 0 in the cache.
  hash1 = 0;
  hash2 = 0;
  FindPosition(0);
}

void KillBook() {
  free(bkbuffr);
  free(bktable);
  free(hasharea);
  bkbuffr = nullptr;
  bktable = nullptr;
  hasharea = nullptr;
  bkrecnum = 0;
  EmptyCache();
}

// Book moves are looked up by the positions they lead to. A move is worth
// considering only when the side that played it won more than one game
// from there and at least half as many as it lost; among those, a higher
// score share wins, less so when it rests on few games, with a small
// random term to vary the choice between moves of similar merit.
void GetCandidates(POSITION *p, int verbose) {
  PBlock.pv[1] = 0;
  PBlock.pv[2] = 0;
  if (!bkrecnum) return;
  int c = p->stm;
  GenerateAll(p);
  UpdatePosHash(p);
  if (p->undo_count > 0 && !FindPosition(c)) return;

  // The moves are examined in generation order: the list's ordering bytes
  // are cleared so that stale values from earlier use of the list storage
  // cannot change the order.
  MOVE moves[256];
  int n = 0;
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST && n < 256; e++) {
    e->score = 0;
    if (e->move && MoveIsLegal(p, c, e->move)) moves[n++] = e->move;
  }
  // Making a move writes the undo entry at undo_count, which may hold a
  // move of the game record beyond the current position.
  UNDO_ENTRY kept = p->undo[p->undo_count];
  double best = 0;
  for (int i = 0; i < n; i++) {
    MOVE m = moves[i];
    MakeMove(p, m);
    UpdatePosHash(p);
    const BOOK_RECORD *rec = FindPosition(p->stm);
    if (rec) {
      int w = rec->stm_losses, l = rec->stm_wins, d = rec->draws;
      double ratio = (w + d / 2.0) / (w + l + d + 1);
      int r = rand();
      double weight = 0;
      if (w > 1 && w >= l / 2) {
        double e = c == BLACK ? 0.02 : -0.02;
        weight = 2 * ratio + e - 1.25 * std::sqrt((double)(w + d)) / (w + d + 1);
        if (PBlock.book_random > 0) weight += (r % PBlock.book_random) * 0.01;
      }
      if (weight > best) {
        best = weight;
        PBlock.pv[1] = m;
      }
      if (verbose) {
        char text[16];
        PrintF("%s   %5d - %5d - %5d   %0.3f  %0.3f\n", MoveToStr(m, text), w, l, d, ratio, weight);
      }
    }
    UnmakeMove(p);
  }
  p->undo[p->undo_count] = kept;
  if (verbose && PBlock.pv[1]) {
    char text[16];
    PrintF("book move is %s\n", MoveToStr(PBlock.pv[1], text));
  }
}
