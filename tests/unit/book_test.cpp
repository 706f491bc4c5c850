// The opening book: keys, lookups in books written here (bucket edges, a
// bucket larger than the cache, damaged files), the weight rule of the
// move choice, and the game record left alone by probing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include "book/book.h"
#include "tests/unit/common.h"

namespace {

std::string BookPath(const char *name) { return testing::TempDir() + "vorn_book_" + name; }

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<uint8_t> Pack(const std::vector<BOOK_RECORD> &records) {
  std::vector<uint8_t> bytes(records.size() * BOOK_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); i++) PackRecord(&records[i], &bytes[i * BOOK_RECORD_SIZE]);
  return bytes;
}

BOOK_RECORD Rec(uint16_t key1, uint32_t key2, uint16_t wins = 0, uint16_t losses = 0, uint16_t draws = 0) {
  return BOOK_RECORD{key1, key2, wins, losses, draws, 0};
}

// Loads a book file as start-up does.
void UseBook(const std::string &path) {
  snprintf(PBlock.book_file, sizeof PBlock.book_file, "%s", path.c_str());
  InitBook();
}

// Looks a key pair up directly; bit 15 of key1 gives the side to move.
const BOOK_RECORD *Find(uint16_t key1, uint32_t key2) {
  hash1 = key1;
  hash2 = key2;
  return FindPosition(key1 & 0x8000 ? WHITE : BLACK);
}

bool Finds(const BOOK_RECORD &r) {
  const BOOK_RECORD *got = Find(r.key1, r.key2);
  return got && got->key1 == r.key1 && got->key2 == r.key2 && got->stm_wins == r.stm_wins &&
         got->stm_losses == r.stm_losses && got->draws == r.draws;
}

// The key pair of the position a move leads to.
BOOK_RECORD ChildRecord(POSITION *p, const char *move, int w, int l, int d) {
  MakeMove(p, M(move));
  UpdatePosHash(p);
  uint64_t key = PositionBookKey(p->stm);
  UnmakeMove(p);
  return BOOK_RECORD{(uint16_t)(key >> 32), (uint32_t)key, (uint16_t)l, (uint16_t)w, (uint16_t)d, 0};
}

BOOK_RECORD HereRecord(POSITION *p) {
  UpdatePosHash(p);
  uint64_t key = PositionBookKey(p->stm);
  return BOOK_RECORD{(uint16_t)(key >> 32), (uint32_t)key, 1, 1, 1, 0};
}

void SortDown(std::vector<BOOK_RECORD> &records) {
  std::sort(records.begin(), records.end(),
            [](const BOOK_RECORD &a, const BOOK_RECORD &b) { return BookKey(&a) > BookKey(&b); });
}

class Book : public testing::Test {
 protected:
  void TearDown() override {
    PBlock.book_file[0] = 0;
    InitBook();
    PBlock.book_random = 20;
    Load(fen_opn);
  }
};

}  // namespace

