// The training run: positions shuffled across games, a held-out part, one
// gradient per batch summed from fixed parts (lanes) in a fixed order, Adam
// steps, a checkpoint after every pass from which a stopped run resumes to
// the same net as an unstopped one.
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"
#include "tools/nnue_train.h"

static const double ADAM_B1 = 0.9, ADAM_B2 = 0.999, ADAM_EPS = 1e-8;

int nnue_quiet = 0;

void NnueSay(const char *format, ...) {
  if (nnue_quiet) return;
  va_list list;
  va_start(list, format);
  vprintf(format, list);
  va_end(list);
  fflush(stdout);
}

// A batch is cut into LANES parts whatever the number of threads; a thread
// takes the next lane free, so a thread the system holds back delays the
// batch by one lane at most. Each lane has its gradient and the rows its
// pieces touched; the lanes are summed in lane order, so the net does not
// depend on the number of threads. The rows are summed in blocks of
// ROW_BLOCK, the last block being the biases and output weights.
enum { LANES = 32, ROW_BLOCK = 8, ROW_BLOCKS = NNUE_FEATURES / ROW_BLOCK };
// The sums of one block at the widest net.
constexpr size_t BLOCK_FLOATS = (size_t)ROW_BLOCK * NNUE_MAX_WIDTH;

struct TRAINER {
  const NNUE_TRAIN_ARGS *args;
  NNUE_FLOAT_NET net;
  float *m, *v;
  float *grad[LANES];
  uint8_t touched[LANES][NNUE_FEATURES];
  double loss[LANES];
  std::atomic<int> next;
  const PACKED_POSITION *train, *held;
  size_t train_count, held_count;
  uint32_t *order;
  size_t batch_start, batch_size;
  uint64_t step;
  float lr, bias1, bias2;
};

static double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The label of a position for the side to move: the result blended with
// the search score's expected result.
static double Target(const UNPACKED_POSITION *p, double lambda) {
  double score = p->stm == WHITE ? p->score_white : -p->score_white;
  double result = p->result_white / 2.0;
  if (p->stm == BLACK) result = 1.0 - result;
  return lambda * result + (1.0 - lambda) * Sigmoid(score / NNUE_SCALE);
}

// One position's loss, and with gradient set its gradient added there
// (scaled by `scale`) and the rows it adds to marked in touched.
static double Step(const NNUE_FLOAT_NET *net, const PACKED_POSITION *record, double lambda, float *gradient,
                   uint8_t *touched, float scale) {
  UNPACKED_POSITION p;
  UnpackPosition(record, &p);
  const int n = net->hidden;
  int feature[2][32];
  float acc[2][NNUE_MAX_WIDTH];
  for (int side = 0; side < 2; side++) {
    float *a = acc[side];
    memcpy(a, net->bf, n * sizeof(float));
    for (int j = 0; j < p.count; j++) {
      int f = NnueCodeFeature(side, p.code[j], p.square[j]);
      feature[side][j] = f;
      const float *row = net->w + (size_t)f * n;
      for (int i = 0; i < n; i++) a[i] += row[i];
    }
  }
  const float *us = acc[p.stm], *them = acc[p.stm ^ 1];
  const float *o_us = net->o, *o_them = net->o + n;
  float out = net->b[0];
  for (int i = 0; i < n; i++) {
    float a = us[i] < 0 ? 0 : us[i] > 1 ? 1 : us[i];
    float b = them[i] < 0 ? 0 : them[i] > 1 ? 1 : them[i];
    out += a * o_us[i] + b * o_them[i];
  }
  double predicted = Sigmoid(out), error = predicted - Target(&p, lambda);
  if (!gradient) return error * error;

  float g = (float)(2 * error * predicted * (1 - predicted)) * scale;
  float *gw = gradient, *gbf = gw + (size_t)NNUE_FEATURES * n, *go = gbf + n, *gb = go + 2 * n;
  float d_us[NNUE_MAX_WIDTH], d_them[NNUE_MAX_WIDTH];
  for (int i = 0; i < n; i++) {
    float a = us[i] < 0 ? 0 : us[i] > 1 ? 1 : us[i];
    float b = them[i] < 0 ? 0 : them[i] > 1 ? 1 : them[i];
    go[i] += g * a;
    go[n + i] += g * b;
    d_us[i] = us[i] > 0 && us[i] < 1 ? g * o_us[i] : 0.0f;
    d_them[i] = them[i] > 0 && them[i] < 1 ? g * o_them[i] : 0.0f;
    gbf[i] += d_us[i] + d_them[i];
  }
  gb[0] += g;
  // Only the rows of the pieces on the board take a gradient.
  for (int j = 0; j < p.count; j++) {
    touched[feature[p.stm][j]] = touched[feature[p.stm ^ 1][j]] = 1;
    float *row = gw + (size_t)feature[p.stm][j] * n;
    for (int i = 0; i < n; i++) row[i] += d_us[i];
    row = gw + (size_t)feature[p.stm ^ 1][j] * n;
    for (int i = 0; i < n; i++) row[i] += d_them[i];
  }
  return error * error;
}

