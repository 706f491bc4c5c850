// The tuner's reader of positions and their stored results: a file's
// bytes measured at depth 0 as every trial of "-tune" and "tune" does.
#include <cmath>
#include "tests/fuzz/fuzz_common.h"
#include "tools/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  UsePositionFile("tune.epd", data, size, 0);
  int counted = CountEPDPositions();
  double error = Analyze_EPD_File();
  FuzzCheck(counted >= 0, "the file cannot be read back", "");
  FuzzCheck(std::isfinite(error) && error >= 0, "the measured error is no number", std::to_string(error));
  CheckGame("tune.epd");
  return 0;
}
