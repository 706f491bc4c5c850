// The defaults of the control record, the command-line switches and the
// start-up steps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "book/book.h"
#include "eval/nnue.h"
#include "frontend/display.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "frontend/words.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/threads.h"
#include "search/ttable.h"
#include "tools/gendata.h"
#include "tools/tools.h"

// Start-up defaults of PBlock.
static void SetDefaults() {
  PBlock.num_threads = DEFAULT_THREADS;
  PBlock.quit = 0;
  PBlock.stop_search = STOP_NONE;
  PBlock.max_depth = MAX_DEPTH;
  depth_setting = MAX_DEPTH;
  PBlock.node_limit = 0;
  PBlock.level_moves = LEVEL_PER_MOVE;
  PBlock.level_time = 5.0;
  PBlock.increment = 0.0;
  PBlock.clock[0] = PBlock.clock[1] = 5.0;
  PBlock.elapsed = 0.0;
  PBlock.comm_overhead = (int)DEFAULT_OVERHEAD_MS / 1000.0;
  PBlock.search_mode = SEARCH_NONE;
  PBlock.search_request = SEARCH_NONE;
  PBlock.infinite_request = 0;
  PBlock.hold_report = 0;
  PBlock.own_book = 0;
  PBlock.chess960 = 0;
  PBlock.book_random = 20;
  PBlock.hash_use = 1;
  PBlock.ponder = DEFAULT_PONDER;
  PBlock.hash_mb = DEFAULT_HASH_MB;
  PBlock.noise = 0.0;
  PBlock.logging = 1;
  PBlock.trace = 0;
  PBlock.debug = 0;
  PBlock.multipv = DEFAULT_MULTIPV;
  PBlock.limit_strength = 0;
  PBlock.uci_elo = ELO_DEFAULT;
  PBlock.epd_file[0] = 0;
  PBlock.match_file[0] = 0;
  strcpy(PBlock.book_file, "vorn.opn");
  PBlock.protocol = PROTOCOL_UCI;
}

// The net file of "-evalfile" (or of "bench ... nnue FILE"); empty for
// the embedded net.
static char eval_file[140];

static void CopyName(char *to, const char *from) {
  strncpy(to, from, 139);
  to[139] = 0;
}

int BenchCommand(int argc, char **argv) { return argc >= 2 && !strcmp(argv[1], "bench"); }

// Many runs of "-gen_data" share a folder, one per core: none of them
// replaces the others' log.
int LoglessCommand(int argc, char **argv) {
  if (BenchCommand(argc, argv)) return 1;
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "-gen_data") || !strcmp(argv[i], "-dump_data")) return 1;
  return 0;
}

// "bench [DEPTH]" searches under settings of its own, whatever else the
// command line says, so that its node count is the same for every run of
// every build: one thread, a 16 MB table, no book (a "vorn.opn" in the
// folder is not read), no log, no search lines, and a time limit no run
// reaches. It runs in the console language: the UCI one shows the move
// in progress of any search longer than 3.5 s.
static void BenchSettings(const char *depth) {
  batch_bench = 1;
  PBlock.protocol = PROTOCOL_CONSOLE;
  PBlock.num_threads = 1;
  PBlock.hash_mb = 16;
  PBlock.book_file[0] = 0;
  PBlock.own_book = 0;
  PBlock.logging = 0;
  PBlock.noise = NOISE_SILENT;
  PBlock.max_depth = (int8_t)(depth ? std::clamp<int>(ReadInt(depth), 1, MAX_DEPTH) : BENCH_DEPTH);
  depth_setting = PBlock.max_depth;
  PBlock.node_limit = 0;
  PBlock.multipv = 1;
  PBlock.level_moves = LEVEL_PER_MOVE;
  PBlock.level_time = 1e9;
}

