// Parameter files: reading a set of weights and search settings from
// text, all or nothing, and writing one back.
#include "eval/paramfile.h"
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- reading

// One reading in progress: the record being filled and where a fault is
// described.
struct PARAM_READ {
  const char *file;
  int line;
  PERSONALITY *set;
  char *message;
};

// Returns 0 so that a reader can report and fail in one return statement.
static int Fault(PARAM_READ *r, const char *what, const char *word) {
  snprintf(r->message, PARAM_MESSAGE, "%s, line %d: %s \"%.64s\"", r->file, r->line, what, word);
  return 0;
}

// Reads a whole decimal number with an optional sign; on failure value is left alone. The first
// digit is checked by hand because strtol alone would skip leading blanks and take an empty word
// as 0. "-12" gives -12, while "12x" and "0x10" fail because strtol stops before the end.
int ReadWhole(const char *word, long *value) {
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

static int StoreValue(PARAM_READ *r, const PARAM &f, int index, const char *word) {
  long v;
  if (!ReadWhole(word, &v)) return Fault(r, "not an integer:", word);
  // The range is tested on the long, before the cast to int could cut it.
  if (v < f.low || v > f.high) {
    char what[96];
    snprintf(what, sizeof what, "out of the range %d..%d of %s:", f.low, f.high, f.name);
    return Fault(r, what, word);
  }
  ParamSet(r->set, f, index, (int)v);
  return 1;
}

// The words of a line, cut at blanks and tabs; returns their number
// (at most max).
static int Words(char *line, char **words, int max) {
  int n = 0;
  // The words point into line, which strtok cuts in place. Counting \r as a separator lets files
  // with Windows line ends read the same.
  for (char *s = strtok(line, " \t\r"); s && n < max; s = strtok(nullptr, " \t\r")) words[n++] = s;
  return n;
}

// "name value", "name[i] value" or "name v0 v1 ... v7" for a table.
static int ReadLine(PARAM_READ *r, char *line) {
  char *hash = strchr(line, '#');
  if (hash) *hash = 0;
  // A full table line has 9 words, so room for 12 lets surplus values show up in the count instead
  // of being dropped unseen.
  char *words[12];
  int n = Words(line, words, 12);
  if (n == 0) return 1;
  // The brackets are cut out of a copy, so that faults can still quote the word as written.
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
  const PARAM *found = FindParam(name);
  if (found) {
    const PARAM &f = *found;
    if (index >= 0 && f.count == 1) return Fault(r, "unknown name", words[0]);
    if (n < 2) return Fault(r, "no value for", words[0]);
    if (index >= 0 || f.count == 1) {
      if (n > 2) return Fault(r, "more than one value for", words[0]);
      return StoreValue(r, f, index < 0 ? 0 : index, words[1]);
    }
    // A table without an index must be given whole. Values stored before a bad one do no harm,
    // since r->set is a working copy that is dropped on failure.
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
  // values collects the block being read and found keeps the last complete one, so a log that
  // breaks off in mid-block still yields the block before it.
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
    // The extra %c makes the count 3 when anything follows the value, so exactly 2 means a clean
    // line.
    if (sscanf(copy, "** param_%d, value= %d%c", &i, &v, &tail) == 2) {
      // A number out of turn drops the block, but param_0 starts a new one at once: with next at
      // 5, param_0 is stored and next becomes 1, while param_7 is ignored and next stays 0.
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
  // A fault found after the scan belongs to no single line, so it reports the last line of the
  // log.
  r->line = line;
  if (!have) return Fault(r, "no complete block of 45 weights in the tuner log", "** param_");
  for (int i = 0; i < TUNE_WEIGHTS; i++) {
    // Weight i of the log is checked against Params[i], so the table must begin with the tuner's
    // weights in the same order.
    if (found[i] < Params[i].low || found[i] > Params[i].high) {
      char word[16];
      snprintf(word, sizeof word, "%d", found[i]);
      return Fault(r, "a weight out of range", word);
    }
    *Weight(r->set, i) = (int16_t)found[i];
  }
  return 1;
}

int ParseParams(const char *text, const char *file, PERSONALITY *into, char *message) {
  return ParseParamsOver(text, file, &DefaultPersonality, into, message);
}

int ParseParamsOver(const char *text, const char *file, const PERSONALITY *base, PERSONALITY *into, char *message) {
  // All changes go to this copy and reach into only at the end, so a fault leaves into untouched,
  // and base and into may be the same record. Fields the text does not name keep their values from
  // base.
  PERSONALITY set = *base;
  PARAM_READ r = {file, 0, &set, message};
  message[0] = 0;
  // One such line at the start of any line makes the whole text a log; "name value" lines in it
  // are then not read.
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
  // One byte beyond the limit is requested so that a file of more than 4194304 bytes shows itself
  // by n > MOST. A zero byte is refused because the parser works on a C string and would silently
  // ignore what follows.
  size_t n = fread(text, 1, MOST + 1, f);
  bool failed = ferror(f) != 0;
  fclose(f);
  int ok = 0;
  if (failed) snprintf(message, PARAM_MESSAGE, "%s: read error", file);
  else if (n > MOST) snprintf(message, PARAM_MESSAGE, "%s: larger than 4 MB, not a parameter file", file);
  else if (memchr(text, 0, n)) snprintf(message, PARAM_MESSAGE, "%s: not a text file", file);
  else {
    // Here n is at most MOST, so the terminator fits in the buffer of MOST + 1.
    text[n] = 0;
    ok = ParseParamsOver(text, file, base, into, message);
  }
  free(text);
  return ok;
}

// ---------------------------------------------------------------- writing

void ParamLines(const PERSONALITY *p, int with_settings, void (*emit)(const char *line, void *context), void *context) {
  // The tuner's weights come first in Params, so stopping at TUNE_WEIGHTS leaves the settings out.
  int fields = with_settings ? PARAM_COUNT : (int)TUNE_WEIGHTS;
  for (int k = 0; k < fields; k++) {
    const PARAM &f = Params[k];
    char line[160];
    int n = snprintf(line, sizeof line, "%s", f.name);
    // Name and values must fit in 160 bytes, or the remaining size would wrap: eight values take
    // at most 96, which leaves 63 for the name.
    for (int i = 0; i < f.count; i++) n += snprintf(line + n, sizeof line - (size_t)n, " %d", ParamGet(p, f, i));
    // The line has no newline and lives only until the next round, so emit must copy what it wants
    // to keep.
    emit(line, context);
  }
}

// ---------------------------------------------------------------- single values

int ParamAt(const PERSONALITY *p, int i, char *name, size_t size, int *value, int *low, int *high) {
  // i, which must not be negative, counts single values across all fields. With counts 1, 8, 1, i
  // = 3 becomes 2 in the table and names its entry [2]. A caller can step i up from 0 until 0
  // comes back.
  for (int k = 0; k < PARAM_COUNT; k++) {
    const PARAM &f = Params[k];
    if (i >= f.count) {
      i -= f.count;
      continue;
    }
    if (f.count == 1) snprintf(name, size, "%s", f.name);
    else snprintf(name, size, "%s[%d]", f.name, i);
    *value = ParamGet(p, f, i);
    *low = f.low;
    *high = f.high;
    return 1;
  }
  return 0;
}

// The way back from a name made by ParamAt to its field and index; index is set only on success.
const PARAM *SingleValue(const char *name, int *index) {
  char copy[64];
  snprintf(copy, sizeof copy, "%s", name);
  char *bracket = strchr(copy, '[');
  long i = 0;
  if (bracket) {
    size_t n = strlen(bracket);
    if (n < 3 || bracket[n - 1] != ']') return nullptr;
    bracket[n - 1] = 0;
    if (!ReadWhole(bracket + 1, &i)) return nullptr;
    *bracket = 0;
  }
  const PARAM *f = FindParam(copy);
  // A table needs an index and a single value must have none.
  if (!f || (bracket != nullptr) != (f->count > 1) || i < 0 || i >= f->count) return nullptr;
  // Written as "params" and "-tunables" write it: "RP_margin[03]" is no name.
  char written[80];
  if (bracket) snprintf(written, sizeof written, "%s[%ld]", copy, i);
  else snprintf(written, sizeof written, "%s", copy);
  // This also refuses a name too long for copy, since the cut text no longer matches.
  if (strcmp(written, name)) return nullptr;
  *index = (int)i;
  return f;
}
