// The opening book: arbitrary bytes as "vorn.opn", indexed at start-up and
// probed in a few positions. A broken file gives fewer book moves, never a
// crash, and a move chosen is legal.
#include "book/book.h"
#include "frontend/uci.h"
#include "movegen/movegen.h"
#include "records/control.h"
#include "search/search.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartUp();
  ResetEngine();
  WriteScratchFile("vorn.opn", data, size);
  InitBook();
  static const char *const lines[] = {"", "e2e4", "e2e4 e7e5", "d2d4 d7d5 c2c4", "e2e4 c7c5 g1f3 d7d6"};
  POSITION *p = GamePosition();
  for (const char *line : lines) {
    std::string command = std::string("position startpos moves ") + line;
    PBlock.protocol = PROTOCOL_UCI;
    UciCommand(command.data());
    GetCandidates(p, 1);
    if (PBlock.pv[1]) FuzzCheck(IsLegalMoveOf(p, PBlock.pv[1]), "a book move is not legal", line);
    CheckGame(line);
  }
  remove("vorn.opn");
  InitBook();
  return 0;
}
