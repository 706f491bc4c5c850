// Test start-up: the same table-building order as the program.
#include <fstream>
#include "tests/unit/common.h"

std::vector<std::string> ReadDataLines(const char *name) {
  std::ifstream in(std::string(VORN_TEST_DATA) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

BITBOARD first_key_at_startup;

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  char name[] = "unit_tests";
  char *args[] = {name, nullptr};
  if (!StartUp(1, args)) return 1;
  first_key_at_startup = rtable[0];
  PBlock.logging = 0;
  PBlock.noise = 9999;  // searches run silently
  PBlock.protocol = PROTOCOL_CONSOLE;
  return RUN_ALL_TESTS();
}