void ReadSwitches(int argc, char **argv) {
  eval_file[0] = 0;
  if (BenchCommand(argc, argv)) {
    // "bench [DEPTH] [nnue [FILE]]": the word nnue searches with the net
    // (the embedded one, or FILE).
    int at = 2;
    const char *depth = nullptr;
    if (at < argc && strcmp(argv[at], "nnue")) depth = argv[at++];
    BenchSettings(depth);
    if (at < argc && !strcmp(argv[at], "nnue")) {
      nnue_enabled = 1;
      if (at + 1 < argc) CopyName(eval_file, argv[at + 1]);
    }
    return;
  }
  bool hash_given = false;
  gen_settings.mode = 0;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!strcmp(arg, "-uci")) PBlock.protocol = PROTOCOL_UCI;
    else if (!strcmp(arg, "-c")) PBlock.protocol = PROTOCOL_CONSOLE;
    else if (!strcmp(arg, "-nolog")) PBlock.logging = 0;
    else if (!strcmp(arg, "-quiet")) {
      PBlock.noise = NOISE_SILENT;
      PBlock.logging = 0;
    } else if (!strcmp(arg, "-uci_extra")) uci_extra = 1;
    else if (!strcmp(arg, "-tunables")) uci_tunables = 1;
    else if (!strcmp(arg, "-train_nnue")) {
      // Every word after it is the trainer's.
      batch_train_nnue = i + 1;
      break;
    } else if (!strcmp(arg, "-nnue")) nnue_enabled = 1;
    else if (!value) continue;  // a value-taking switch as the last argument is ignored
    else if (!strcmp(arg, "-noise")) {
      PBlock.noise = atof(value);
      i++;
    } else if (!strcmp(arg, "-d")) {
      PBlock.max_depth = (int8_t)std::clamp<int>(ReadInt(value), 0, MAX_DEPTH);
      depth_setting = PBlock.max_depth;
      PBlock.level_moves = LEVEL_PER_MOVE;
      PBlock.level_time = 10000;
      i++;
    } else if (!strcmp(arg, "-t")) {
      PBlock.level_moves = LEVEL_PER_MOVE;
      PBlock.level_time = atof(value) > 0 ? atof(value) : 0;
      i++;
    } else if (!strcmp(arg, "-gen_data") || !strcmp(arg, "-dump_data")) {
      ReadGenSettings(argc, argv, &i);
    } else if (!strcmp(arg, "-hash")) {
      hash_given = true;
      PBlock.hash_mb = (int16_t)std::clamp<int>(ReadInt(value), 0, 8192);
      i++;
    } else if (!strcmp(arg, "-threads")) {
      PBlock.num_threads = (int8_t)std::clamp<int>(ReadInt(value), 1, MAX_THREADS);
      i++;
    } else if (!strcmp(arg, "-anepd")) {
      CopyName(PBlock.epd_file, value);
      batch_anepd = 1;
      i++;
    } else if (!strcmp(arg, "-tune")) {
      CopyName(PBlock.epd_file, value);
      batch_tune = 1;
      i++;
    } else if (!strcmp(arg, "-tune_mse")) {
      CopyName(PBlock.epd_file, value);
      batch_tune = 2;
      i++;
    } else if (!strcmp(arg, "-match")) {
      CopyName(scan_file, value);
      batch_match = 1;
      i++;
    } else if (!strcmp(arg, "-params")) {
      CopyName(params_file, value);
      i++;
    } else if (!strcmp(arg, "-evalfile")) {
      CopyName(eval_file, value);
      i++;
    } else if (!strcmp(arg, "-params_a")) {
      CopyName(params_a_file, value);
      i++;
    } else if (!strncmp(arg, "-scan_pgn", 9) && arg[9] >= '1' && arg[9] <= '3' && !arg[10]) {
      CopyName(scan_file, value);
      batch_scan_mode = arg[9] - '0';
      i++;
    }
  }
  // A game of a few thousand nodes a move needs no large table, and a
  // small one is quick to empty before every game.
  if (gen_settings.mode == GEN_MODE_PLAY && !hash_given) PBlock.hash_mb = GEN_HASH_MB;
}

// The start-up steps shared by the program and the tests, in their order:
// the main thread's block, the geometry tables, the defaults, the
// switches, the hash table and keys, the book, the locks, the search
// threads, and the initial position.
int StartUp(int argc, char **argv) {
  for (auto &t : ThreadData) t = nullptr;
  // The tools read "quit" and draw boards through the front end.
  ToolPollQuit = PollQuitOnly;
  ToolShowBoard = ShowBoard;
  ThreadData[0] = AllocThreadBlock(0);
  if (!ThreadData[0]) return 0;
  InitializeBitboards();
  KPKgen();
  SetDefaults();
  InitPersonality();
  DefaultPersonality = Personality;
  ReadSwitches(argc, argv);
  // Nothing runs yet: a size or count the machine cannot give ends the
  // program, with one line saying why.
  if (InitTTable() != 0) {
    PrintF("a hash table of %d MB cannot be allocated\n", PBlock.hash_mb);
    return 0;
  }
  InitBook();
  if (!SpinInit(&spinlock1) || !SpinInit(&spinlock2)) return 0;
  if (CreateThreadPool() != PBlock.num_threads) {
    PrintF("%d search threads cannot be started\n", PBlock.num_threads);
    return 0;
  }
  InitEval();
  // The embedded net, or the file of the command line: a file refused
  // ends the program, with one line saying why.
  char message[NNUE_MESSAGE];
  if (!NnueLoadEmbedded(message)) PrintF("%s\n", message);
  if (eval_file[0] && !NnueLoadFile(eval_file, message)) {
    PrintF("%s\n", message);
    return 0;
  }
  SetPosition(GamePosition(), fen_opn);
  return 1;
}
