// The benchmarks' shared start: the engine's own start-up, then the runner.
#include <benchmark/benchmark.h>
#include <cstdio>
#include "board/cpu.h"
#include "frontend/startup.h"

int main(int argc, char **argv) {
  char name[] = "bench";
  char *args[] = {name, nullptr};
  if (!StartUp(1, args)) return 1;
  printf("build: %s\n", CPU_BUILD_NAME);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