static size_t Share(size_t total, int k, int parts) { return total / parts * k + (total % parts) * k / parts; }

static void GradientJob(int, int, void *argument) {
  TRAINER *t = (TRAINER *)argument;
  float scale = 1.0f / (float)t->batch_size;
  for (int lane; (lane = t->next.fetch_add(1)) < LANES;) {
    size_t from = Share(t->batch_size, lane, LANES), to = Share(t->batch_size, lane + 1, LANES);
    double loss = 0;
    for (size_t i = from; i < to; i++)
      loss += Step(&t->net, &t->train[t->order[t->batch_start + i]], t->args->lambda, t->grad[lane], t->touched[lane],
                   scale);
    t->loss[lane] = loss;
  }
}

// Adam on the parameters first..first+count-1 with their gradient g.
static void Adam(TRAINER *t, size_t first, const float *g, size_t count) {
  const float b1 = (float)ADAM_B1, b2 = (float)ADAM_B2, eps = (float)ADAM_EPS;
  size_t last = t->net.count - 1;  // the output bias, never clipped
  float *p = t->net.params, *m = t->m, *v = t->v;
  for (size_t j = 0, i = first; j < count; j++, i++) {
    m[i] = b1 * m[i] + (1 - b1) * g[j];
    v[i] = b2 * v[i] + (1 - b2) * g[j] * g[j];
    float x = p[i] - t->lr * (m[i] / t->bias1) / (std::sqrt(v[i] / t->bias2) + eps);
    if (i != last) x = x > NNUE_CLIP ? NNUE_CLIP : x < -NNUE_CLIP ? -NNUE_CLIP : x;
    p[i] = x;
  }
}

// Each block of rows summed over the lanes that touched them, in lane
// order, the lanes' rows cleared for the next batch, and the step taken.
static void AdamJob(int, int, void *argument) {
  TRAINER *t = (TRAINER *)argument;
  const int n = t->net.hidden;
  float g[BLOCK_FLOATS];
  for (int block; (block = t->next.fetch_add(1)) <= ROW_BLOCKS;) {
    size_t first, count;
    if (block < ROW_BLOCKS) {
      first = (size_t)block * ROW_BLOCK * n, count = (size_t)ROW_BLOCK * n;
      memset(g, 0, count * sizeof(float));
      for (int r = block * ROW_BLOCK; r < (block + 1) * ROW_BLOCK; r++) {
        float *sum = g + (size_t)(r - block * ROW_BLOCK) * n;
        for (int lane = 0; lane < LANES; lane++) {
          if (!t->touched[lane][r]) continue;
          float *row = t->grad[lane] + (size_t)r * n;
          for (int i = 0; i < n; i++) sum[i] += row[i];
          memset(row, 0, n * sizeof(float));
          t->touched[lane][r] = 0;
        }
      }
      Adam(t, first, g, count);
    } else {
      first = (size_t)NNUE_FEATURES * n, count = t->net.count - first;
      for (size_t done = 0; done < count; done += BLOCK_FLOATS) {
        size_t part = count - done < BLOCK_FLOATS ? count - done : BLOCK_FLOATS;
        memset(g, 0, part * sizeof(float));
        for (int lane = 0; lane < LANES; lane++) {
          float *row = t->grad[lane] + first + done;
          for (size_t i = 0; i < part; i++) g[i] += row[i];
          memset(row, 0, part * sizeof(float));
        }
        Adam(t, first + done, g, part);
      }
    }
  }
}

