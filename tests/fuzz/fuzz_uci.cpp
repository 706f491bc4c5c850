// UCI lines: a few lines per input run one after the other on a fresh
// game, each search cut to a few hundred nodes. No line may crash the
// engine or leave the game position or its history broken.
#include "records/control.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RunCommandLines(data, size, PROTOCOL_UCI);
  return 0;
}
