// The trainer's float network: its parameters, its forward pass, and the
// quantised net file written from it and read back into it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/platform.h"
#include "tools/nnue_train.h"

// Holds the float parameters in one block, fills them from a seed or from a quantised file,
// evaluates positions with them and writes them back as integers. The random numbers come from a
// counter passed through NnueMix, so a seed fixes the starting net. Allocation sets the pointers
// that filling, evaluation and writing go through, so it comes first. The file holds the
// parameters in the same order as the block.
uint64_t NnueMix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The step is odd and the mix can be undone, so the state runs through all 2^64 values before an
// output repeats.
uint64_t NnueRandom(uint64_t *state) {
  *state += 0x9e3779b97f4a7c15ULL;
  return NnueMix(*state);
}

// Uniform in [lo, hi).
static float Uniform(uint64_t *state, float lo, float hi) {
  // The shift leaves 24 bits, which a float holds exactly, so the fraction stays below 1.
  return lo + (hi - lo) * (float)((NnueRandom(state) >> 40) * (1.0 / (1 << 24)));
}

// One zeroed block: feature rows, hidden biases, two sets of output weights, and the output bias
// last. Training steps and checkpoints treat it as a single array of count floats, so the order
// matters. The caller releases it with NnueNetFree.
int NnueNetAlloc(NNUE_FLOAT_NET *net, int hidden) {
  net->hidden = hidden;
  net->count = (size_t)NNUE_FEATURES * hidden + hidden + 2 * hidden + 1;
  net->params = (float *)calloc(net->count, sizeof(float));
  if (!net->params) return 0;
  net->w = net->params;
  net->bf = net->w + (size_t)NNUE_FEATURES * hidden;
  net->o = net->bf + hidden;
  net->b = net->o + 2 * hidden;
  return 1;
}

void NnueNetFree(NNUE_FLOAT_NET *net) {
  free(net->params);
  net->params = nullptr;
}

void NnueNetRandom(NNUE_FLOAT_NET *net, uint64_t seed) {
  uint64_t state = NnueMix(seed ^ 0x6e6e7565696e6974ULL);
  int n = net->hidden;
  // About 30 pieces add up: each row small enough that a unit's sum stays
  // near the active range [0, 1].
  for (size_t i = 0; i < (size_t)NNUE_FEATURES * n; i++) net->w[i] = Uniform(&state, -0.1f, 0.1f);
  for (int i = 0; i < n; i++) net->bf[i] = Uniform(&state, 0.0f, 0.2f);
  // The range narrows as the net widens, to keep the output's spread steady: 128 units give 1 /
  // sqrt(256) = 0.0625.
  float o = 1.0f / std::sqrt((float)(2 * n));
  for (int i = 0; i < 2 * n; i++) net->o[i] = Uniform(&state, -o, o);
  net->b[0] = 0;
}

double NnueForward(const NNUE_FLOAT_NET *net, const UNPACKED_POSITION *p) {
  int n = net->hidden;
  float acc[2][NNUE_MAX_WIDTH];
  for (int side = 0; side < 2; side++) {
    float *a = acc[side];
    memcpy(a, net->bf, n * sizeof(float));
    for (int j = 0; j < p->count; j++) {
      const float *row = net->w + (size_t)NnueCodeFeature(side, p->code[j], p->square[j]) * n;
      for (int i = 0; i < n; i++) a[i] += row[i];
    }
  }
  // The first n output weights belong to the side to move and the next n to its opponent, so the
  // same weights serve both colours.
  const float *us = acc[p->stm], *them = acc[p->stm ^ 1];
  double out = net->b[0];
  for (int i = 0; i < n; i++) {
    out += std::fmin(std::fmax(us[i], 0.0f), 1.0f) * net->o[i];
    out += std::fmin(std::fmax(them[i], 0.0f), 1.0f) * net->o[n + i];
  }
  return out;
}

double NnueForwardPosition(const NNUE_FLOAT_NET *net, const POSITION *p) {
  UNPACKED_POSITION t = {};
  for (int sq = 0; sq < 64 && t.count < 32; sq++) {
    if (!p->board[sq]) continue;
    t.square[t.count] = (uint8_t)sq;
    t.code[t.count++] = p->board[sq];
  }
  t.stm = p->stm;
  return NnueForward(net, &t);
}