static void HeldOutJob(int, int, void *argument) {
  TRAINER *t = (TRAINER *)argument;
  for (int lane; (lane = t->next.fetch_add(1)) < LANES;) {
    size_t from = Share(t->held_count, lane, LANES), to = Share(t->held_count, lane + 1, LANES);
    double loss = 0;
    for (size_t i = from; i < to; i++) loss += Step(&t->net, &t->held[i], t->args->lambda, nullptr, nullptr, 0);
    t->loss[lane] = loss;
  }
}

static void RunLanes(TRAINER *t, void (*job)(int, int, void *)) {
  t->next.store(0);
  NnueWorkersRun(job, t);
}

static double SumLosses(const TRAINER *t) {
  double sum = 0;
  for (int lane = 0; lane < LANES; lane++) sum += t->loss[lane];
  return sum;
}

static double HeldOutLoss(TRAINER *t) {
  if (!t->held_count) return 0;
  RunLanes(t, HeldOutJob);
  return SumLosses(t) / t->held_count;
}

// A uniform draw below bound (bound < 2^32).
static uint32_t Below(uint64_t *state, uint64_t bound) { return (uint32_t)(((NnueRandom(state) >> 32) * bound) >> 32); }

static void ShuffleRecords(PACKED_POSITION *records, size_t count, uint64_t seed) {
  uint64_t state = NnueMix(seed ^ 0x73687566666c6531ULL);
  for (size_t i = count - 1; i > 0; i--) {
    size_t j = Below(&state, i + 1);
    PACKED_POSITION r = records[i];
    records[i] = records[j];
    records[j] = r;
  }
}

// The held-out positions, moved to the end: runs of HOLD_RUN positions in
// file order (a file holds a game's positions together, so that the
// held-out positions are mostly of games the training never saw), each
// run drawn from the seed with the probability fraction. Their number.
enum { HOLD_RUN = 128 };
static size_t HoldOut(PACKED_POSITION *records, size_t count, double fraction, uint64_t seed) {
  if (fraction <= 0) return 0;
  uint64_t state = NnueMix(seed ^ 0x686f6c646f7574ULL);
  size_t runs = (count + HOLD_RUN - 1) / HOLD_RUN, held_count = 0;
  uint8_t *out = (uint8_t *)calloc(runs ? runs : 1, 1);
  if (!out) return 0;
  for (size_t run = 0; run < runs; run++) {
    size_t n = count - run * HOLD_RUN < HOLD_RUN ? count - run * HOLD_RUN : (size_t)HOLD_RUN;
    bool drawn = (NnueRandom(&state) >> 11) * (1.0 / 9007199254740992.0) < fraction;
    if (drawn && held_count + n < count) out[run] = 1, held_count += n;
  }
  PACKED_POSITION *held = (PACKED_POSITION *)malloc((held_count ? held_count : 1) * sizeof *held);
  if (!held) {
    free(out);
    return 0;
  }
  size_t kept = 0, taken = 0;
  for (size_t run = 0; run < runs; run++) {
    size_t at = run * HOLD_RUN, n = count - at < HOLD_RUN ? count - at : (size_t)HOLD_RUN;
    if (out[run]) memcpy(held + taken, records + at, n * sizeof *held), taken += n;
    else memmove(records + kept, records + at, n * sizeof *held), kept += n;
  }
  memcpy(records + kept, held, held_count * sizeof *held);
  free(held);
  free(out);
  return held_count;
}

