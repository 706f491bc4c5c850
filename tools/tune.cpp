// The evaluation tuner: the error to lower is the average difference
// between the stored game results of a set of positions and the results
// their quiescence scores predict (Analyze_EPD_File at depth 0). "-tune"
// moves all 45 weights at once by fixed-step gradients; the console "tune"
// searches one weight by bracketing.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "eval/paramfile.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "tools/tools.h"

enum { TUNE_PASSES = 30 };
static const double LEARNING_RATE = 4000;  // k0
static const double STEP_FRACTION = 0.02;
static const double STEP_FLOOR = 0.51;

// The weight a "tune" command names, null for any other name.
static int16_t *TunableWeight(const char *name) {
  for (int i = 0; i < TUNE_WEIGHTS; i++)
    if (Params[i].named && !strcmp(name, Params[i].name)) return Weight(&Personality, i);
  return nullptr;
}

int TuneStep(int p, double *s) {
  *s = STEP_FRACTION * std::abs(p) + STEP_FLOOR;
  return (int)std::round(*s);
}

double TuneChange(double g, double v, double s) {
  double c = -LEARNING_RATE * g * (std::fabs(v) + STEP_FLOOR);
  return c > s ? s : c < -s ? -s : c;
}

static bool QuitAsked() { return AtomicLoad(PBlock.quit) != 0; }

const char tuned_file[] = "tune.params";

static void WriteParamLine(const char *line, void *file) { fprintf((FILE *)file, "%s\n", line); }

int WriteTunedFile(const PERSONALITY *set, const char *header) {
  char temporary[sizeof tuned_file + 8];
  snprintf(temporary, sizeof temporary, "%s.tmp", tuned_file);
  FILE *f = fopen(temporary, "w");
  if (!f) {
    PrintF("%s: %s\n", temporary, strerror(errno));
    return 0;
  }
  fputs(header, f);
  fprintf(f, "# Load them with -params %s, or the ParamFile option.\n", tuned_file);
  ParamLines(set, 0, WriteParamLine, f);
  if (!CloseWrites(f, temporary)) {
    remove(temporary);
    return 0;
  }
  if (!RenameOver(temporary, tuned_file)) {
    PrintF("%s: %s\n", tuned_file, strerror(errno));
    remove(temporary);
    return 0;
  }
  return 1;
}

// The weights in force after a pass.
static int WriteTunedParams(int pass, double error) {
  char header[256];
  snprintf(header, sizeof header, "# The weights of \"-tune %s\" after pass %d, error %0.5f.\n", PBlock.epd_file, pass,
           error);
  return WriteTunedFile(&Personality, header);
}

// The weights in tuner order, printed and logged.
static void ShowWeights(FILE *log) {
  for (int i = 0; i < TUNE_WEIGHTS; i++) {
    int value = *Weight(&Personality, i);
    printf("** param_%d, value= %d\n", i, value);
    fprintf(log, "** param_%d, value= %d\n", i, value);
  }
}

// 0 when the log could not be written: the tuner stops, since the log is
// the record of its result; so it does when standard output failed.
static int ShowError(FILE *log, double e) {
  printf("\nerr= %0.5f\n\n", e);
  fprintf(log, "\nerr= %0.5f\n\n", e);
  return CheckWrites(log, "tune.log") && StandardOutputWritten();
}

FILE *StartTuneLog() {
  FILE *log = fopen("tune.log", "w");
  if (!log) {
    PrintF("cannot create tune.log\n");
    return nullptr;
  }
  AtomicStore(PBlock.noise, NOISE_SILENT);
  PBlock.max_depth = 0;
  return log;
}

