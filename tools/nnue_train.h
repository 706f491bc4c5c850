// The network trainer ("-train_nnue"): a 768 -> N x 2 -> 1 evaluation
// network learned from positions labelled with a search score and the
// game's result, and written as a quantised net file.
#pragma once
#include <cstddef>
#include <cstdint>
#include "board/board.h"
#include "eval/nnue.h"
#include "tools/packed.h"

// ---------------------------------------------------------------- positions
// Positions are held as the 32-byte records of tools/packed.h.
// One line "FEN | score | result" (result 1.0 / 0.5 / 0.0 from white's
// side) as a record; 0 when the line is no such position (a side without
// exactly one king, more than 32 pieces or 10 of a kind, a score beyond
// +-32000).
int ParseTrainLine(const char *line, PACKED_POSITION *out);

// The input of perspective (WHITE or BLACK) for a piece code on a square.
inline int NnueCodeFeature(int perspective, int code, int sq) {
  return NnueFeature(perspective, PieceColour(code), PieceType(code), sq);
}

// ---------------------------------------------------------------- network
enum { NNUE_MIN_HIDDEN = 16 };
constexpr int NNUE_QA = 255, NNUE_QB = 64, NNUE_SCALE = 400;
static const float NNUE_CLIP = 1.98f;
// The float network: every parameter in one array, feature weights
// [768][N] first, then the feature biases [N], the output weights [2N]
// (side to move's half first) and the output bias.
struct NNUE_FLOAT_NET {
  int hidden;
  size_t count;
  float *params;
  float *w, *bf, *o, *b;
};
int NnueNetAlloc(NNUE_FLOAT_NET *net, int hidden);  // zeroed; 0 when memory runs out
void NnueNetFree(NNUE_FLOAT_NET *net);
// Small random weights drawn from seed: the hidden units start partly
// active, the output near 0.
void NnueNetRandom(NNUE_FLOAT_NET *net, uint64_t seed);
// The output for the side to move of the position before scaling (the
// evaluation in centipawns is this times NNUE_SCALE).
double NnueForward(const NNUE_FLOAT_NET *net, const UNPACKED_POSITION *p);
double NnueForwardPosition(const NNUE_FLOAT_NET *net, const POSITION *p);
// The net file: quantised, written under a temporary name and renamed
// over path. 0 after a one-line report in message.
int NnueWriteNet(const NNUE_FLOAT_NET *net, const char *path, char *message, size_t size);
// A net file read back as floats (the quantised values divided by their
// scales); net is allocated. The file's net is put in force (the engine's
// loader checks it). 0 after a one-line report in message.
int NnueReadNet(NNUE_FLOAT_NET *net, const char *path, char *message, size_t size);

// ---------------------------------------------------------------- random
// The trainer's generator: a 64-bit state stepped by a constant and mixed.
uint64_t NnueMix(uint64_t x);
uint64_t NnueRandom(uint64_t *state);

// ---------------------------------------------------------------- workers
// A fixed set of threads that run one job at a time: job(k, argument) on
// thread k = 0..threads-1, the calling thread being thread 0. 0 when a
// thread cannot be started.
int NnueWorkersStart(int threads);
void NnueWorkersRun(void (*job)(int k, int threads, void *argument), void *argument);
void NnueWorkersStop();
int NnueWorkersCount();
enum { NNUE_MAX_THREADS = 256 };

// ---------------------------------------------------------------- training
struct NNUE_TRAIN_ARGS {
  const char *out;          // the final net file
  const char *const *data;  // text or *.vpk files
  int data_count;
  int hidden, passes, batch, threads, drop;  // drop: lr x0.1 after this pass
  double lambda, lr, holdout;
  uint64_t seed;
  const char *checkpoint;  // empty: OUT.ckpt
  const char *init;        // a net file to start from, or empty
  int stop_after;          // 0, or the pass after which the run stops (resumable)
  int pass_nets;           // write OUT.passK.nnue after every pass
  int quiet;               // no lines printed
};
// Per-pass figures of a run.
enum { NNUE_MAX_PASSES = 1000 };
struct NNUE_TRAIN_REPORT {
  int passes_done, first_pass, training, held_out;
  double held_loss_start;                  // the held-out loss before the first pass run
  double train_loss[NNUE_MAX_PASSES + 1];  // indexed by pass 1..
  double held_loss[NNUE_MAX_PASSES + 1];
};
void NnueTrainDefaults(NNUE_TRAIN_ARGS *args);
// Reads the words after "-train_nnue": OUT DATA... then name value pairs.
// 0 after a one-line report in message.
int NnueTrainArgs(int argc, char **argv, NNUE_TRAIN_ARGS *args, char *message, size_t size);
// The whole run; 0 after a one-line report (printed) when it cannot run.
int NnueTrain(const NNUE_TRAIN_ARGS *args, NNUE_TRAIN_REPORT *report);
// The switch: argv holds the words after "-train_nnue". 0 when it ran.
int TrainNnueCommand(int argc, char **argv);

// The trainer's lines go to standard output, unless nnue_quiet is set.
extern int nnue_quiet;
void NnueSay(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Positions read from the files into one array (malloc'ed, *count set);
// null after a one-line report in message. Text is parsed on the workers.
PACKED_POSITION *NnueLoadPositions(const char *const *files, int file_count, size_t *count, char *message, size_t size);
