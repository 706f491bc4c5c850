// The net loader: a refused file leaves the net in force as it was, with
// one line saying why; an accepted one evaluates every position within
// the net's score range, and its sums kept along a line of moves equal
// the sums from scratch whatever its weights (16-bit sums that wrap).
// The first byte chooses the form: even, the rest is the file as it is;
// odd, the rest's first 24 bytes are the header (its width taken to 16..256)
// and the rest is repeated to fill the file's size, so that inputs the
// fuzzer can reach are nets of every width.
#include <cstring>
#include <vector>
#include "eval/nnue.h"
#include "records/records.h"
#include "tests/fuzz/fuzz_common.h"

// A line of moves through castling, an en passant capture and a
// promotion with capture, with a null move among them.
static const char *const line_fen = "r3k2r/1P4pp/8/3pP3/8/8/6PP/R3K2R w KQkq d6 0 1";
static const MOVE line_moves[] = {(MOVE)(36 << 8 | 43), 0, (MOVE)(4 << 8 | 6), (MOVE)(60 << 8 | 62),
                                  (MOVE)(49 << 8 | 56 | PROMO_N)};

static void CheckLine() {
  THREAD_BLOCK *t = ThreadData[0];
  POSITION *p = &t->position;
  SetPosition(p, line_fen);
  const NNUE_NET *net = NnueNet();
  std::vector<int16_t> white(net->width), black(net->width);
  for (int i = 0; i <= 5; i++) {
    int score = NnueEvaluate(t, p->stm, p->ply);
    FuzzCheck(score >= -NNUE_SCORE_LIMIT && score <= NNUE_SCORE_LIMIT, "a score out of range", std::to_string(score));
    FuzzCheck(score == NnueEvaluatePosition(p), "the kept sums give another score", PositionText(p));
    NnueRefresh(net, p, white.data(), black.data());
    const int16_t *kept = t->nnue.values + (size_t)p->ply * 2 * net->width;
    FuzzCheck(!memcmp(kept, white.data(), 2 * net->width) && !memcmp(kept + net->width, black.data(), 2 * net->width),
              "the kept sums are not the sums from scratch", PositionText(p));
    if (i == 5) break;
    if (line_moves[i]) MakeMove(p, line_moves[i]);
    else MakeNullMove(p);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartUp();
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) {
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), NNUE_HEADER_BYTES));
    head.resize(NNUE_HEADER_BYTES, 0);
    int width = 16 * (1 + head[4] % 16);
    head[4] = (uint8_t)width, head[5] = head[6] = head[7] = 0;
    std::vector<uint8_t> body(bytes.begin() + std::min<size_t>(bytes.size(), NNUE_HEADER_BYTES), bytes.end());
    if (body.empty()) body.push_back(0);
    bytes = head;
    while (bytes.size() < NnueFileBytes(width)) bytes.push_back(body[bytes.size() % body.size()]);
  }
  const NNUE_NET *before = NnueNet();
  uint32_t generation = before->generation;
  char message[NNUE_MESSAGE] = "";
  if (!NnueLoadBytes(bytes.data(), bytes.size(), "fuzz.nnue", 0, message)) {
    FuzzCheck(NnueNet() == before && before->generation == generation, "a refused net changed the net in force",
              message);
    FuzzCheck(message[0] && !strchr(message, '\n'), "a refusal not said in one line", message);
    return 0;
  }
  FuzzCheck(NnueNet()->width >= 16 && NnueNet()->width <= NNUE_MAX_WIDTH, "a width out of range", message);
  CheckLine();
  NnueLoadEmbedded(message);
  return 0;
}
