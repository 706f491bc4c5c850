// Parameter files: reading a set of weights and search settings from
// text, all or nothing, and writing one back.
#include "eval/paramfile.h"
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define W(field, named) {#field, &PERSONALITY::field, named}
const TUNE_WEIGHT tune_weights[TUNE_WEIGHTS] = {
    W(pawn_value_op, 1),   W(pawn_value_en, 1),   W(knight_value_op, 1),     W(knight_value_en, 1),
    W(bishop_value_op, 1), W(bishop_value_en, 1), W(rook_value_op, 1),       W(rook_value_en, 1),
    W(queen_value_op, 1),  W(queen_value_en, 1),  W(bishop_pair, 1),         W(knight_mobility, 1),
    W(bishop_mobility, 1), W(rook_mobility, 1),   W(queen_mobility, 1),      W(ppawn_r7, 1),
    W(pawn_doubled, 1),    W(pawn_backward, 1),   W(pawn_isolated, 1),       W(pawn_weak, 1),
    W(pawn_candidate, 1),  W(knight_outpost, 1),  W(bishop_trapped, 1),      W(rook_open_file, 1),
    W(rook_half_open_file, 1), W(rook_rank7, 1),  W(rook_trapped, 1),        W(queen_rank7, 1),
    W(king_safety, 1),     W(pawn_shield, 1),     W(pawn_storm, 1),          W(PST_P_op, 1),
    W(PST_P_en, 1),        W(PST_N_op, 1),        W(PST_N_en, 1),            W(PST_B_op, 1),
    W(PST_B_en, 1),        W(PST_R_op, 1),        W(PST_R_en, 0),            W(PST_Q_op, 1),
    W(PST_Q_en, 1),        W(PST_K_op, 1),        W(PST_K_en, 1),            W(hung, 1),
    W(pinned, 1)};
#undef W

// A field a file can name: its place in the record, its width in bytes
// (1 or 2, signed) and its number of entries (1, or 8 for the tables
// indexed by remaining depth).
struct PARAM_FIELD {
  const char *name;
  size_t offset;
  int bytes;
  int count;
};

#define F(field, bytes, count) {#field, offsetof(PERSONALITY, field), bytes, count}
static const PARAM_FIELD settings[] = {
    F(draw_value, 2, 1), F(RP_depth, 1, 1),  F(CNP_depth, 1, 1),  F(NMP_depth, 1, 1),  F(LMP_depth, 1, 1),
    F(LMR_depth, 1, 1),  F(RP_margin, 2, 8), F(CNP_margin, 2, 8), F(LMP_margin, 2, 8), F(LMP_count, 1, 8),
    F(LMR_pv_slope, 2, 1), F(LMR_pv_offset, 2, 1), F(LMR_slope, 2, 1), F(LMR_offset, 2, 1)};
#undef F

// Every nameable field: the 45 weights, then the search settings.
enum { PARAM_FIELDS = TUNE_WEIGHTS + sizeof settings / sizeof settings[0] };

static PARAM_FIELD Field(int i) {
  if (i >= TUNE_WEIGHTS) return settings[i - TUNE_WEIGHTS];
  // The offset of a weight, from its member pointer.
  static const PERSONALITY base{};
  size_t offset = (size_t)((const char *)&(base.*tune_weights[i].field) - (const char *)&base);
  return {tune_weights[i].name, offset, 2, 1};
}

static int Get(const PERSONALITY *p, const PARAM_FIELD &f, int index) {
  const char *at = (const char *)p + f.offset + (size_t)(index * f.bytes);
  if (f.bytes == 1) return *(const int8_t *)at;
  int16_t v;
  memcpy(&v, at, sizeof v);
  return v;
}

static void Set(PERSONALITY *p, const PARAM_FIELD &f, int index, int value) {
  char *at = (char *)p + f.offset + (size_t)(index * f.bytes);
  if (f.bytes == 1) {
    *(int8_t *)at = (int8_t)value;
  } else {
    int16_t v = (int16_t)value;
    memcpy(at, &v, sizeof v);
  }
}

// ---------------------------------------------------------------- reading

// One reading in progress: the record being filled and where a fault is
// described.
struct PARAM_READ {
  const char *file;
  int line;
  PERSONALITY *set;
  char *message;
};

static int Fault(PARAM_READ *r, const char *what, const char *word) {
  snprintf(r->message, PARAM_MESSAGE, "%s, line %d: %s \"%.64s\"", r->file, r->line, what, word);
  return 0;
}

// A whole signed decimal number: an optional sign and digits, nothing
// else. 0 when the word is not one.
static int ReadWhole(const char *word, long *value) {
  const char *s = word;
  if (*s == '+' || *s == '-') s++;
  if (*s < '0' || *s > '9') return 0;
  char *end;
  errno = 0;
  long v = strtol(word, &end, 10);
  if (*end) return 0;
  // Beyond the range of long reads as out of range for every field.
  *value = errno == ERANGE ? (v < 0 ? LONG_MIN : LONG_MAX) : v;
  return 1;
}

static int StoreValue(PARAM_READ *r, const PARAM_FIELD &f, int index, const char *word) {
  long v;
  if (!ReadWhole(word, &v)) return Fault(r, "not an integer:", word);
  long low = f.bytes == 1 ? INT8_MIN : INT16_MIN, high = f.bytes == 1 ? INT8_MAX : INT16_MAX;
  if (v < low || v > high) {
    char what[96];
    snprintf(what, sizeof what, "out of the range %ld..%ld of %s:", low, high, f.name);
    return Fault(r, what, word);
  }
  Set(r->set, f, index, (int)v);
  return 1;
}

// The words of a line, cut at blanks and tabs; returns their number
// (at most max).
static int Words(char *line, char **words, int max) {
  int n = 0;
  for (char *s = strtok(line, " \t\r"); s && n < max; s = strtok(nullptr, " \t\r")) words[n++] = s;
  return n;
}

// "name value", "name[i] value" or "name v0 v1 ... v7" for a table.
static int ReadLine(PARAM_READ *r, char *line) {
  char *hash = strchr(line, '#');
  if (hash) *hash = 0;
  char *words[12];
  int n = Words(line, words, 12);
  if (n == 0) return 1;
  char name[64];
  snprintf(name, sizeof name, "%s", words[0]);
  int index = -1;
  char *bracket = strchr(name, '[');
  if (bracket) {
    char *close = strchr(bracket, ']');
    long i;
    *bracket = 0;
    if (!close || close[1]) return Fault(r, "unknown name", words[0]);
    *close = 0;
    if (!ReadWhole(bracket + 1, &i) || i < 0 || i > 7) return Fault(r, "unknown name", words[0]);
    index = (int)i;
  }
  for (int k = 0; k < PARAM_FIELDS; k++) {
    PARAM_FIELD f = Field(k);
    if (strcmp(name, f.name)) continue;
    if (index >= 0 && f.count == 1) return Fault(r, "unknown name", words[0]);
    if (n < 2) return Fault(r, "no value for", words[0]);
    if (index >= 0 || f.count == 1) {
      if (n > 2) return Fault(r, "more than one value for", words[0]);
      return StoreValue(r, f, index < 0 ? 0 : index, words[1]);
    }
    if (n != f.count + 1) return Fault(r, "a table of 8 values expected for", words[0]);
    for (int i = 0; i < f.count; i++)
      if (!StoreValue(r, f, i, words[i + 1])) return 0;
    return 1;
  }
  return Fault(r, "unknown name", words[0]);
}

// A tuner log: the last block of lines "** param_0, value= v" to
// "** param_44, value= v" that is complete and in order.
static int ReadTuneLog(PARAM_READ *r, const char *text) {
  int values[TUNE_WEIGHTS], found[TUNE_WEIGHTS];
  int next = 0, have = 0, line = 0;
  for (const char *s = text; *s;) {
    line++;
    const char *end = strchr(s, '\n');
    size_t length = end ? (size_t)(end - s) : strlen(s);
    char copy[128];
    snprintf(copy, sizeof copy, "%.*s", (int)(length < sizeof copy ? length : sizeof copy - 1), s);
    copy[strcspn(copy, "\r")] = 0;
    int i, v;
    char tail;
    if (sscanf(copy, "** param_%d, value= %d%c", &i, &v, &tail) == 2) {
      if (i != next) next = 0;
      if (i == next) {
        values[next++] = v;
        if (next == TUNE_WEIGHTS) {
          memcpy(found, values, sizeof found);
          have = 1;
          next = 0;
        }
      }
    } else if (copy[0]) {
      next = 0;  // a block is broken by any other line
    }
    s += length + (end ? 1 : 0);
  }
  r->line = line;
  if (!have) return Fault(r, "no complete block of 45 weights in the tuner log", "** param_");
  for (int i = 0; i < TUNE_WEIGHTS; i++) {
    if (found[i] < INT16_MIN || found[i] > INT16_MAX) {
      char word[16];
      snprintf(word, sizeof word, "%d", found[i]);
      return Fault(r, "a weight out of range", word);
    }
    r->set->*tune_weights[i].field = (int16_t)found[i];
  }
  return 1;
}

int ParseParams(const char *text, const char *file, PERSONALITY *into, char *message) {
  return ParseParamsOver(text, file, &DefaultPersonality, into, message);
}

int ParseParamsOver(const char *text, const char *file, const PERSONALITY *base, PERSONALITY *into,
                    char *message) {
  PERSONALITY set = *base;
  PARAM_READ r = {file, 0, &set, message};
  message[0] = 0;
  bool log = !strncmp(text, "** param_", 9) || strstr(text, "\n** param_");
  if (log) {
    if (!ReadTuneLog(&r, text)) return 0;
  } else {
    for (const char *s = text; *s;) {
      r.line++;
      const char *end = strchr(s, '\n');
      size_t length = end ? (size_t)(end - s) : strlen(s);
      char line[512];
      if (length >= sizeof line) return Fault(&r, "line too long:", "");
      memcpy(line, s, length);
      line[length] = 0;
      if (!ReadLine(&r, line)) return 0;
      s += length + (end ? 1 : 0);
    }
  }
  // The reduction tables follow their coefficients.
  FillReductions(&set);
  *into = set;
  return 1;
}

int ReadParamFile(const char *file, PERSONALITY *into, char *message) {
  return ReadParamFileOver(file, &DefaultPersonality, into, message);
}

int ReadParamFileOver(const char *file, const PERSONALITY *base, PERSONALITY *into, char *message) {
  FILE *f = fopen(file, "rb");
  if (!f) {
    snprintf(message, PARAM_MESSAGE, "%s: %s", file, strerror(errno));
    return 0;
  }
  // A parameter file is small; a tuner log of 30 passes is about 50 KB.
  enum { MOST = 4 << 20 };
  char *text = (char *)malloc(MOST + 1);
  if (!text) {
    fclose(f);
    snprintf(message, PARAM_MESSAGE, "%s: out of memory", file);
    return 0;
  }
  size_t n = fread(text, 1, MOST + 1, f);
  bool failed = ferror(f) != 0;
  fclose(f);
  int ok = 0;
  if (failed) snprintf(message, PARAM_MESSAGE, "%s: read error", file);
  else if (n > MOST) snprintf(message, PARAM_MESSAGE, "%s: larger than 4 MB, not a parameter file", file);
  else if (memchr(text, 0, n)) snprintf(message, PARAM_MESSAGE, "%s: not a text file", file);
  else {
    text[n] = 0;
    ok = ParseParamsOver(text, file, base, into, message);
  }
  free(text);
  return ok;
}

// ---------------------------------------------------------------- writing

void ParamLines(const PERSONALITY *p, int with_settings, void (*emit)(const char *line, void *context),
                void *context) {
  int fields = with_settings ? (int)PARAM_FIELDS : (int)TUNE_WEIGHTS;
  for (int k = 0; k < fields; k++) {
    PARAM_FIELD f = Field(k);
    char line[160];
    int n = snprintf(line, sizeof line, "%s", f.name);
    for (int i = 0; i < f.count; i++) n += snprintf(line + n, sizeof line - (size_t)n, " %d", Get(p, f, i));
    emit(line, context);
  }
}

// ---------------------------------------------------------------- single values

int ParamCount() {
  int n = 0;
  for (int k = 0; k < PARAM_FIELDS; k++) n += Field(k).count;
  return n;
}

int ParamAt(const PERSONALITY *p, int i, char *name, size_t size, int *value, int *low, int *high) {
  for (int k = 0; k < PARAM_FIELDS; k++) {
    PARAM_FIELD f = Field(k);
    if (i >= f.count) {
      i -= f.count;
      continue;
    }
    if (f.count == 1) snprintf(name, size, "%s", f.name);
    else snprintf(name, size, "%s[%d]", f.name, i);
    *value = Get(p, f, i);
    *low = f.bytes == 1 ? INT8_MIN : INT16_MIN;
    *high = f.bytes == 1 ? INT8_MAX : INT16_MAX;
    return 1;
  }
  return 0;
}
