// "-tune_mse": the evaluation weights tuned against the mean squared
// difference between each position's stored result and the result its
// quiescence score predicts on a logistic curve 1 / (1 + 10^(-K q / 400)).
// K is fitted once, to the weights in force before the first pass, and then
// held: scaling every weight up only sharpens the predictions past what the
// results bear, so the measure cannot be lowered by scale alone. Every
// tenth run of positions (about a game's worth, since a file holds its
// games' positions together; shorter in a set of fewer than ten runs, so
// that a tenth of any set is held out) is held out; the steps never see
// it, and the set kept is the one with the lowest held-out error. The steps also pay
// for moving a weight away from where it started, in proportion to the
// square of the move against its size: a weight the positions barely
// decide (an opening material value, when the games hardly ever keep an
// imbalance into the middlegame) stays near the value the engine's search
// was built around instead of drifting wherever noise takes it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "eval/paramfile.h"
#include "output/output.h"
#include "platform/platform.h"
#include "records/control.h"
#include "tools/tools.h"

// The run stops after this many passes without a better held-out error.
enum { MSE_MAX_PASSES = 200, MSE_PATIENCE = 4 };
static const double ADAM_BETA1 = 0.9, ADAM_BETA2 = 0.999, ADAM_EPSILON = 1e-12;

int MseHeldOutRun(int n) {
  int run = n / MSE_HELD_OUT_EVERY;
  return run < 1 ? 1 : run > MSE_HELD_OUT_RUN ? MSE_HELD_OUT_RUN : run;
}

bool MseHeldOut(int i, int n) { return (i / MseHeldOutRun(n)) % MSE_HELD_OUT_EVERY == MSE_HELD_OUT_EVERY - 1; }

double MsePrior(int value, int start) {
  double scale = std::abs(start) + MSE_PRIOR_FLOOR;
  double d = (value - start) / scale;
  return MSE_PRIOR * d * d;
}

double MsePrediction(double k, int score) { return 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0)); }

double MseError(const int *score, const double *result, int n, double k, int held_out) {
  double sum = 0;
  int count = 0;
  for (int i = 0; i < n; i++) {
    if (MseHeldOut(i, n) != (held_out != 0)) continue;
    double d = result[i] - MsePrediction(k, score[i]);
    sum += d * d;
    count++;
  }
  return count ? sum / count : 0.0;
}

double FitK(const int *score, const double *result, int n) {
  // A scan finds the valley, a golden-section search its floor: the error
  // has one minimum in K for any sensible set of positions.
  double best = 0.05, best_error = MseError(score, result, n, best, 0);
  for (double k = 0.10; k <= 4.0001; k += 0.05) {
    double e = MseError(score, result, n, k, 0);
    if (e < best_error) best = k, best_error = e;
  }
  const double golden = (std::sqrt(5.0) - 1) / 2;
  double lo = std::max(0.001, best - 0.05), hi = best + 0.05;
  double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
  double ea = MseError(score, result, n, a, 0), eb = MseError(score, result, n, b, 0);
  for (int step = 0; step < 40; step++) {
    if (ea < eb) {
      hi = b, b = a, eb = ea;
      a = hi - golden * (hi - lo);
      ea = MseError(score, result, n, a, 0);
    } else {
      lo = a, a = b, ea = eb;
      b = lo + golden * (hi - lo);
      eb = MseError(score, result, n, b, 0);
    }
  }
  return (lo + hi) / 2;
}

double AdamStep(ADAM_STATE *a, double gradient, int pass) {
  a->m = ADAM_BETA1 * a->m + (1 - ADAM_BETA1) * gradient;
  a->v = ADAM_BETA2 * a->v + (1 - ADAM_BETA2) * gradient * gradient;
  double m = a->m / (1 - std::pow(ADAM_BETA1, pass)), v = a->v / (1 - std::pow(ADAM_BETA2, pass));
  return -m / (std::sqrt(v) + ADAM_EPSILON);
}

static bool QuitAsked() { return AtomicLoad(PBlock.quit) != 0; }

// The best set as "tune.params".
static int WriteBest(const PERSONALITY *set, int pass, double k, double train, double held) {
  char header[512];
  snprintf(header, sizeof header,
           "# The weights of \"-tune_mse %s\" after pass %d: K %0.4f, training error %0.6f,\n"
           "# held-out error %0.6f (the lowest of the run).\n",
           PBlock.epd_file, pass, k, train, held);
  return WriteTunedFile(set, header);
}

static void LogWeights(FILE *log, const PERSONALITY *set) {
  for (int i = 0; i < TUNE_WEIGHTS; i++) fprintf(log, "** param_%d, value= %d\n", i, ParamGet(set, Params[i], 0));
}

