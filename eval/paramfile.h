// Parameter files: a set of weights and search settings as plain text,
// one "name value" a line, so that a tuned set can be played, matched and
// handed to an interface without rebuilding the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include "eval/eval.h"
#include "eval/params.h"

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
int ParseParamsOver(const char *text, const char *file, const PERSONALITY *base, PERSONALITY *into, char *message);

// Every single value a file can name, a table entry as "NAME[i]": the
// name, value and range of value i of p (0 past the end).
int ParamAt(const PERSONALITY *p, int i, char *name, size_t size, int *value, int *low, int *high);
// The parameter of a single value's name, "NAME" or "NAME[i]" for an entry
// of a table, with the entry in *index; null for any other name.
const PARAM *SingleValue(const char *name, int *index);
// A whole signed decimal number: an optional sign and digits, nothing
// else, in *value (beyond the range of long: its nearest end). 0 when the
// word is not one.
int ReadWhole(const char *word, long *value);

// The lines of a parameter file holding p: the 45 weights, and with
// settings also the search settings (their tables as whole rows). Each
// line goes to emit without its line end.
void ParamLines(const PERSONALITY *p, int settings, void (*emit)(const char *line, void *context), void *context);
