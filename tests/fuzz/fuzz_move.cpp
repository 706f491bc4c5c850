// Move texts, typed (coordinate and algebraic forms) and as game-file
// tokens, read against a fixed set of positions: a move read is a legal
// move of the position, the position is left as it was, and the move's own
// algebraic text reads back to it.
#include <cstring>
#include <vector>
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "records/control.h"
#include "search/search.h"
#include "tests/fuzz/fuzz_common.h"

// Positions with promotions, both castlings, en passant, pinned pieces and
// three like pieces that reach one square.
static const char *const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "4k3/Q5Q1/8/8/8/8/8/Q6K w - -",
    "4k3/8/8/8/1N3N2/8/1N3N2/4K3 w - -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "4k3/1P6/8/8/8/8/6p1/4K2R b K -",
    "2r1k3/1P6/8/8/4n3/8/8/R3K2R w KQ -",
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartUp();
  if (size < 1) return 0;
  PBlock.protocol = data[0] & 1 ? PROTOCOL_UCI : PROTOCOL_CONSOLE;
  const char *fen = positions[(data[0] >> 1) % (sizeof positions / sizeof *positions)];
  std::string input = FirstLine(data + 1, size - 1);
  if (input.size() > 200) return 0;
  POSITION *p = GamePosition();
  FuzzCheck(SetPosition(p, fen) == 1, "a fixed position is refused", fen);
  POSITION before = *p;

  // Typed text is edited in place (a promotion letter gains its "="): the
  // buffer has exactly the room the reader is promised.
  std::vector<char> typed(input.begin(), input.end());
  typed.resize(input.size() + 2, 0);
  MOVE m;
  bool read = data[0] & 0x80 ? ReadGameMove(input.c_str(), &m) : IsValidMove(typed.data(), &m);
  FuzzCheck(!memcmp(&before, p, sizeof before), "reading a move changed the position", input);
  if (!read) return 0;
  FuzzCheck(IsLegalMoveOf(p, m), "a move read is not legal", std::string(fen) + " : " + input);
  char coord[16], san[16], file_form[16], rank_form[16];
  GenMoveStrings(p, m, coord, san, file_form, rank_form);
  MOVE again;
  FuzzCheck(ReadGameMove(san, &again) && again == m, "a move's own text reads as another move",
            std::string(fen) + " : " + input + " -> " + san);
  return 0;
}
