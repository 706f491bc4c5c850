// The board editor: pieces placed and removed line by line on a plain
// board, which becomes the game position through the FEN reader.
#include <cstring>
#include "frontend/editor.h"
#include "frontend/input.h"
#include "frontend/session.h"
#include "output/output.h"
#include "records/records.h"

// One "w ..." or "b ..." line: each word after the colour is a piece
// letter and a square (Pa2); any letter other than a piece's empties the
// square. A word without a square on the board ends the line.
static void PlacePieces(POSITION *plain, int colour, const char *words) {
  const char *s = words;
  for (;;) {
    while (IsBlank(*s)) s++;
    if (!*s) return;
    int n = (int)strcspn(s, " \t");
    char file = n > 1 ? s[1] : 0, rank = n > 2 ? s[2] : 0;
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') {
      ShowMessageF("no square in %.*s, rest of line ignored", n > 16 ? 16 : n, s);
      return;
    }
    int sq = (rank - '1') * 8 + (file - 'a');
    const char *type = strchr(bchar + 1, s[0] | 0x20);
    plain->board[sq] = type ? (uint8_t)(colour * 8 + (type - bchar)) : 0;
    s += n;
  }
}

void EditBoard() {
  POSITION *game = GamePosition();
  // Only the fields FEN writes are used: the board may hold what the
  // position record cannot (no king, a dozen knights) until it is checked.
  POSITION plain = {};
  memcpy(plain.board, game->board, sizeof plain.board);
  plain.stm = game->stm;
  plain.castle = game->castle;
  plain.chess960 = game->chess960;
  memcpy(plain.castle_rook, game->castle_rook, sizeof plain.castle_rook);
  plain.ep_sq = game->ep_sq;

  ShowMessage("\n\n");
  ShowMessage(".                    end edit");
  ShowMessage("#                    clear board");
  ShowMessage("w  Pa2 Pb2 Kc2       white, pieces");
  ShowMessage("b  Pa7 Pb7 Kc7       black, pieces");
  // The end of input ends the edit as "." does.
  for (const char *line; (line = NextInputLine()) && line[0] != '.';) {
    while (IsBlank(*line)) line++;
    if (line[0] == '#') {
      ClearBoard(&plain);
    } else if (line[0] == 'w' || line[0] == 'b') {
      plain.stm = line[0] == 'b';
      PlacePieces(&plain, plain.stm, line + strcspn(line, " \t"));
    }
  }

  // In standard chess a right needs its king and rook on their squares
  // (the FEN reader would give KQkq to any king on its first rank and the
  // outermost rook beside it). The FEN reader drops the other rights and an
  // en-passant square the new board does not support, and refuses a board
  // no game can reach.
  for (int i = 0; i < 4 && !plain.chess960; i++) {
    int c = i >> 1;
    if (plain.board[init_king_sq[c]] != c * 8 + KING || plain.board[plain.castle_rook[i]] != c * 8 + ROOK)
      plain.castle &= (uint8_t) ~(1 << i);
  }
  char fen[100];
  MakeEPD(&plain, fen);
  SetGamePosition(fen);
}