int MseTune(int max_passes) {
  int n = TuneSetCount();
  const double *result = TuneSetResults();
  const int *score = ScoreTuneSet();
  double k = FitK(score, result, n);
  double train = MseError(score, result, n, k, 0), held = MseError(score, result, n, k, 1);
  int held_count = 0;
  for (int i = 0; i < n; i++) held_count += MseHeldOut(i, n);
  printf("K= %0.4f, fitted on %d positions, %d held out\n", k, n - held_count, held_count);
  printf("prior= %0.4f (per weight moved by its own size plus %d)\n", MSE_PRIOR, MSE_PRIOR_FLOOR);
  printf("pass= 0, train= %0.6f, held-out= %0.6f\n", train, held);
  // A run whose output is lost leaves the files of the last run as they were.
  if (!StandardOutputWritten()) return 0;
  FILE *log = StartTuneLog();
  if (!log) return 0;
  fprintf(log, "K= %0.4f, fitted on %d positions, %d held out\n", k, n - held_count, held_count);
  fprintf(log, "prior= %0.4f (per weight moved by its own size plus %d)\n\n", MSE_PRIOR, MSE_PRIOR_FLOOR);
  fprintf(log, "pass= 0\n");
  LogWeights(log, &Personality);
  fprintf(log, "train= %0.6f, held-out= %0.6f\n\n", train, held);
  if (!CheckWrites(log, "tune.log")) return 0;

  // Each weight moves by about its trial step per pass at most: a few
  // centipawns for the pieces, half a point for small terms.
  double value[TUNE_WEIGHTS], step[TUNE_WEIGHTS];
  int origin[TUNE_WEIGHTS];
  ADAM_STATE adam[TUNE_WEIGHTS] = {};
  for (int i = 0; i < TUNE_WEIGHTS; i++) {
    value[i] = origin[i] = *Weight(&Personality, i);
    TuneStep((int)value[i], &step[i]);
  }
  PERSONALITY best = Personality;
  double best_held = held;
  int best_pass = 0, stalled = 0, ok = 1;
  for (int pass = 1; pass <= max_passes && stalled < MSE_PATIENCE && !QuitAsked(); pass++) {
    double gradient[TUNE_WEIGHTS];
    for (int i = 0; i < TUNE_WEIGHTS && !QuitAsked(); i++) {
      int16_t &weight = *Weight(&Personality, i);
      int p = weight, d = std::max(1, (int)std::round(step[i]));
      weight = WeightInRange(i, p + d);
      int trial = weight;
      double e1 = MseError(ScoreTuneSet(), result, n, k, 0);
      weight = (int16_t)p;
      double prior = MsePrior(trial, origin[i]) - MsePrior(p, origin[i]);
      gradient[i] = trial == p ? 0.0 : (e1 - train + prior) / (trial - p);
    }
    if (QuitAsked()) break;
    for (int i = 0; i < TUNE_WEIGHTS; i++) {
      value[i] += step[i] * AdamStep(&adam[i], gradient[i], pass);
      *Weight(&Personality, i) = WeightInRange(i, std::round(value[i]));
    }
    score = ScoreTuneSet();
    if (QuitAsked()) break;
    train = MseError(score, result, n, k, 0);
    held = MseError(score, result, n, k, 1);
    bool better = held < best_held;
    printf("pass= %d, train= %0.6f, held-out= %0.6f%s\n", pass, train, held, better ? " best" : "");
    if (!StandardOutputWritten()) {
      fclose(log);
      return 0;
    }
    fprintf(log, "pass= %d\n", pass);
    LogWeights(log, &Personality);
    fprintf(log, "train= %0.6f, held-out= %0.6f%s\n\n", train, held, better ? " best" : "");
    if (!CheckWrites(log, "tune.log")) return 0;
    if (better) {
      best = Personality, best_held = held, best_pass = pass, stalled = 0;
      if (!WriteBest(&best, pass, k, train, held)) {
        ok = 0;
        break;
      }
    } else {
      stalled++;
    }
  }
  // The set kept is the best one, and the log ends with it so that the
  // log, loaded as a parameter file, gives that set too.
  Personality = best;
  InitEval();
  ClearEvalCaches();
  printf("best pass= %d, held-out= %0.6f\n", best_pass, best_held);
  fprintf(log, "best pass= %d, held-out= %0.6f\n", best_pass, best_held);
  LogWeights(log, &best);
  if (!CloseWrites(log, "tune.log")) return 0;
  return ok && StandardOutputWritten();
}

int Tune_MSE() {
  int positions = LoadTuneSet();
  if (positions < 0) {
    PrintF("%s\n", TuneSetFailure());
    return 0;
  }
  if (positions < MSE_HELD_OUT_EVERY) {
    PrintF("%s: %d positions, too few to hold every %dth out\n", PBlock.epd_file, positions, MSE_HELD_OUT_EVERY);
    FreeTuneSet();
    return 0;
  }
  int done = MseTune(MSE_MAX_PASSES);
  FreeTuneSet();
  return done;
}
