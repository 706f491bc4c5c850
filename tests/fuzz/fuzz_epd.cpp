// EPD suites: a file's bytes searched at depth 1 as "-anepd" does. Every
// line either sets up a whole position or is passed over.
#include "tests/fuzz/fuzz_common.h"
#include "tools/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  UsePositionFile("suite.epd", data, size, 1);
  Run_EPD_Suite();
  CheckGame("suite.epd");
  return 0;
}
