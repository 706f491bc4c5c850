// The process-wide settings beside the control record: the program's name
// and log file, the side the program plays, the clock start of a search,
// and what the command-line switches chose.
#pragma once
#include <cstdint>

extern const char logfile[];
extern const char version[];
extern int uci_extra;
// "-tunables": the "uci" reply lists every parameter as a spin option.
extern int uci_tunables;
extern int selfplay;
extern int computer;  // the colour the program plays, or NEITHER_SIDE
extern double start;  // when the running search started (MonotonicSeconds)
extern int wTimerRes;
// The depth limit of the "-d" switch (MAX_DEPTH without it): a UCI go without a
// depth word searches to it.
extern int8_t depth_setting;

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