// The order of the training positions in pass `pass`: drawn from the seed
// and the pass alone, so that a resumed run draws the same.
static void PassOrder(uint32_t *order, size_t count, uint64_t seed, int pass) {
  uint64_t state = NnueMix(seed + 0x9e3779b97f4a7c15ULL * (uint64_t)(pass + 1));
  for (size_t i = 0; i < count; i++) order[i] = (uint32_t)i;
  for (size_t i = count - 1; i > 0; i--) {
    size_t j = Below(&state, i + 1);
    uint32_t x = order[i];
    order[i] = order[j];
    order[j] = x;
  }
}

static uint64_t DataHash(const PACKED_POSITION *records, size_t count) {
  uint64_t h = 0x64617461ULL;
  for (size_t i = 0; i < count; i++) {
    uint64_t word[4];
    memcpy(word, records[i].bytes, 32);
    h = NnueMix(h ^ word[0]) + word[1];
    h = NnueMix(h ^ word[2]) + word[3];
  }
  return h;
}

// ---------------------------------------------------------------- checkpoint
// Every field 8 bytes wide, so the layout is the same in every program
// (threads only says what the run used).
struct CHECKPOINT {
  char magic[8];
  uint64_t hidden, passes, batch, drop, seed, train_count, held_count, data_hash, threads, pass_done, step;
  double lambda, lr, holdout;
};

static void CheckpointOf(const TRAINER *t, uint64_t data_hash, int pass_done, CHECKPOINT *c) {
  const NNUE_TRAIN_ARGS *a = t->args;
  memset(c, 0, sizeof *c);
  memcpy(c->magic, "VNNCKPT2", 8);
  c->hidden = (uint64_t)a->hidden, c->passes = (uint64_t)a->passes, c->batch = (uint64_t)a->batch;
  c->drop = (uint64_t)a->drop, c->seed = a->seed, c->train_count = t->train_count;
  c->held_count = t->held_count, c->data_hash = data_hash, c->threads = (uint64_t)a->threads;
  c->pass_done = (uint64_t)pass_done, c->step = t->step;
  c->lambda = a->lambda, c->lr = a->lr, c->holdout = a->holdout;
}

static int WriteCheckpoint(const TRAINER *t, const char *path, uint64_t data_hash, int pass_done) {
  CHECKPOINT c;
  CheckpointOf(t, data_hash, pass_done, &c);
  char temporary[1200];
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  FILE *f = fopen(temporary, "wb");
  size_t n = t->net.count;
  int ok = f && fwrite(&c, sizeof c, 1, f) == 1 && fwrite(t->net.params, sizeof(float), n, f) == n &&
           fwrite(t->m, sizeof(float), n, f) == n && fwrite(t->v, sizeof(float), n, f) == n;
  if (f && fclose(f) != 0) ok = 0;
  if (ok && RenameOver(temporary, path)) return 1;
  remove(temporary);
  NnueSay("the checkpoint %s cannot be written\n", path);
  return 0;
}

