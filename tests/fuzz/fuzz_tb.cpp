// Damaged Syzygy tables: one file of a small table, damaged as the input
// says, beside whole copies of the others; the folder is loaded and the
// table's positions probed at the root, in the search and by the
// win/draw/loss probe. A damaged table may be refused or answer wrongly,
// never read outside its file; a move chosen is legal.
//
// Input: byte 0 picks the file; byte 1 the damage: odd, the rest of the
// input is written over the file from the offset in bytes 2 to 4 (a body
// zeroed, randomised or cut into); even, each four bytes that follow set
// the byte at a 24-bit offset (taken modulo the file's length, past the
// magic number) to the fourth. Bit 1 of byte 1 checks the file as a large
// one is checked (only the blocks near its end decompressed).
#include <cstdio>
#include <string>
#include <vector>
#include "frontend/uci.h"
#include "movegen/movegen.h"
#include "records/control.h"
#include "records/globals.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/tbcheck.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

struct TABLE_CASE {
  const char *file;
  const char *positions[2];
};

const TABLE_CASE cases[] = {
    {"KPvK.rtbw", {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", "8/4k3/8/8/8/8/4P3/4K3 b - - 0 1"}},
    {"KPvK.rtbz", {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1"}},
    {"KQvK.rtbw", {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", "8/8/8/3k4/8/8/8/Q3K3 b - - 0 1"}},
    {"KQvK.rtbz", {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", "8/8/8/3k4/8/8/8/Q3K3 b - - 0 1"}},
    {"KRvK.rtbw", {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "8/8/8/3k4/8/8/8/R3K3 b - - 0 1"}},
    {"KRvK.rtbz", {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "8/8/8/3k4/8/8/8/R3K3 b - - 0 1"}},
    {"KRvKR.rtbw", {"3r4/8/8/3k4/8/8/8/R3K3 w - - 0 1", "3r4/8/8/3k4/8/8/8/R3K3 b - - 0 1"}},
    {"KRvKR.rtbz", {"3r4/8/8/3k4/8/8/8/R3K3 w - - 0 1", "3r4/8/8/3k4/8/8/8/R3K3 b - - 0 1"}},
};
const int CASES = sizeof cases / sizeof cases[0];

const char *const table_files[] = {"KPvK", "KQvK", "KRvK", "KRvKR", "KBvK", "KNvK"};

std::vector<uint8_t> ReadFile(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  FuzzCheck(f != nullptr, "a table of the test data is missing", path);
  for (int c; (c = getc(f)) != EOF;) bytes.push_back((uint8_t)c);
  fclose(f);
  return bytes;
}

// The folder of whole tables, made once; every file is kept in memory to
// be put back after its damage.
std::vector<std::vector<uint8_t>> originals;

void MakeFolder() {
  if (!originals.empty()) return;
  FuzzStartUp();
  FuzzCheck(system("mkdir -p tables") == 0, "cannot make the table folder", "");
  for (const char *name : table_files)
    for (const char *suffix : {".rtbw", ".rtbz"}) {
      std::string file = std::string(name) + suffix;
      std::vector<uint8_t> bytes = ReadFile(std::string(VORN_TEST_DATA "/syzygy/") + file);
      WriteScratchFile(("tables/" + file).c_str(), bytes.data(), bytes.size());
    }
  for (const TABLE_CASE &c : cases) originals.push_back(ReadFile(std::string("tables/") + c.file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MakeFolder();
  ResetEngine();
  if (size < 2) return 0;
  int which = data[0] % CASES;
  const TABLE_CASE &c = cases[which];
  std::vector<uint8_t> file = originals[which];
  if (data[1] & 1) {
    size_t at = size >= 5 ? (data[2] | data[3] << 8 | data[4] << 16) % file.size() : 4;
    if (at < 4) at = 4;  // the magic number stays: a file without it is no table at all
    for (size_t i = 5; i < size && at < file.size(); i++) file[at++] = data[i];
  } else {
    for (size_t i = 2; i + 4 <= size; i += 4) {
      size_t at = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % file.size();
      if (at >= 4) file[at] = data[i + 3];
    }
  }
  std::string path = std::string("tables/") + c.file;
  WriteScratchFile(path.c_str(), file.data(), file.size());
  SetTableCheckWhole(data[1] & 2 ? 0 : (uint64_t)1 << 20);
  SetTablebasePath("tables");

  POSITION *p = GamePosition();
  for (const char *fen : c.positions) {
    std::string line = std::string("position fen ") + fen;
    UciCommand(line.data());
    ProbeRoot(p);
    int score, bound;
    ProbeWDL(ThreadData[0], p, 1, &score, &bound);
    std::string go = "go depth 4";
    UciCommand(go.data());
    RunRequestedSearches();
    if (PBlock.pv[1]) FuzzCheck(IsLegalMoveOf(p, PBlock.pv[1]), "the move chosen is not legal", fen);
    CheckGame(fen);
  }
  WriteScratchFile(path.c_str(), originals[which].data(), originals[which].size());
  SetTablebasePath("<empty>");
  return 0;
}
