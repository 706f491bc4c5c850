// Reading a net: from the bytes built into the program or from a file,
// each field checked before the net is put in force.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "eval/nnue.h"
#include "platform/platform.h"

// Turns the bytes of a net, built in or read from a file, into the NNUE_NET that evaluation runs
// on. File and embedded loads both end in NnueLoadBytes, which checks the header, fills the slot
// not in force and switches in_force to it last. NnueNet hands out the slot in force, or null
// before the first success. The slots and the index are plain statics without a lock, so a load
// must not overlap an evaluation.
int nnue_enabled = 0;
int nnue_level = -1;

// Two nets: the one in force and the one being read, so that a file
// refused halfway leaves the net in force untouched.
static NNUE_NET nets[2];
static int in_force = -1;
static uint32_t generation = 0;

const NNUE_NET *NnueNet() { return in_force < 0 ? nullptr : &nets[in_force]; }

static uint32_t U32(const uint8_t *b) {
  // The casts come before the shifts because a byte promotes to int, where 0x80 << 24 would not
  // fit. Bytes 00 01 00 00 give 256 whatever the processor's byte order.
  return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
static int16_t I16(const uint8_t *b) { return (int16_t)(uint16_t)(b[0] | b[1] << 8); }

static void ReadI16(const uint8_t *b, int16_t *out, size_t count) {
  for (size_t i = 0; i < count; i++) out[i] = I16(b + 2 * i);
}

static int Refuse(char *message, const char *name, const char *why) {
  snprintf(message, NNUE_MESSAGE, "net %.200s refused: %.200s", name, why);
  return 0;
}

int NnueLoadBytes(const uint8_t *data, size_t size, const char *name, int embedded, char *message) {
  if (size < NNUE_HEADER_BYTES) return Refuse(message, name, "shorter than its header");
  if (memcmp(data, "VNN1", 4)) return Refuse(message, name, "not a net file (no VNN1 at its start)");
  uint32_t n = U32(data + 4), activation = U32(data + 8), qa = U32(data + 12), qb = U32(data + 16);
  int32_t scale = (int32_t)U32(data + 20);
  char why[200];
  if (n < 16 || n > NNUE_MAX_WIDTH || n % 16) {
    snprintf(why, sizeof why, "hidden width %lu is not a multiple of 16 from 16 to %d", (unsigned long)n,
             NNUE_MAX_WIDTH);
    return Refuse(message, name, why);
  }
  if (activation != 0) {
    snprintf(why, sizeof why, "activation %lu unknown (0 is the clipped ReLU)", (unsigned long)activation);
    return Refuse(message, name, why);
  }
  // The clipped values and the output weights are multiplied as 16-bit
  // numbers, the scales divide the sum.
  if (qa < 1 || qa > 255 || qb < 1 || qb > 32767 || scale < 1 || scale > 32767)
    return Refuse(message, name, "quantisation QA, QB or SCALE out of range");
  // The exact match keeps the reads below inside data: width 16 needs 1542 * 16 + 28 = 24700
  // bytes.
  if (size != NnueFileBytes((int)n)) {
    snprintf(why, sizeof why, "%llu bytes where a net of width %lu has %llu", (unsigned long long)size,
             (unsigned long)n, (unsigned long long)NnueFileBytes((int)n));
    return Refuse(message, name, why);
  }
  // With nothing in force slot 0 is filled; after that the slots alternate.
  NNUE_NET *net = &nets[in_force == 0 ? 1 : 0];
  const uint8_t *b = data + NNUE_HEADER_BYTES;
  ReadI16(b, net->weights, (size_t)NNUE_FEATURES * n);
  b += 2 * (size_t)NNUE_FEATURES * n;
  ReadI16(b, net->bias, n);
  b += 2 * (size_t)n;
  ReadI16(b, net->out, 2 * (size_t)n);
  b += 4 * (size_t)n;
  net->out_bias = (int32_t)U32(b);
  // The output sum is 32-bit: the largest it can reach must fit.
  int64_t largest = net->out_bias < 0 ? -(int64_t)net->out_bias : net->out_bias;
  // A clipped sum lies in 0..qa, so this total bounds the output sum at every step. With qa 255,
  // 512 weights of 32767 would give 4278059520 and be refused.
  for (uint32_t i = 0; i < 2 * n; i++) largest += (int64_t)qa * std::abs((int)net->out[i]);
  if (largest > INT32_MAX) return Refuse(message, name, "output weights so large that the sum can overflow");
  net->width = (int)n;
  net->qa = (int)qa;
  net->qb = (int)qb;
  net->scale = scale;
  net->embedded = embedded;
  // Sums kept along the search path are tagged with this number, so those of the former net fail
  // the test in Fresh, even if the same file is loaded again.
  net->generation = ++generation;
  snprintf(net->name, sizeof net->name, "%s", name);
  in_force = (int)(net - nets);
  snprintf(message, NNUE_MESSAGE, "net %.200s%s in force, width %d", name, embedded ? " (embedded)" : "", net->width);
  return 1;
}

int NnueLoadEmbedded(char *message) {
  return NnueLoadBytes(nnue_embedded_bytes, nnue_embedded_size, nnue_embedded_name, 1, message);
}

int NnueLoadFile(const char *path, char *message) {
  int64_t bytes = FileBytes(path);
  if (bytes < 0)
    return Refuse(message, path, "no readable file of that name (missing, a folder or not a regular file)");
  if (bytes > (int64_t)NnueFileBytes(NNUE_MAX_WIDTH)) {
    char why[200];
    snprintf(why, sizeof why, "%lld bytes, more than a net of the largest width has", (long long)bytes);
    return Refuse(message, path, why);
  }
  uint8_t *data = (uint8_t *)malloc((size_t)bytes + 1);
  if (!data) return Refuse(message, path, "no memory to read it");
  FILE *f = fopen(path, "rb");
  // Asking for one byte more than was measured exposes a file that has grown since: got then fails
  // the exact size test in NnueLoadBytes.
  size_t got = f ? fread(data, 1, (size_t)bytes + 1, f) : 0;
  if (f) fclose(f);
  int loaded = f ? NnueLoadBytes(data, got, path, 0, message) : Refuse(message, path, "cannot be opened");
  free(data);
  return loaded;
}

int NnueUseEvalFile(const char *path, char *message) {
  // A refused file does not fall back to the embedded net.
  return *path ? NnueLoadFile(path, message) : NnueLoadEmbedded(message);
}
