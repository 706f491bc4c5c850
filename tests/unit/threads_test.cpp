// Search preparation: every search thread starts from the game position and
// its history, with its own storage, and every block's counters start at 0;
// Collect sums the counters of all blocks, the main thread's included.
// The large-table allocator behind the blocks and the hash table.
#include <cstring>
#include "platform/platform.h"
#include "tests/unit/common.h"

TEST(InitSearch, EveryThreadStartsFromTheGameAndItsHistory) {
  POSITION *game = Load(fen_opn);
  const char *moves[] = {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"};
  for (const char *m : moves) {
    MakeMove(game, M(m));
    game->ply = 1;
  }
  ASSERT_EQ(game->undo_count, 5);
  for (int t = 0; t <= PBlock.num_threads; t++) {
    THREAD_BLOCK *b = ThreadData[t];
    b->nodes = 1000 + t;
    for (auto &k : b->stats) k = 7;
    b->iter_depth = 9;
    b->best_depth = 9;
    b->best_score = 55;
    b->pv[1] = M("a2a3");
    b->position.ply = 12;
    // Leftovers of a deeper earlier search beyond the game's end.
    b->undo[game->undo_count + 1].move = M("d2d4");
  }
  PBlock.search_request = 0;
  InitSearch();

  for (int t = 1; t <= PBlock.num_threads; t++) {
    SCOPED_TRACE(t);
    THREAD_BLOCK *b = ThreadData[t];
    POSITION *p = &b->position;
    EXPECT_EQ(Fen(p), Fen(game));
    EXPECT_EQ(0, memcmp(p->board, game->board, sizeof game->board));
    EXPECT_EQ(p->hash, game->hash);
    EXPECT_EQ(p->pawn_hash, game->pawn_hash);
    EXPECT_EQ(p->undo_count, game->undo_count);
    EXPECT_EQ(p->thread_index, t);
    // Its own storage, not the game's.
    EXPECT_EQ(p->undo, b->undo);
    EXPECT_EQ(p->ply_stack, b->plies);
    for (int i = 0; i <= game->undo_count; i++) {
      EXPECT_EQ(p->undo[i].move, game->undo[i].move) << i;
      EXPECT_EQ(p->undo[i].hash, game->undo[i].hash) << i;
    }
    EXPECT_EQ(p->undo[game->undo_count + 1].move, 0);
  }
  for (int t = 0; t <= PBlock.num_threads; t++) {
    SCOPED_TRACE(t);
    THREAD_BLOCK *b = ThreadData[t];
    EXPECT_EQ(b->nodes, 0u);
    for (auto k : b->stats) EXPECT_EQ(k, 0u);
    EXPECT_EQ(b->iter_depth, 0);
    EXPECT_EQ(b->best_depth, 0);
    EXPECT_EQ(b->best_score, 0);
    EXPECT_EQ(b->pv[1], 0);
    EXPECT_EQ(b->position.ply, 1);
  }
  EXPECT_EQ(PBlock.best_depth, 0);
  EXPECT_EQ(PBlock.best_score, -10000);
  EXPECT_EQ(PBlock.pv[1], 0);
  EXPECT_EQ(PBlock.stop_search, 0);

  // A search from the copy leaves the game position alone.
  std::string before = Fen(game);
  PBlock.max_depth = 4;
  SearchIterations();
  EXPECT_EQ(Fen(game), before);
  EXPECT_EQ(game->undo_count, 5);
  EXPECT_NE(PBlock.pv[1], 0);

  // Collect counts every block, the main thread's as well.
  ThreadData[0]->nodes = 11;
  ThreadData[0]->stats[STAT_HASH_PROBES] = 3;
  uint64_t searched = ThreadData[1]->nodes, probes = ThreadData[1]->stats[STAT_HASH_PROBES];
  ASSERT_GT(searched, 0u);
  Collect();
  EXPECT_EQ(sstats[SUM_NODES], searched + 11);
  EXPECT_EQ(sstats[SUM_OF + STAT_HASH_PROBES], probes + 3);
  ThreadData[0]->nodes = 0;
  ThreadData[0]->stats[STAT_HASH_PROBES] = 0;
  Load(fen_opn);
}

// The hash table and the thread blocks come from AllocateLarge, which
// rounds sizes of a large page or more up to whole pages: every byte asked
// for must be there (a sanitizer build reports a short block at the fill).
TEST(AllocateLarge, EveryRequestedByteIsWritable) {
  const size_t page = (size_t)2 << 20;
  const size_t sizes[] = {1, 4096, page - 1, page, page + 1, 3 * page + 256};
  for (size_t n : sizes) {
    unsigned char *memory = (unsigned char *)AllocateLarge(n);
    ASSERT_NE(memory, nullptr) << n;
    memset(memory, 0xA5, n);
    FreeLarge(memory);
  }
}

// A table of more than 256 MB is filled by several threads, each a part of
// whole large pages: every slot, up to the last spare one, must come out
// empty, both when the table is new and when it is cleared.
TEST(AllocateLarge, ATableFilledInPartsIsEmptyEverywhere) {
  int16_t kept = PBlock.hash_mb;
  PBlock.hash_mb = 300;
  ASSERT_EQ(InitTTable(), 0);
  auto all_empty = [] {
    for (uint64_t i = 0; i < entries + 16; i++)
      if (hashtable[i].data != (uint64_t)0xCE << 40 || hashtable[i].check) return i;
    return entries + 16;
  };
  EXPECT_EQ(all_empty(), entries + 16);
  memset(hashtable, 0x5A, (entries + 16) * sizeof(HASH_ENTRY));
  ClearTTable();
  EXPECT_EQ(all_empty(), entries + 16);
  PBlock.hash_mb = kept;
  ASSERT_EQ(ResizeTTable(), 0);
}
