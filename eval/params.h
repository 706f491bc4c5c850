// The parameters: every tunable number of PERSONALITY, declared once in the
// table of eval/params.cpp with its name, field, default, range and unit.
// The table makes the built-in set and serves parameter files, the
// options of the same names, the console's "set" and both tuners.
#pragma once
#include <cstddef>
#include "eval/eval.h"

struct PARAM {
  const char *name;
  size_t offset;  // of the field in PERSONALITY
  int bytes;      // the width of one value: 1 (int8_t) or 2 (int16_t)
  int count;      // 1, or 8 for a table indexed by remaining depth
  int initial;    // the default; of a table, its entry 0
  int step;       // a table's default grows by this much from entry to entry
  int low, high;  // every value is held within these
  int scale;      // the value in its units is value / scale (100: hundredths)
  int named;      // 0 for the one weight the console's "tune" cannot name
};

// The 45 evaluation weights come first, in the tuners' order (the order of
// a tuner log's "param_N" lines), then the search settings.
enum { TUNE_WEIGHTS = 45 };
extern const PARAM Params[];
extern const int PARAM_COUNT;

// Value index of parameter f in p, and setting it (held within f's range).
int ParamGet(const PERSONALITY *p, const PARAM &f, int index);
void ParamSet(PERSONALITY *p, const PARAM &f, int index, int value);
// The parameter of that name (without an entry index), or null.
const PARAM *FindParam(const char *name);
// The field of weight i (below TUNE_WEIGHTS) in p, and a value for it held
// within its range.
int16_t *Weight(PERSONALITY *p, int i);
int16_t WeightInRange(int i, double value);
