// Test start-up: the same table-building order as the program.
#include <fstream>
#include "eval/eval.h"
#include "tests/unit/common.h"

std::vector<std::string> ReadDataLines(const char *name) {
  std::ifstream in(std::string(VORN_TEST_DATA) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

BITBOARD first_key_at_startup;

// Whatever a test changes in the control record or the parameter set is
// put back when it ends, however it ends (a failed ASSERT returns at
// once): one failure cannot leave, say, selective search off or a draw
// score set for every test after it. The evaluation tables are rebuilt
// from the restored weights.
struct RESTORE_SETTINGS : testing::EmptyTestEventListener {
  PROGRAM_BLOCK block;
  PERSONALITY personality;
  void OnTestStart(const testing::TestInfo &) override {
    block = PBlock;
    personality = Personality;
  }
  void OnTestEnd(const testing::TestInfo &) override {
    PBlock = block;
    Personality = personality;
    InitEval();
  }
};

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  char name[] = "unit_tests";
  char *args[] = {name, nullptr};
  if (!StartUp(1, args)) return 1;
  first_key_at_startup = rtable[0];
  PBlock.logging = 0;
  PBlock.noise = NOISE_SILENT;  // searches run silently
  PBlock.protocol = PROTOCOL_CONSOLE;
  testing::UnitTest::GetInstance()->listeners().Append(new RESTORE_SETTINGS);
  return RUN_ALL_TESTS();
}