// The pass a checkpoint of this very run ends with (0 when there is none),
// its weights and moments loaded; -1 after a one-line report when the file
// is another run's or broken.
static int ReadCheckpoint(TRAINER *t, const char *path, uint64_t data_hash) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  CHECKPOINT c, want;
  CheckpointOf(t, data_hash, 0, &want);
  size_t n = t->net.count;
  int ok = fread(&c, sizeof c, 1, f) == 1 && !memcmp(c.magic, want.magic, 8);
  const char *differs =
      !ok                         ? "is no checkpoint"
      : c.hidden != want.hidden   ? "has another hidden width"
      : c.passes != want.passes   ? "has another number of passes"
      : c.batch != want.batch     ? "has another batch size"
      : c.drop != want.drop       ? "has another rate drop"
      : c.seed != want.seed       ? "has another seed"
      : c.lambda != want.lambda   ? "has another lambda"
      : c.lr != want.lr           ? "has another learning rate"
      : c.holdout != want.holdout ? "has another held-out fraction"
      : c.train_count != want.train_count || c.held_count != want.held_count || c.data_hash != want.data_hash
          ? "was made from other positions"
      : c.pass_done > c.passes ? "is broken"
                               : nullptr;
  if (!differs && !(fread(t->net.params, sizeof(float), n, f) == n && fread(t->m, sizeof(float), n, f) == n &&
                    fread(t->v, sizeof(float), n, f) == n && fgetc(f) == EOF))
    differs = "is broken";
  fclose(f);
  if (differs) {
    NnueSay("the checkpoint %s %s: remove it or name another (checkpoint FILE)\n", path, differs);
    return -1;
  }
  t->step = c.step;
  return (int)c.pass_done;
}

// ---------------------------------------------------------------- the run
static void PassNetName(char *out, size_t size, const char *net, int pass) {
  size_t n = strlen(net);
  if (n >= 5 && !strcmp(net + n - 5, ".nnue")) snprintf(out, size, "%.*s.pass%d.nnue", (int)(n - 5), net, pass);
  else snprintf(out, size, "%s.pass%d.nnue", net, pass);
}

static int AllocTrainer(TRAINER *t, int hidden) {
  if (!NnueNetAlloc(&t->net, hidden)) return 0;
  size_t n = t->net.count;
  t->m = (float *)calloc(n, sizeof(float));
  t->v = (float *)calloc(n, sizeof(float));
  int ok = t->m && t->v;
  for (int lane = 0; lane < LANES; lane++) ok = ok && (t->grad[lane] = (float *)calloc(n, sizeof(float)));
  t->order = (uint32_t *)malloc((t->train_count ? t->train_count : 1) * sizeof(uint32_t));
  return ok && t->order;
}

static void FreeTrainer(TRAINER *t) {
  NnueNetFree(&t->net);
  free(t->m), free(t->v), free(t->order);
  for (int lane = 0; lane < LANES; lane++) free(t->grad[lane]);
}

static int RunPasses(TRAINER *t, int first, uint64_t data_hash, const char *checkpoint, NNUE_TRAIN_REPORT *report) {
  const NNUE_TRAIN_ARGS *a = t->args;
  for (int pass = first; pass <= a->passes; pass++) {
    t->lr = (float)(a->lr * (a->drop && pass > a->drop ? 0.1 : 1.0));
    double started = MonotonicSeconds();
    PassOrder(t->order, t->train_count, a->seed, pass);
    double loss = 0;
    for (t->batch_start = 0; t->batch_start < t->train_count; t->batch_start += t->batch_size) {
      t->batch_size =
          t->train_count - t->batch_start < (size_t)a->batch ? t->train_count - t->batch_start : (size_t)a->batch;
      t->step++;
      t->bias1 = (float)(1 - std::pow(ADAM_B1, (double)t->step));
      t->bias2 = (float)(1 - std::pow(ADAM_B2, (double)t->step));
      RunLanes(t, GradientJob);
      loss += SumLosses(t);
      RunLanes(t, AdamJob);
    }
    double seconds = MonotonicSeconds() - started;
    double train = loss / t->train_count, held = HeldOutLoss(t);
    report->train_loss[pass] = train, report->held_loss[pass] = held, report->passes_done = pass;
    NnueSay("pass %d: train %.6f, held-out %.6f, lr %.2e, %.0f positions/s (%.1f s)\n", pass, train, held,
            (double)t->lr, t->train_count / (seconds > 0 ? seconds : 1e-9), seconds);
    if (!WriteCheckpoint(t, checkpoint, data_hash, pass)) return 0;
    char message[1200];
    if (a->pass_nets && pass < a->passes) {
      char name[1100];
      PassNetName(name, sizeof name, a->out, pass);
      if (!NnueWriteNet(&t->net, name, message, sizeof message)) return NnueSay("%s\n", message), 0;
    }
    if (pass == a->stop_after && pass < a->passes) {
      NnueSay("stopped after pass %d: the same command goes on from %s\n", pass, checkpoint);
      return 1;
    }
  }
  return 1;
}

