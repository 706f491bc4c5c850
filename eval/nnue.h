// The network evaluation: a net of 768 inputs (colour, piece type and
// square, seen from each side), one hidden layer of N clipped sums per
// side and one output, in integer arithmetic. The net file ("VNN1"):
// a 24-byte header (magic, width N, activation, QA, QB, SCALE), int16
// feature weights [768][N], int16 hidden biases [N], int16 output weights
// [2N] (the side to move's N first), int32 output bias; little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include "board/board.h"
#include "records/records.h"

enum { NNUE_FEATURES = 768, NNUE_HEADER_BYTES = 24, NNUE_MESSAGE = 512, NNUE_NAME = 160 };
// Net scores stay clear of the tablebase and mate scores.
enum { NNUE_SCORE_LIMIT = 9000 };

struct NNUE_NET {
  int width;          // N, a multiple of 16 from 16 to NNUE_MAX_WIDTH
  int qa, qb, scale;  // activation ceiling, output weight scale, centipawn scale
  int32_t out_bias;
  uint32_t generation;   // a new number for every net loaded
  char name[NNUE_NAME];  // the embedded net's file name, or the file loaded
  int embedded;
  int16_t bias[NNUE_MAX_WIDTH];
  int16_t out[2 * NNUE_MAX_WIDTH];
  int16_t weights[(int)NNUE_FEATURES * (int)NNUE_MAX_WIDTH];  // feature-major: N per feature
};

// The file size of a net of width n.
inline size_t NnueFileBytes(int n) {
  return NNUE_HEADER_BYTES + 2 * 768 * (size_t)n + 2 * (size_t)n + 4 * (size_t)n + 4;
}

// The net in force (null only when none could be loaded) and the switch
// "Use NNUE". Both change only while no search runs.
const NNUE_NET *NnueNet();
extern int nnue_enabled;
// The evaluation of the playing level of the search in force, which
// overrides "Use NNUE": -1 none (the option holds), 0 built-in, 1 net.
extern int nnue_level;
// Whether Evaluate uses the net.
inline bool NnueInUse() { return (nnue_level < 0 ? nnue_enabled : nnue_level) && NnueNet(); }

// The net built into the program (eval/net_embedded.cpp, written by
// scripts/embed_net.py from a file of nets/).
extern const unsigned char nnue_embedded_bytes[];
extern const size_t nnue_embedded_size;
extern const char nnue_embedded_name[];

// Loading puts a net in force: 1 on success, with a line for the user in
// message; 0 when the bytes are refused (message says why, in one line),
// and the net in force stays as it was.
int NnueLoadBytes(const uint8_t *data, size_t size, const char *name, int embedded, char *message);
int NnueLoadFile(const char *path, char *message);
int NnueLoadEmbedded(char *message);
// The option EvalFile: a file, or the embedded net for an empty name.
int NnueUseEvalFile(const char *path, char *message);

// The feature of a piece of colour c and type t on sq seen from
// perspective: own pieces first, the board turned for Black.
inline int NnueFeature(int perspective, int c, int t, int sq) {
  return (c == perspective ? 0 : 384) + (t - 1) * 64 + (perspective == WHITE ? sq : sq ^ 56);
}

// Sums of both perspectives of a position from scratch (width entries
// each).
void NnueRefresh(const NNUE_NET *net, const POSITION *p, int16_t *white, int16_t *black);
// The output for the sums of the side to move (us) and of the other side,
// in centipawns from the side to move's view, not yet limited.
int NnueOutput(const NNUE_NET *net, const int16_t *us, const int16_t *them);
// The net's score of a position for the side to move, from scratch.
int NnueEvaluatePosition(const POSITION *p);
// The net's score for side of the thread's position at ply, from the
// sums of the nearest earlier ply on the path that holds them, updated by
// the moves made since (or from scratch when none does); leaves the sums
// of every ply passed through for the next evaluations.
int NnueEvaluate(THREAD_BLOCK *thread, int side, int ply);
// Brings the sums of ply (1 to MAX_PLY - 1) up to date the same way.
void NnueUpdate(THREAD_BLOCK *thread, int ply);