// ---------------------------------------------------------------- net file
static void Put32(uint8_t *at, uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = (uint8_t)(v >> (8 * i));
}
static void Put16(uint8_t *at, int v) {
  at[0] = (uint8_t)(v & 255);
  at[1] = (uint8_t)((v >> 8) & 255);
}

// Rounds to the nearest step and holds the result within 16 bits, since Put16 would otherwise wrap
// a large weight to the other sign. At scale 64, 0.3 becomes 19.
static int Quantise(float value, int scale) {
  long v = std::lround((double)value * scale);
  return (int)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

int NnueWriteNet(const NNUE_FLOAT_NET *net, const char *path, char *message, size_t size) {
  int n = net->hidden;
  size_t bytes = NnueFileBytes(n);
  uint8_t *buffer = (uint8_t *)malloc(bytes);
  if (!buffer) return snprintf(message, size, "out of memory writing %s", path), 0;
  memcpy(buffer, "VNN1", 4);
  Put32(buffer + 4, (uint32_t)n);
  Put32(buffer + 8, 0);
  Put32(buffer + 12, NNUE_QA);
  Put32(buffer + 16, NNUE_QB);
  Put32(buffer + 20, NNUE_SCALE);
  uint8_t *at = buffer + NNUE_HEADER_BYTES;
  for (size_t i = 0; i < (size_t)NNUE_FEATURES * n; i++, at += 2) Put16(at, Quantise(net->w[i], NNUE_QA));
  for (int i = 0; i < n; i++, at += 2) Put16(at, Quantise(net->bf[i], NNUE_QA));
  for (int i = 0; i < 2 * n; i++, at += 2) Put16(at, Quantise(net->o[i], NNUE_QB));
  // The bias is added to products of a QA-scaled unit and a QB-scaled weight, so it carries both
  // scales and needs 32 bits.
  double b = std::round((double)net->b[0] * NNUE_QA * NNUE_QB);
  Put32(at, (uint32_t)(int32_t)(b > 2147483647.0 ? 2147483647.0 : b < -2147483648.0 ? -2147483648.0 : b));
  char temporary[1200];
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  FILE *f = fopen(temporary, "wb");
  int ok = f && fwrite(buffer, 1, bytes, f) == bytes;
  // Buffered bytes may fail to reach the disk only at the close, so its result counts before the
  // rename replaces the old net.
  if (f && fclose(f) != 0) ok = 0;
  free(buffer);
  if (!ok || !RenameOver(temporary, path)) {
    remove(temporary);
    return snprintf(message, size, "%s cannot be written", path), 0;
  }
  return 1;
}

int NnueReadNet(NNUE_FLOAT_NET *net, const char *path, char *message, size_t size) {
  char why[NNUE_MESSAGE];
  if (!NnueLoadFile(path, why)) return snprintf(message, size, "%s", why), 0;
  const NNUE_NET *q = NnueNet();
  // The divisions below use the trainer's own scales, so a file with others would load as wrong
  // weights.
  if (q->qa != NNUE_QA || q->qb != NNUE_QB || q->scale != NNUE_SCALE)
    return snprintf(message, size, "%s: the trainer reads nets of QA %d, QB %d, SCALE %d alone", path, NNUE_QA, NNUE_QB,
                    NNUE_SCALE),
           0;
  if (!NnueNetAlloc(net, q->width)) return snprintf(message, size, "out of memory reading %s", path), 0;
  int n = q->width;
  for (size_t i = 0; i < (size_t)NNUE_FEATURES * n; i++) net->w[i] = q->weights[i] / (float)NNUE_QA;
  for (int i = 0; i < n; i++) net->bf[i] = q->bias[i] / (float)NNUE_QA;
  for (int i = 0; i < 2 * n; i++) net->o[i] = q->out[i] / (float)NNUE_QB;
  net->b[0] = (float)(q->out_bias / ((double)NNUE_QA * NNUE_QB));
  return 1;
}
