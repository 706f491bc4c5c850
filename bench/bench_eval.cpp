// Evaluation speed on the test positions: full evaluations with both caches
// bypassed (root ply), full evaluations served by the pawn cache, and
// evaluation-cache hits. Each evaluation first copies its position into
// the thread's block; "position copy" measures that copy alone.
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "records/records.h"

static THREAD_BLOCK *Block() {
  static THREAD_BLOCK *block = AllocThreadBlock(2);
  return block;
}

// The positions of the test set whose side to move is not in check.
static const std::vector<POSITION> &Positions() {
  static std::vector<POSITION> positions;
  if (positions.empty()) {
    std::ifstream in(std::string(VORN_BENCH_DATA) + "/fens.txt");
    POSITION *p = &Block()->position;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#' || !SetPosition(p, line.c_str())) continue;
      if (SqAtakd(p, KingSq(p, p->stm), p->stm ^ 1)) continue;
      positions.push_back(*p);
    }
  }
  return positions;
}

static inline void Place(THREAD_BLOCK *t, const POSITION &from) {
  UNDO_ENTRY *undo = t->position.undo;
  PLY_RECORD *plies = t->position.ply_stack;
  t->position = from;
  t->position.undo = undo;
  t->position.ply_stack = plies;
}

static void Run(benchmark::State &state, int ply, bool spoil_slot) {
  THREAD_BLOCK *t = Block();
  auto &positions = Positions();
  for (auto &p : positions) {  // fill both caches
    Place(t, p);
    Evaluate(t, p.stm, 2, 0);
  }
  for (auto _ : state) {
    int sum = 0;
    for (auto &p : positions) {
      Place(t, p);
      if (spoil_slot) t->eval_cache[GetFullHash(&t->position) & (EVAL_CACHE_SIZE - 1)].key ^= 1;
      sum += Evaluate(t, p.stm, ply, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)positions.size());
  state.counters["positions"] = (double)positions.size();
}

static void BM_Full(benchmark::State &state) { Run(state, 1, false); }
static void BM_PawnCached(benchmark::State &state) { Run(state, 2, true); }
static void BM_Cached(benchmark::State &state) { Run(state, 2, false); }

static void BM_Copy(benchmark::State &state) {
  THREAD_BLOCK *t = Block();
  auto &positions = Positions();
  for (auto _ : state) {
    for (auto &p : positions) {
      Place(t, p);
      benchmark::DoNotOptimize(t->position.hash);
    }
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)positions.size());
}

BENCHMARK(BM_Full)->Name("Evaluate/full, caches bypassed");
BENCHMARK(BM_PawnCached)->Name("Evaluate/full, pawn cache hit");
BENCHMARK(BM_Cached)->Name("Evaluate/evaluation cache hit");
BENCHMARK(BM_Copy)->Name("Evaluate/position copy only");