int NnueTrain(const NNUE_TRAIN_ARGS *a, NNUE_TRAIN_REPORT *report) {
  nnue_quiet = a->quiet;
  memset(report, 0, sizeof *report);
  char message[1200], checkpoint[1100];
  if (a->checkpoint && a->checkpoint[0]) snprintf(checkpoint, sizeof checkpoint, "%s", a->checkpoint);
  else snprintf(checkpoint, sizeof checkpoint, "%s.ckpt", a->out);
  if (!NnueWorkersStart(a->threads)) {
    NnueSay("%d threads cannot be started\n", a->threads);
    return 0;
  }
  TRAINER t = {};
  t.args = a;
  int ok = 0;
  size_t count = 0;
  double started = MonotonicSeconds();
  PACKED_POSITION *records = NnueLoadPositions(a->data, a->data_count, &count, message, sizeof message);
  if (!records) {
    NnueSay("%s\n", message);
  } else if ((uint64_t)count >> 32) {
    NnueSay("%llu positions: more than the trainer holds\n", (unsigned long long)count);
  } else {
    t.held_count = HoldOut(records, count, a->holdout, a->seed);
    t.train_count = count - t.held_count;
    ShuffleRecords(records, t.train_count, a->seed);
    t.train = records, t.held = records + t.train_count;
    uint64_t data_hash = DataHash(records, count);
    report->training = (int)t.train_count, report->held_out = (int)t.held_count;
    NnueSay("%llu positions read in %.1f s: %llu to train on, %llu held out\n", (unsigned long long)count,
            MonotonicSeconds() - started, (unsigned long long)t.train_count, (unsigned long long)t.held_count);
    NNUE_FLOAT_NET init = {};
    if (!AllocTrainer(&t, a->hidden)) {
      NnueSay("out of memory\n");
    } else if (a->init && a->init[0] && !NnueReadNet(&init, a->init, message, sizeof message)) {
      NnueSay("%s\n", message);
    } else if (init.params && init.hidden != a->hidden) {
      NnueSay("%s has hidden width %d, not %d\n", a->init, init.hidden, a->hidden);
    } else {
      if (init.params) memcpy(t.net.params, init.params, t.net.count * sizeof(float));
      else NnueNetRandom(&t.net, a->seed);
      int done = ReadCheckpoint(&t, checkpoint, data_hash);
      if (done >= 0) {
        if (done > 0) NnueSay("resuming after pass %d from %s\n", done, checkpoint);
        report->first_pass = done + 1;
        report->held_loss_start = HeldOutLoss(&t);
        NnueSay("hidden %d, lambda %.3f, lr %.2e (x0.1 after pass %d), batch %d, %d threads, seed %llu\n", a->hidden,
                a->lambda, a->lr, a->drop, a->batch, NnueWorkersCount(), (unsigned long long)a->seed);
        NnueSay("pass %d: held-out %.6f\n", done, report->held_loss_start);
        ok = RunPasses(&t, done + 1, data_hash, checkpoint, report);
        if (done == a->passes) report->passes_done = done;
        if (ok && report->passes_done == a->passes) {
          ok = NnueWriteNet(&t.net, a->out, message, sizeof message);
          if (ok) NnueSay("net written to %s\n", a->out);
          else NnueSay("%s\n", message);
        }
      }
    }
    NnueNetFree(&init);
  }
  FreeTrainer(&t);
  free(records);
  NnueWorkersStop();
  return ok;
}
