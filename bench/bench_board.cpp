// Bit operations in both forms, and position set-up from FEN.
#include <benchmark/benchmark.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "board/board.h"
#include "records/records.h"

// Times bit scans and counts in table and processor form over one fixed set of words, then
// position set-up over the lines of a FEN file. Inputs are built before the timed loops, and the
// item counts give rates per word or per line.
static std::vector<BITBOARD> Words() {
  static std::vector<BITBOARD> words;
  if (words.empty()) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 4096; i++) {
      BITBOARD b = rng() & (i % 2 ? rng() : ~0ull);  // dense and sparse words
      // Zero has no lowest or highest bit, and the compiler built-ins behind the processor scans
      // are undefined for it.
      words.push_back(b ? b : 1);
    }
  }
  return words;
}

template <int (*SCAN)(BITBOARD)> static void BM_Scan(benchmark::State &state) {
  auto words = Words();
  for (auto _ : state) {
    int sum = 0;
    for (BITBOARD b : words) sum += SCAN(b);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)words.size());
}

// Runs one PopLSB per set bit, yet BM_Scan counts the whole word as one item.
static int PopAll(BITBOARD b) {
  int sum = 0;
  while (b) sum += PopLSB(&b);
  return sum;
}

BENCHMARK(BM_Scan<GetLSB_Table>)->Name("GetLSB/table");
BENCHMARK(BM_Scan<GetLSB_Hw>)->Name("GetLSB/instruction");
BENCHMARK(BM_Scan<GetMSB_Table>)->Name("GetMSB/table");
BENCHMARK(BM_Scan<GetMSB_Hw>)->Name("GetMSB/instruction");
BENCHMARK(BM_Scan<CountBits_Table>)->Name("CountBits/table");
BENCHMARK(BM_Scan<CountBits_Hw>)->Name("CountBits/instruction");
BENCHMARK(BM_Scan<PopAll>)->Name("PopLSB loop/this build");

static void BM_SetPosition(benchmark::State &state) {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VORN_BENCH_DATA) + "/fens.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) fens.push_back(line);
  POSITION *p = GamePosition();
  for (auto _ : state)
    for (auto &fen : fens) benchmark::DoNotOptimize(SetPosition(p, fen.c_str()));
  // A line counts as one item even when SetPosition rejects it.
  state.SetItemsProcessed(state.iterations() * (int64_t)fens.size());
}
BENCHMARK(BM_SetPosition)->Name("SetPosition/this build");
