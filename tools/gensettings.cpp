// The command line of "-gen_data" and "-dump_data".
#include <cstdio>
#include <cstring>
#include "tools/gendata.h"

// Turns the command line into the one global that a run reads. ReadGenSettings sets the defaults,
// then takes the file name and the count or pairs, with ReadCount checking numbers. Faults are
// left in error, not returned, so the caller must look there; fields set before a fault stay set.
GEN_SETTINGS gen_settings;

// A whole number of digits only, at most max; 0 when the text is not one.
static int ReadCount(const char *text, uint64_t max, uint64_t *out) {
  if (!text || !*text) return 0;
  uint64_t n = 0;
  for (const char *s = text; *s; s++) {
    if (*s < '0' || *s > '9') return 0;
    n = n * 10 + (uint64_t)(*s - '0');
    if (n > max) return 0;
  }
  *out = n;
  return 1;
}

static void Fault(const char *format, const char *word) {
  // The first fault wins: after a file name that is too long, parsing goes on, and a bad game
  // count does not replace the message.
  if (!gen_settings.error[0]) snprintf(gen_settings.error, sizeof gen_settings.error, format, word);
}

static void ReadFileName(const char *name, const char *option) {
  if (!name) return Fault("%s: a file name is needed", option);
  if (strlen(name) >= sizeof gen_settings.file) return Fault("the file name %.60s... is too long", name);
  strcpy(gen_settings.file, name);
}

// The settings of a run and the bounds of their values.
struct GEN_SETTING {
  const char *name;
  uint64_t low, high;
};
// ReadGenSettings tells the rows apart by index, so their order matters; a row added at the end
// would land in the seed branch.
static const GEN_SETTING settings[] = {
    {"nodes", 1, 1000000000},
    {"depth", 1, 60},
    {"plies", 0, 40},
    {"seed", 0, UINT64_MAX / 10 - 1},
};

void ReadGenSettings(int argc, char **argv, int *i) {
  GEN_SETTINGS &g = gen_settings;
  bool dump = !strcmp(argv[*i], "-dump_data");
  g.mode = dump ? GEN_MODE_DUMP : GEN_MODE_PLAY;
  g.nodes = GEN_DEFAULT_NODES;
  g.depth = 0;
  g.plies = GEN_DEFAULT_PLIES;
  g.seed = 0;
  g.seed_given = 0;
  g.option_count = 0;
  g.games = 0;
  ReadFileName(*i + 1 < argc ? argv[*i + 1] : nullptr, argv[*i]);
  *i += 1;
  uint64_t n;
  if (dump) {
    // An optional count of records to print.
    if (*i + 1 < argc && ReadCount(argv[*i + 1], INT64_MAX, &n)) {
      g.games = (int64_t)n;
      *i += 1;
    }
    return;
  }
  const char *games = *i + 1 < argc ? argv[*i + 1] : nullptr;
  if (!ReadCount(games, INT64_MAX, &n) || n == 0)
    return Fault("-gen_data: the number of games (%s) is not a whole number above 0", games ? games : "none");
  g.games = (int64_t)n;
  *i += 1;
  // A word starting with '-' ends the pairs and is left unused. Only names are tested: in "depth
  // -5" the -5 is taken as the value and refused.
  while (*i + 1 < argc && argv[*i + 1][0] != '-') {
    const char *name = argv[*i + 1], *value = *i + 2 < argc ? argv[*i + 2] : nullptr;
    *i += 2;
    if (!value) return Fault("-gen_data: %s needs a value", name);
    if (!strcmp(name, "option")) {
      if (!strchr(value, '=') || value[0] == '=') return Fault("-gen_data: option %s is not NAME=VALUE", value);
      if (g.option_count == GEN_MAX_OPTIONS) return Fault("-gen_data: more than %s options", "32");
      // Only the pointer is kept, so the argv text must outlive the run.
      g.options[g.option_count++] = value;
      continue;
    }
    const GEN_SETTING *s = nullptr;
    for (const GEN_SETTING &c : settings)
      if (!strcmp(name, c.name)) s = &c;
    if (!s) return Fault("-gen_data: no setting %s (nodes, depth, plies, seed, option)", name);
    if (!ReadCount(value, s->high, &n) || n < s->low) {
      char text[160];
      snprintf(text, sizeof text, "-gen_data: %s %.40s is not a whole number from %llu to %llu", name, value,
               (unsigned long long)s->low, (unsigned long long)s->high);
      // Passed through %s so that a percent sign in the user's value is not read as a format.
      return Fault("%s", text);
    }
    if (s == &settings[0]) g.nodes = (int64_t)n;
    else if (s == &settings[1]) g.depth = (int)n;
    else if (s == &settings[2]) g.plies = (int)n;
    else {
      g.seed = n;
      // 0 is a valid seed, so a flag tells it from none given.
      g.seed_given = 1;
    }
  }
}
