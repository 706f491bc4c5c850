// "-dump_data": the records of a file of training positions as text, one
// "FEN | score | result" line each.
#include <cinttypes>
#include <cstdio>
#include "output/output.h"
#include "platform/platform.h"
#include "tools/gendata.h"
#include "tools/packed.h"

// Walks the file one fixed-size record at a time, unpacking each and formatting it as FEN, so
// memory use does not grow with the file.
int DumpData() {
  const char *name = gen_settings.file;
  int64_t bytes = FileBytes(name);
  FILE *f = bytes < 0 ? nullptr : fopen(name, "rb");
  if (!f) {
    PrintF("can't open %s\n", name);
    return 1;
  }
  if (bytes % PACKED_BYTES) {
    PrintF("%s: %" PRId64 " bytes, not whole records of %d\n", name, bytes, PACKED_BYTES);
    fclose(f);
    return 1;
  }
  // Indexed by result_white, counted from white's side: 2, a white win, prints 1.0.
  static const char *const results[3] = {"0.0", "0.5", "1.0"};
  PACKED_POSITION r;
  int64_t limit = gen_settings.games, n = 0;
  while ((limit == 0 || n < limit) && fread(&r, sizeof r, 1, f) == 1) {
    UNPACKED_POSITION u;
    if (!UnpackPosition(&r, &u)) {
      // Lines of the good records may still sit in the stdio buffer, so they go out before the
      // report.
      fflush(stdout);
      PrintF("%s: record %" PRId64 " is malformed\n", name, n + 1);
      fclose(f);
      return 1;
    }
    char fen[100];
    UnpackedFen(&u, fen);
    printf("%s | %d | %s\n", fen, u.score_white, results[u.result_white]);
    n++;
  }
  fclose(f);
  fflush(stdout);
  return 0;
}
