// The front end's own settings: the program's name and log file, the side
// it plays, and what the command-line switches chose.
#pragma once
#include <cstdint>

extern const char logfile[];
extern const char version[];
// "-tunables": the "uci" reply lists every parameter as a spin option.
extern int uci_tunables;
extern int computer;  // the colour the program plays, or NEITHER_SIDE
extern int wTimerRes;
// The depth limit of the "-d" switch (MAX_DEPTH without it): a UCI go without a
// depth word searches to it.
extern int8_t depth_setting;
// The defaults of the options that start-up puts in force and the "uci"
// reply names.
enum { DEFAULT_HASH_MB = 64, DEFAULT_THREADS = 1, DEFAULT_PONDER = 1, DEFAULT_MULTIPV = 1, DEFAULT_OVERHEAD_MS = 25 };

// Batch tools chosen by the switches.
extern int batch_anepd, batch_scan_mode, batch_match, batch_tune, batch_bench;
// "-train_nnue": the index of the first word after the switch (the
// trainer's words, to the end of the command line); 0 without it.
extern int batch_train_nnue;
// The file of "-scan_pgn1/2/3" and "-match" (one name for all four).
extern char scan_file[140];
// The parameter files of "-params" (the set in force, and match player B)
// and "-params_a" (match player A); empty when not given.
extern char params_file[140], params_a_file[140];
