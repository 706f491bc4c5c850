// Shared set-up of the fuzz targets (see fuzz_common.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "eval/eval.h"
#include "frontend/console.h"
#include "frontend/session.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/ttable.h"
#include "tests/fuzz/fuzz_common.h"

// A search of the fuzzers ends after this many nodes at the latest: a few
// plies, so that a target runs thousands of inputs a second.
enum { FUZZ_NODES = 300 };

static PROGRAM_BLOCK defaults;

void FuzzCheck(bool ok, const char *what, const std::string &detail) {
  if (ok) return;
  fprintf(stderr, "\n*** %s\n*** %s\n", what, detail.c_str());
  abort();
}

void FuzzStartUp() {
  static bool started = false;
  if (started) return;
  started = true;
  const char *tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
  FuzzCheck(mkdtemp(dir.data()) && chdir(dir.c_str()) == 0, "cannot make the scratch directory", dir);
  if (!getenv("VORN_FUZZ_VERBOSE")) FuzzCheck(freopen("/dev/null", "w", stdout) != nullptr, "no /dev/null", "");
  FuzzCheck(freopen("/dev/null", "r", stdin) != nullptr, "no /dev/null", "");
  char name[] = "fuzz", nolog[] = "-nolog", hash[] = "-hash", mb[] = "1";
  char *args[] = {name, nolog, hash, mb, nullptr};
  FuzzCheck(StartUp(4, args), "start-up failed", "");
  PBlock.noise = 9999;
  // The searches run in the fuzzing thread, on the pool's block: no
  // thread has to wake up first, and a finding's stack shows its input.
  KillThreadPool(PBlock.num_threads);
  defaults = PBlock;
}

void WriteScratchFile(const char *name, const uint8_t *data, size_t size) {
  FILE *f = fopen(name, "wb");
  FuzzCheck(f != nullptr, "cannot write a scratch file", name);
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

std::string FirstLine(const uint8_t *data, size_t size) {
  size_t n = 0;
  while (n < size && data[n] != '\n' && data[n] != 0) n++;
  return std::string((const char *)data, n);
}

void ResetEngine() {
  StopSearchAndWait();
  selfplay = 0;
  computer = 2;
  clear_before_search = 0;
  uci_extra = 0;
  depth_setting = 66;
  bool resize = PBlock.hash_mb != defaults.hash_mb;
  PBlock = defaults;
  if (resize) FuzzCheck(InitTTable() == 0, "table", "");
  if (memcmp(&Personality, &DefaultPersonality, sizeof Personality)) {
    Personality = DefaultPersonality;
    InitEval();
  }
  // Files the commands append to would grow without end over a long run.
  remove("tmp.pgn");
  remove("tmp.epd");
  SetPosition(GamePosition(), fen_opn);
}

void RunRequestedSearches() {
  for (int round = 0; round < 4; round++) {
    if (PBlock.search_request && !AtomicLoad(PBlock.search_mode)) {
      if (!PBlock.node_limit || PBlock.node_limit > FUZZ_NODES) PBlock.node_limit = FUZZ_NODES;
      StartSearch();
      PBlock.search_request = 0;
    }
    if (!AtomicLoad(PBlock.search_mode)) break;
    for (int t = 1; t <= PBlock.num_threads; t++)
      if (AtomicLoad(ThreadData[t]->busy)) {
        ThreadSearch(ThreadData[t]);
        AtomicStore(ThreadData[t]->busy, 0);
      }
    // What an interface would send next: "ponderhit" to a ponder search,
    // "stop" to an infinite one.
    if (AtomicLoad(PBlock.search_mode) == SEARCH_PONDER) AtomicStore(PBlock.search_mode, SEARCH_THINK);
    PBlock.hold_report = 0;
    CompleteSearch();
  }
  selfplay = 0;
  PBlock.search_request = 0;
}

std::string PositionText(const POSITION *p) {
  char fen[100];
  MakeEPD(p, fen);
  return fen;
}

void CheckGame(const std::string &input) {
  const POSITION *game = GamePosition();
  const char *what = "";
  FuzzCheck(CheckPosition(game, &what), what, input);
  // Taking the game back move by move on a copy: every position of the
  // history must carry the keys its board gives (repetitions are found by
  // them).
  static UNDO_ENTRY undo[UNDO_SIZE];
  memcpy(undo, game->undo, sizeof undo);
  POSITION q = *game;
  q.undo = undo;
  while (q.undo_count > 0) {
    UnmakeMove(&q);
    FuzzCheck(CheckPosition(&q, &what), "a position of the game history is broken", input + ": " + what);
  }
}

// Lines longer than this are cut: the readers' limits lie far below it,
// and a short line keeps a run fast.
enum { MAX_FUZZ_LINE = 4096 };

std::vector<std::string> InputLines(const uint8_t *data, size_t size, size_t most) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < size && lines.size() < most) {
    size_t n = 0;
    while (at + n < size && data[at + n] != '\n' && data[at + n] != 0) n++;
    lines.emplace_back((const char *)data + at, n < MAX_FUZZ_LINE ? n : MAX_FUZZ_LINE);
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    at += n + 1;
  }
  return lines;
}

