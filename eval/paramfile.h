// Parameter files: a set of weights and search settings as plain text,
// one "name value" a line, so that a tuned set can be played, matched and
// handed to an interface without rebuilding the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include "eval/eval.h"

// The 45 evaluation weights in the tuner's order; names[i] is the weight's
// field name, and every weight but PST_R_en can be named in the console
// "tune" command.
enum { TUNE_WEIGHTS = 45 };
struct TUNE_WEIGHT {
  const char *name;
  int16_t PERSONALITY::*field;
  int named;  // 0 for the one weight the command cannot name
};
extern const TUNE_WEIGHT tune_weights[TUNE_WEIGHTS];

enum { PARAM_MESSAGE = 320 };

// Reads a parameter file over a copy of the built-in defaults: the names
// it gives take its values, every other field keeps its default. A
// "tune.log" is read as its last complete block of weights. All or
// nothing: 1 with *into set, or 0 with one line in message naming the
// file, the line and the word at fault, and *into untouched.
int ReadParamFile(const char *file, PERSONALITY *into, char *message);
// The same over the set base instead of the built-in defaults.
int ReadParamFileOver(const char *file, const PERSONALITY *base, PERSONALITY *into, char *message);
// The same for text already in memory; file names it in the message.
int ParseParams(const char *text, const char *file, PERSONALITY *into, char *message);
// The same over the set base instead of the built-in defaults: the names
// the text gives take its values, every other field keeps base's.
int ParseParamsOver(const char *text, const char *file, const PERSONALITY *base, PERSONALITY *into,
                    char *message);

// Every single value a file can name, a table entry as "NAME[i]": their
// number, and the name, value and range of value i of p (0 past the end).
int ParamCount();
int ParamAt(const PERSONALITY *p, int i, char *name, size_t size, int *value, int *low, int *high);

// The lines of a parameter file holding p: the 45 weights, and with
// settings also the search settings (their tables as whole rows). Each
// line goes to emit without its line end.
void ParamLines(const PERSONALITY *p, int settings, void (*emit)(const char *line, void *context), void *context);