// Positions that differ only in the side to move differ in bit 15 of key1;
// an en-passant square adds its number to key2 in place of 64.
TEST_F(Book, KeysTellSideToMoveAndEnPassantApart) {
  POSITION *p = Load("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -");
  UpdatePosHash(p);
  uint64_t white = PositionBookKey(WHITE);
  Load("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  UpdatePosHash(p);
  uint64_t black = PositionBookKey(BLACK);
  EXPECT_EQ(white >> 47 & 1, 1u);
  EXPECT_EQ(black >> 47 & 1, 0u);
  EXPECT_EQ((uint32_t)white, (uint32_t)black);  // key2 does not see the side

  Load("rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  UpdatePosHash(p);
  uint32_t with_ep = hash2;
  Load("rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  UpdatePosHash(p);
  EXPECT_EQ(with_ep - hash2, (uint32_t)(20 - 64));

  // Made moves key the same as set-up text: 1. e4 d5 from the start.
  Load(fen_opn);
  MakeMove(p, M("e2e4"));
  MakeMove(p, M("d7d5"));
  UpdatePosHash(p);
  uint64_t played = PositionBookKey(p->stm);
  Load("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6");
  UpdatePosHash(p);
  EXPECT_EQ(played, PositionBookKey(WHITE));
}

// A lookup that brings a bucket into the cache must not make a record of
// the next lower bucket look absent: the cache once read (330, 100) and the
// first record of the bucket below, (319, 900), and then missed (319, 800).
TEST_F(Book, NeighbouringBucketIsNotTakenForCached) {
  std::string path = BookPath("buckets.opn");
  std::vector<BOOK_RECORD> records = {Rec(330, 100, 3), Rec(319, 900, 4), Rec(319, 800, 5), Rec(200, 7, 6)};
  WriteBytes(path, Pack(records));
  UseBook(path);
  EXPECT_EQ(bkrecnum, 4);
  for (int order = 0; order < 2; order++) {
    std::vector<BOOK_RECORD> lookups = records;
    if (order) std::reverse(lookups.begin(), lookups.end());
    for (auto &r : lookups) EXPECT_TRUE(Finds(r)) << r.key1 << " " << r.key2;
    EXPECT_TRUE(Finds(records[0]));
    EXPECT_TRUE(Finds(records[2]));
    EXPECT_EQ(Find(319, 850), nullptr);
    EXPECT_EQ(Find(330, 101), nullptr);
  }
}

// A bucket of 2100 records, more than the cache holds, between two small
// ones: every record is found in any order, and keys between them are not.
TEST_F(Book, BucketLargerThanTheCache) {
  std::vector<BOOK_RECORD> records;
  for (int i = 0; i < 2100; i++)
    records.push_back(Rec((uint16_t)(700 * 64 + i % 64), (uint32_t)(i * 2 + 2), (uint16_t)(i % 500)));
  for (int i = 0; i < 5; i++) {
    records.push_back(Rec((uint16_t)(701 * 64 + i), (uint32_t)i, 1));
    records.push_back(Rec((uint16_t)(699 * 64 + i), (uint32_t)i, 2));
  }
  SortDown(records);
  std::string path = BookPath("large.opn");
  WriteBytes(path, Pack(records));
  UseBook(path);
  ASSERT_EQ(bkrecnum, (int64_t)records.size());

  std::vector<BOOK_RECORD> lookups = records;
  std::shuffle(lookups.begin(), lookups.end(), std::mt19937(7));
  int found = 0;
  for (int pass = 0; pass < 3; pass++) {
    if (pass == 1) std::reverse(lookups.begin(), lookups.end());
    if (pass == 2) lookups = records;
    for (auto &r : lookups) {
      found += Finds(r);
      EXPECT_EQ(Find(r.key1, r.key2 + 1), nullptr) << r.key1 << " " << r.key2 + 1;
    }
  }
  EXPECT_EQ(found, 3 * (int)records.size());
  EXPECT_EQ(Find(700 * 64 + 63, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(Find(700 * 64, 0), nullptr);

  // The file cut short after start-up: the records still there are found,
  // the others missed, and nothing is read beyond the file.
  std::vector<BOOK_RECORD> head(records.begin(), records.begin() + 1000);
  WriteBytes(path, Pack(head));
  int still = 0, missed = 0;
  for (auto &r : records) (Finds(r) ? still : missed)++;
  EXPECT_EQ(still, 1000);
  EXPECT_EQ(missed, (int)records.size() - 1000);
}

// Damaged and foreign files: lookups miss at worst, never find a record
// under another key, never read outside the records indexed.
TEST_F(Book, DamagedFilesMissAtWorst) {
  std::vector<BOOK_RECORD> sorted = {Rec(0x9000, 50, 1), Rec(0x9000, 40, 2), Rec(0x1234, 9, 3)};
  std::string path = BookPath("damaged.opn");

  // A trailing partial record is left out of the index.
  std::vector<uint8_t> bytes = Pack(sorted);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  WriteBytes(path, bytes);
  UseBook(path);
  EXPECT_EQ(bkrecnum, 3);
  for (auto &r : sorted) EXPECT_TRUE(Finds(r));

  // Out of order: the index ends before the record that breaks the order.
  std::vector<BOOK_RECORD> unsorted = {Rec(0x9000, 50, 1), Rec(0x1234, 9, 3), Rec(0x9000, 40, 2), Rec(0x1000, 1, 4)};
  WriteBytes(path, Pack(unsorted));
  UseBook(path);
  EXPECT_EQ(bkrecnum, 2);
  EXPECT_TRUE(Finds(unsorted[0]));
  EXPECT_TRUE(Finds(unsorted[1]));
  EXPECT_EQ(Find(0x9000, 40), nullptr);
  EXPECT_EQ(Find(0x1000, 1), nullptr);

  // Random bytes: whatever is found carries the key asked for.
  std::mt19937 random(12345);
  std::vector<uint8_t> noise(14 * 5000 + 3);
  for (auto &b : noise) b = (uint8_t)random();
  WriteBytes(path, noise);
  UseBook(path);
  EXPECT_GE(bkrecnum, 1);
  for (int i = 0; i < 20000; i++) {
    uint16_t key1 = (uint16_t)random();
    uint32_t key2 = i < 10 ? 0 : (uint32_t)random();
    if (i < 5000) {  // keys of the file itself
      BOOK_RECORD r;
      UnpackRecord(&noise[(size_t)(i % 5000) * 14], &r);
      key1 = r.key1;
      key2 = r.key2;
    }
    const BOOK_RECORD *got = Find(key1, key2);
    if (got) {
      EXPECT_EQ(got->key1, key1);
      EXPECT_EQ(got->key2, key2);
    }
  }
  EXPECT_TRUE(Finds([&] {
    BOOK_RECORD r;
    UnpackRecord(noise.data(), &r);
    return r;
  }()));

  // Empty and missing files: no book, no book move, nothing printed.
  for (const char *name : {"empty.opn", "missing.opn"}) {
    std::string file = BookPath(name);
    if (!strcmp(name, "empty.opn")) WriteBytes(file, {});
    else remove(file.c_str());
    UseBook(file);
    EXPECT_EQ(bkrecnum, 0) << name;
    testing::internal::CaptureStdout();
    GetCandidates(Load(fen_opn), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
    EXPECT_EQ(PBlock.pv[1], 0) << name;
  }
}

// The weight of a book move from the games won (w), lost (l) and drawn (d)
// by the side choosing it; book_random 1 leaves out the random term. A move
// is taken only with w > 1 and w >= l / 2 (halved in whole numbers) and a
// weight above 0.
TEST_F(Book, WeightRule) {
  struct {
    int black, w, l, d;
    const char *line;
    bool chosen;
  } cases[] = {
      {0, 10, 20, 0, "e2e4      10 -    20 -     0   0.323  0.266", true},
      {0, 2, 0, 0, "e2e4       2 -     0 -     0   0.667  0.724", true},
      {0, 5, 11, 0, "e2e4       5 -    11 -     0   0.294  0.102", true},  // 5 >= 11 / 2
      {0, 4, 0, 3, "e2e4       4 -     0 -     3   0.688  0.942", true},   // half draws count
      {1, 4, 0, 3, "e7e5       4 -     0 -     3   0.688  0.982", true},   // black gains 0.04
      {0, 1, 0, 0, "e2e4       1 -     0 -     0   0.500  0.000", false},
      {0, 10, 30, 0, "e2e4      10 -    30 -     0   0.244  0.000", false},
      {0, 3, 7, 0, "e2e4       3 -     7 -     0   0.273  -0.016", false},  // not above 0
      {0, 0, 0, 60, "e2e4       0 -     0 -    60   0.492  0.000", false},
  };
  std::string path = BookPath("weights.opn");
  for (auto &c : cases) {
    for (int random : {1, 0, -3}) {
      POSITION *p = Load(fen_opn);
      std::vector<BOOK_RECORD> records;
      const char *move = "e2e4";
      if (c.black) {
        MakeMove(p, M("e2e4"));
        p->ply = 1;
        records.push_back(HereRecord(p));
        move = "e7e5";
      }
      records.push_back(ChildRecord(p, move, c.w, c.l, c.d));
      SortDown(records);
      WriteBytes(path, Pack(records));
      UseBook(path);
      PBlock.book_random = (int16_t)random;
      testing::internal::CaptureStdout();
      GetCandidates(p, 1);
      std::string printed = testing::internal::GetCapturedStdout();
      std::string expected = std::string(c.line) + "\n" + (c.chosen ? std::string("book move is ") + move + "\n" : "");
      EXPECT_EQ(printed, expected) << "book_random " << random;
      EXPECT_EQ(PBlock.pv[1], c.chosen ? M(move) : 0) << c.line;
    }
  }

  // With the random term, a weight rises by 0 to 0.19 in steps of 0.01.
  POSITION *p = Load(fen_opn);
  std::vector<BOOK_RECORD> records = {ChildRecord(p, "e2e4", 10, 20, 0)};
  WriteBytes(path, Pack(records));
  UseBook(path);
  PBlock.book_random = 20;
  for (int i = 0; i < 50; i++) {
    testing::internal::CaptureStdout();
    GetCandidates(p, 1);
    std::string printed = testing::internal::GetCapturedStdout();
    double weight = atof(printed.substr(printed.find("0.323") + 5).c_str());
    double extra = weight - 0.266;
    EXPECT_GE(extra, -0.0015) << printed;
    EXPECT_LE(extra, 0.1915) << printed;
  }
}

// Among several candidates the highest weight wins; the choice depends on
// the book and the random numbers only, not on what the move list storage
// held before.
TEST_F(Book, ChoiceIgnoresStaleListBytes) {
  POSITION *p = Load(fen_opn);
  std::vector<BOOK_RECORD> records = {ChildRecord(p, "d2d4", 30, 10, 10), ChildRecord(p, "e2e4", 30, 10, 10),
                                      ChildRecord(p, "g1f3", 8, 10, 10), ChildRecord(p, "c2c4", 1, 0, 0)};
  SortDown(records);
  std::string path = BookPath("choice.opn");
  WriteBytes(path, Pack(records));
  UseBook(path);
  PBlock.book_random = 1;
  std::vector<MOVE> chosen;
  for (int fill : {0, 0x55, 0xFF}) {
    for (auto &e : ThreadData[0]->moves) e.score = (uint8_t)(fill ^ (e.move & 0xFF));
    GetCandidates(p, 0);
    chosen.push_back(PBlock.pv[1]);
  }
  // d2d4 and e2e4 tie; the first generated stays.
  EXPECT_TRUE(chosen[0] == M("d2d4") || chosen[0] == M("e2e4"));
  EXPECT_EQ(chosen[1], chosen[0]);
  EXPECT_EQ(chosen[2], chosen[0]);
  EXPECT_EQ(PBlock.pv[2], 0);

  PBlock.book_random = 20;
  srand(99);
  GetCandidates(p, 0);
  MOVE first = PBlock.pv[1];
  for (auto &e : ThreadData[0]->moves) e.score = (uint8_t)~e.score;
  srand(99);
  GetCandidates(p, 0);
  EXPECT_EQ(PBlock.pv[1], first);
}

// Probing plays and takes back moves on the game position; the game record
// beyond the current move (moves taken back, replayed later) stays intact.
TEST_F(Book, ProbingLeavesTheGameRecord) {
  POSITION *p = Load(fen_opn);
  for (const char *m : {"e2e4", "e7e5", "g1f3", "b8c6"}) {
    MakeMove(p, M(m));
    p->ply = 1;
  }
  UnmakeMove(p);
  UnmakeMove(p);
  p->ply = 1;
  std::vector<BOOK_RECORD> records = {HereRecord(p), ChildRecord(p, "g1f3", 9, 1, 0), ChildRecord(p, "f1c4", 5, 1, 0)};
  SortDown(records);
  std::string path = BookPath("record.opn");
  WriteBytes(path, Pack(records));
  UseBook(path);
  std::vector<UNDO_ENTRY> before(p->undo, p->undo + 4);
  std::string fen = Fen(p);
  GetCandidates(p, 0);
  EXPECT_NE(PBlock.pv[1], 0);
  EXPECT_EQ(Fen(p), fen);
  EXPECT_EQ(p->undo_count, 2);
  for (int i = 0; i < 4; i++) EXPECT_EQ(memcmp(&before[i], &p->undo[i], sizeof(UNDO_ENTRY)), 0) << i;
}
