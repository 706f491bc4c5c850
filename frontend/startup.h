// Start-up: the defaults of the control record, the command-line switches
// and the building of every table before anything runs.
#pragma once

// Whether the command line asks for "bench" (its first argument), which
// runs without a log file; BENCH_DEPTH is its depth when none is given.
int BenchCommand(int argc, char **argv);
enum { BENCH_DEPTH = 11 };
// Whether the program runs without a log file: "bench", "-gen_data" and
// "-dump_data".
int LoglessCommand(int argc, char **argv);

// Reads the switches into PBlock and the settings beside it.
void ReadSwitches(int argc, char **argv);
// Builds every table and the main thread's block, reads the switches and
// sets up the initial position; 0 when an allocation fails.
int StartUp(int argc, char **argv);
