// "-train_nnue OUT DATA... [name value]...": the trainer's words.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"
#include "tools/nnue_train.h"

// Turns the words after -train_nnue into an NNUE_TRAIN_ARGS and runs the training on it. Defaults
// go in first; then an argument is either a name from the word table, which takes the next
// argument as its value, or a data file. Checks on the whole set wait until the last word is read.
// A refused command leaves one line in message, which TrainNnueCommand prints before it returns 1.
void NnueTrainDefaults(NNUE_TRAIN_ARGS *a) {
  memset(a, 0, sizeof *a);
  a->hidden = 128;
  a->passes = 10;
  a->batch = 16384;
  a->threads = ProcessorCount() < NNUE_MAX_THREADS ? ProcessorCount() : NNUE_MAX_THREADS;
  a->drop = -1;  // the last quarter of the passes, once passes is known
  a->lambda = 0.25;
  a->lr = 0.001;
  a->holdout = 0.01;
  a->seed = 1;
  a->checkpoint = "";
  a->init = "";
  a->pass_nets = 1;
}

// The kind fixes the type SetWord stores at the field's offset: int, double, const char * or
// uint64_t. A row whose kind disagrees with its field would write the wrong type there.
enum { WORD_INT, WORD_REAL, WORD_TEXT, WORD_SEED };
struct TRAIN_WORD {
  const char *name;
  int kind;
  double lo, hi;
  size_t offset;
};
#define FIELD(f) offsetof(NNUE_TRAIN_ARGS, f)
static const TRAIN_WORD train_words[] = {
    {"hidden", WORD_INT, NNUE_MIN_HIDDEN, NNUE_MAX_WIDTH, FIELD(hidden)},
    {"passes", WORD_INT, 1, NNUE_MAX_PASSES, FIELD(passes)},
    {"batch", WORD_INT, 1, 1 << 20, FIELD(batch)},
    {"threads", WORD_INT, 1, NNUE_MAX_THREADS, FIELD(threads)},
    {"drop", WORD_INT, 0, NNUE_MAX_PASSES, FIELD(drop)},
    {"stop", WORD_INT, 0, NNUE_MAX_PASSES, FIELD(stop_after)},
    {"passnets", WORD_INT, 0, 1, FIELD(pass_nets)},
    {"lambda", WORD_REAL, 0, 1, FIELD(lambda)},
    {"lr", WORD_REAL, 1e-7, 1, FIELD(lr)},
    {"holdout", WORD_REAL, 0, 0.5, FIELD(holdout)},
    {"seed", WORD_SEED, 0, 0, FIELD(seed)},
    {"checkpoint", WORD_TEXT, 0, 0, FIELD(checkpoint)},
    {"init", WORD_TEXT, 0, 0, FIELD(init)},
};
#undef FIELD

static const TRAIN_WORD *FindWord(const char *name) {
  for (const TRAIN_WORD &w : train_words)
    if (!strcmp(w.name, name)) return &w;
  return nullptr;
}

// A value for word w; 0 after a one-line report.
static int SetWord(const TRAIN_WORD *w, const char *value, NNUE_TRAIN_ARGS *a, char *message, size_t size) {
  char *field = (char *)a + w->offset, *end = nullptr;
  // Only the pointer is stored, so the text must outlive the arguments.
  if (w->kind == WORD_TEXT) {
    *(const char **)field = value;
    return 1;
  }
  if (w->kind == WORD_SEED) {
    unsigned long long seed = strtoull(value, &end, 10);
    // strtoull takes a minus sign and wraps round, so -1 would become the largest seed.
    if (end == value || *end || value[0] == '-') return snprintf(message, size, "seed %s: not a number", value), 0;
    *(uint64_t *)field = seed;
    return 1;
  }
  double v = w->kind == WORD_INT ? (double)strtol(value, &end, 10) : strtod(value, &end);
  if (end == value || *end) return snprintf(message, size, "%s %s: not a number", w->name, value), 0;
  // Checked before the cast to int, so a huge number is refused and not cut down to one that fits.
  if (v < w->lo || v > w->hi)
    return snprintf(message, size, "%s %s: out of the range %g to %g", w->name, value, w->lo, w->hi), 0;
  if (w->kind == WORD_INT) *(int *)field = (int)v;
  else *(double *)field = v;
  return 1;
}

// Names for the files among the words: the words themselves stay in argv.
static const char *data_files[4096];

int NnueTrainArgs(int argc, char **argv, NNUE_TRAIN_ARGS *a, char *message, size_t size) {
  NnueTrainDefaults(a);
  if (argc < 2) return snprintf(message, size, "-train_nnue OUT DATA [DATA ...] [name value ...]"), 0;
  a->out = argv[0];
  a->data = data_files;
  for (int i = 1; i < argc; i++) {
    const TRAIN_WORD *w = FindWord(argv[i]);
    if (!w) {
      if (a->data_count == (int)(sizeof data_files / sizeof *data_files))
        return snprintf(message, size, "too many files"), 0;
      data_files[a->data_count++] = argv[i];
      continue;
    }
    if (i + 1 >= argc) return snprintf(message, size, "%s needs a value", w->name), 0;
    // The value is consumed here and never looked up as a name: "init seed" means a file called
    // seed.
    if (!SetWord(w, argv[++i], a, message, size)) return 0;
  }
  if (a->data_count == 0) return snprintf(message, size, "no position files given"), 0;
  if (a->hidden % 16) return snprintf(message, size, "hidden %d: not a multiple of 16", a->hidden), 0;
  // With 10 passes drop becomes 10 - 2 = 8, so passes 9 and 10 run at a tenth of the rate. Below 4
  // passes the division gives 0 and the rate never drops. A typed 0 is kept and turns the drop
  // off.
  if (a->drop < 0) a->drop = a->passes - a->passes / 4;
  return 1;
}

int TrainNnueCommand(int argc, char **argv) {
  NNUE_TRAIN_ARGS args;
  char message[1200];
  if (!NnueTrainArgs(argc, argv, &args, message, sizeof message)) {
    printf("%s\n", message);
    return 1;
  }
  NNUE_TRAIN_REPORT *report = (NNUE_TRAIN_REPORT *)calloc(1, sizeof *report);
  if (!report) return 1;
  int ok = NnueTrain(&args, report);
  free(report);
  return ok ? 0 : 1;
}