int GradientTune(int passes, double (*error)()) {
  FILE *log = StartTuneLog();
  if (!log) return 0;
  double v[TUNE_WEIGHTS];
  double e0 = error();
  printf("\n");
  fprintf(log, "\n");
  for (int i = 0; i < TUNE_WEIGHTS; i++) v[i] = *Weight(&Personality, i);
  ShowWeights(log);
  if (!ShowError(log, e0)) {
    fclose(log);
    return 0;
  }

  for (int pass = 0; pass < passes && !QuitAsked(); pass++) {
    PERSONALITY before = Personality;
    double v_before[TUNE_WEIGHTS];
    memcpy(v_before, v, sizeof v);
    printf("pass= %d, k0= %0.3e\n", pass, LEARNING_RATE);
    // Every gradient of a pass is taken against the same e0, with the
    // other weights at their values from the start of the pass.
    for (int i = 0; i < TUNE_WEIGHTS && !QuitAsked(); i++) {
      int16_t &weight = *Weight(&Personality, i);
      int p = weight;
      double s;
      int d = TuneStep(p, &s);
      weight = WeightInRange(i, p + d);
      int trial = weight;
      double e1 = error();
      weight = (int16_t)p;
      // A weight held at the end of its 16 bits has no trial step.
      double g = trial == p ? 0.0 : (e0 - e1) / -(double)(trial - p);
      v[i] += TuneChange(g, v[i], s);
      printf("p0=%d, p1=%d, e0=%0.3e, e1=%0.3e, g=%0.5e, p0 = %0.3f\n", p, trial, e0, e1, g, v[i]);
      fflush(stdout);
    }
    double e = 0;
    if (!QuitAsked()) {
      printf("\n");
      for (int i = 0; i < TUNE_WEIGHTS; i++) *Weight(&Personality, i) = WeightInRange(i, std::round(v[i]));
      for (int i = 0; i < TUNE_WEIGHTS; i++) printf("** param_%d, value= %d\n", i, *Weight(&Personality, i));
      e = error();
    }
    if (QuitAsked()) {
      // The pass was measured in part: its weights are dropped.
      Personality = before;
      memcpy(v, v_before, sizeof v);
      printf("quit: pass %d dropped, the weights of the last whole pass stay\n", pass);
      fprintf(log, "quit: pass %d dropped, the weights of the last whole pass stay\n", pass);
      fflush(stdout);
      break;
    }
    // The pass is logged whole once its error is known.
    fprintf(log, "*********************************\n");
    fprintf(log, "pass= %d, k0= %0.3e\n", pass, LEARNING_RATE);
    for (int i = 0; i < TUNE_WEIGHTS; i++) fprintf(log, "** param_%d, value= %d\n", i, *Weight(&Personality, i));
    e0 = e;
    if (!ShowError(log, e0)) {
      fclose(log);
      return 0;
    }
    if (!WriteTunedParams(pass, e0)) {
      fclose(log);
      return 0;
    }
  }
  return CloseWrites(log, "tune.log");
}

int Tune_2() {
  int positions = LoadTuneSet();
  if (positions < 0) {
    PrintF("%s\n", TuneSetFailure());
    return 0;
  }
  if (positions == 0) {
    PrintF("no positions in %s\n", PBlock.epd_file);
    return 0;
  }
  int done = GradientTune(TUNE_PASSES, TuneSetError);
  FreeTuneSet();
  return done;
}

int LineSearch(const char *name, int16_t *weight, int n, double (*error)()) {
  int v0 = *weight;
  int best = v0;
  double e_best = error();
  // Trial values stay within the weight's range however wide the search.
  const PARAM *f = FindParam(name);
  int low = f ? f->low : INT16_MIN, high = f ? f->high : INT16_MAX;
  int lo = (int)std::clamp((double)v0 - n, (double)low, (double)high);
  int hi = (int)std::clamp((double)v0 + n, (double)low, (double)high);
  int limit = n / 12 + 2;
  while (hi - lo > limit && !QuitAsked()) {
    printf("best= %d, err= %0.5e, min= %d, max= %d\n\n", best, e_best, lo, hi);
    int t = hi - best < best - lo ? (lo + best) / 2 : (hi + best) / 2;
    *weight = (int16_t)t;
    if (t == best) break;
    double e = error();
    printf("%s= %d, err= %0.5e\n", name, t, e);
    fflush(stdout);
    if (e < e_best) {
      if (best > t) hi = best;
      else lo = best;
      best = t;
      e_best = e;
    } else if (t > best) {
      hi = t;
    } else {
      lo = t;
    }
  }
  fflush(stdout);
  *weight = (int16_t)v0;
  return best;
}

static int PTune(const char *name, int16_t *weight, int n) {
  int best = LineSearch(name, weight, n, TuneSetError);
  // The evaluation goes back to the weight in force.
  InitEval();
  ClearEvalCaches();
  return best;
}

void TuneCommand(const char *name, int range) {
  if (!name[0]) return;
  snprintf(PBlock.epd_file, sizeof PBlock.epd_file, "%s", "tune.epd");
  PBlock.max_depth = 0;
  AtomicStore(PBlock.noise, NOISE_SILENT);
  int16_t *weight = TunableWeight(name);
  if (weight) {
    if (LoadTuneSet() < 0) {
      ShowMessage(TuneSetFailure());
      return;
    }
    PTune(name, weight, range);
    FreeTuneSet();
  }
  ShowMessage("done!\n");
}