// The number word at `at` (after blanks) is held at most `cap`.
static void CapNumberAt(std::string &line, size_t at, int cap) {
  while (at < line.size() && line[at] == ' ') at++;
  size_t end = at;
  while (end < line.size() && line[end] != ' ') end++;
  if (ReadInt(line.c_str() + at) > cap) line.replace(at, end - at, std::to_string(cap));
}

void TameLine(std::string &line) {
  std::string first = GetWord(line.c_str());
  size_t after = line.find(first) + first.size();
  if (first == "setoption") {
    size_t name = line.find("name", after);
    size_t value = name == std::string::npos ? name : line.find("value", name + 4);
    if (value != std::string::npos) {
      std::string option = line.substr(name, value - name);
      if (option.find("Hash") != std::string::npos) CapNumberAt(line, value + 5, 16);
    }
  } else if (first == "perft") {
    CapNumberAt(line, after, 3);
  } else if (first == "tune") {
    size_t name_at = line.find_first_not_of(' ', after);
    if (name_at != std::string::npos)
      CapNumberAt(line, line.find(' ', name_at) == std::string::npos ? line.size() : line.find(' ', name_at), 50);
  }
}

bool LineAllowed(const std::string &line) {
  std::string first = GetWord(line.c_str());
  // The trace file grows with every move searched and is never closed.
  if (first == "trace") return false;
  // The searches run in the fuzzing thread: there is no pool to resize.
  if (first == "setoption" && line.find("Threads") != std::string::npos) return false;
  // Only files of the scratch directory are read.
  if (first == "load") {
    std::string rest = line.substr(line.find("load") + 4);
    if (rest.find('/') != std::string::npos) return false;
  }
  return true;
}

void RunCommandLines(const uint8_t *data, size_t size, int protocol) {
  FuzzStartUp();
  ResetEngine();
  PBlock.protocol = (int16_t)protocol;
  std::string input((const char *)data, size);
  for (std::string line : InputLines(data, size, 8)) {
    if (!LineAllowed(line) || line.empty()) continue;
    TameLine(line);
    // "uci" switches the console to UCI, as the input loop does.
    if (PBlock.protocol == PROTOCOL_UCI) UciCommand(line.data());
    else ConsoleCommand(line.data());
    RunRequestedSearches();
    CheckGame(input);
  }
}

void UsePositionFile(const char *name, const uint8_t *data, size_t size, int depth) {
  FuzzStartUp();
  ResetEngine();
  WriteScratchFile(name, data, size);
  snprintf(PBlock.epd_file, sizeof PBlock.epd_file, "%s", name);
  PBlock.max_depth = (int8_t)depth;
  PBlock.level_moves = 1;
  PBlock.level_time = 10000;
}
