// PGN game files through every reader of them: "mkbook" (book.pgn),
// "-scan_pgn1/2/3" and the console's "load"; the first byte chooses the
// reader, the rest is the file.
#include "book/book.h"
#include "frontend/record.h"
#include "records/control.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartUp();
  if (size < 1) return 0;
  ResetEngine();
  int reader = data[0] % 5;
  WriteScratchFile(reader == 0 ? "book.pgn" : "games.pgn", data + 1, size - 1);
  PBlock.protocol = PROTOCOL_CONSOLE;
  switch (reader) {
    case 0: CreateBook(); break;
    case 4: {
      char selector[2] = {(char)('1' + (data[0] >> 4) % 3), 0};
      LoadGame("games.pgn", selector);
      break;
    }
    default: Scan_PGN_File("games.pgn", reader); break;
  }
  CheckGame("games.pgn");
  return 0;
}
