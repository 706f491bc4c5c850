// FEN and EPD set-up: a refused text leaves the position exactly as it
// was; an accepted one gives a whole record whose FEN reads back to the
// same position and keys.
#include <cstring>
#include "search/search.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzStartUp();
  std::string text = FirstLine(data, size);
  static const char *const before_texts[] = {fen_opn, "4k3/8/8/3pP3/8/8/8/4K2R w K d6 0 1"};
  POSITION *p = GamePosition();
  SetPosition(p, before_texts[size % 2]);
  POSITION before = *p;
  if (!SetPosition(p, text.c_str())) {
    FuzzCheck(!memcmp(&before, p, sizeof before), "a refused text changed the position", text);
    FuzzCheck(SetupError()[0] != 0, "a refusal without a reason", text);
    return 0;
  }
  const char *what = "";
  FuzzCheck(CheckPosition(p, &what), what, text);
  FuzzCheck(p->undo_count == 0, "history left after set-up", text);
  std::string fen = PositionText(p);
  POSITION first = *p;
  FuzzCheck(SetPosition(p, fen.c_str()) == 1, "the written FEN is refused", text + " -> " + fen);
  FuzzCheck(PositionText(p) == fen, "the written FEN reads back differently", text + " -> " + fen);
  FuzzCheck(GetFullHash(p) == GetFullHash(&first) && p->pawn_hash == first.pawn_hash &&
                !memcmp(p->board, first.board, sizeof p->board) && p->fifty == first.fifty,
            "the written FEN reads back to other keys", text + " -> " + fen);
  // Castling: the same rights, rooks and rules (standard or Chess960).
  FuzzCheck(p->castle == first.castle && p->chess960 == first.chess960 &&
                !memcmp(p->castle_rook, first.castle_rook, sizeof p->castle_rook) &&
                !memcmp(p->castle_mask, first.castle_mask, sizeof p->castle_mask),
            "the written FEN reads back to other castling", text + " -> " + fen);
  return 0;
}
