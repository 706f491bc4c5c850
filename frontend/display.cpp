// The console's board picture and evaluation breakdown.
#include <cstdio>
#include <cstring>
#include <string>
#include "eval/nnue.h"
#include "frontend/display.h"
#include "output/output.h"
#include "records/control.h"
#include "records/records.h"
#include "search/search.h"
#include "search/threads.h"

// White pieces by type, black pieces by type (the black pawn is 'o' so it
// stands out from the empty-square marks); empty squares alternate + and -.
static const char white_chars[] = "-PNBRQK";
// Both strings are indexed by piece type; entry 0 only fills the place of type 0, as BoardChar
// handles empty squares before it looks here.
static const char black_chars[] = "-onbrqk";

static char BoardChar(const POSITION *p, int sq) {
  int code = p->board[sq];
  if (code) return PieceColour(code) ? black_chars[PieceType(code)] : white_chars[PieceType(code)];
  // a1 has rank and file 0, an even sum, and so shows as '+'.
  return ((Rank(sq) + File(sq)) % 2 == 0) ? '+' : '-';
}

void ShowBoard(const POSITION *p) {
  // The picture takes 152 characters with its line ends, the side to move and the final NUL, which
  // leaves 248 for the EPD line in front.
  char text[400];
  MakeEPD(p, text);
  char *o = text + strlen(text);
  *o++ = '\n';
  // Rows run from rank 8 down, so White's side is at the bottom.
  for (int r = 7; r >= 0; r--) {
    *o++ = ' ';
    for (int f = 0; f < 8; f++) {
      *o++ = ' ';
      *o++ = BoardChar(p, r * 8 + f);
    }
    *o++ = '\n';
  }
  strcpy(o, p->stm ? "black\n" : "white\n");
  ShowMessage(text);
}

// Piece letters of the side with more of each kind, queen to pawn.
static void MaterialLetters(const POSITION *p, char *white, char *black) {
  static const struct {
    int shift;
    char letter;
  } kinds[5] = {{16, 'Q'}, {12, 'R'}, {8, 'B'}, {4, 'N'}, {0, 'P'}};
  for (auto &k : kinds) {
    // mtl_sig packs one count into every four bits, pawns lowest. Only the surplus is written: two
    // rooks against one put a single R in white, and equal counts put nothing in either text.
    int w = (p->mtl_sig[WHITE] >> k.shift) & 15, b = (p->mtl_sig[BLACK] >> k.shift) & 15;
    for (; w > b; w--) *white++ = k.letter;
    for (; b > w; b--) *black++ = k.letter;
  }
  *white = *black = 0;
}

static std::string SquareList(const char *title, BITBOARD squares) {
  std::string text = title;
  // PopLSB removes each square as it returns it, which ends the loop. The bitboard is passed by
  // value, so the caller's copy survives.
  while (squares) {
    text += "  ";
    text += tbl[PopLSB(&squares)];
  }
  return text + "\n";
}

void ShowEvalInfo() {
  const POSITION *p = GamePosition();
  EVAL_BREAKDOWN &info = PBlock.breakdown;
  // The breakdown is shared and is read back after the search below, so terms left from an earlier
  // call must go first. draw_adj then gets 1.0, neutral for a factor, where zero would not be.
  memset(&info, 0, sizeof info);
  info.draw_adj = 1.0;
  int8_t depth = PBlock.max_depth;
  // The search runs at depth 0, just enough to evaluate the position, and the user's depth limit
  // is put back afterwards. A return added in between would lose that limit.
  PBlock.max_depth = 0;
  InitSearch();
  SearchIterations();
  PBlock.max_depth = depth;
  THREAD_BLOCK *block = ThreadData[1];

  char line[256];
  std::string text;
  snprintf(line, sizeof line, "\neval= %d, qscore= %d, stage= %d, draw_adj= %0.2f\n\n", block->root_eval,
           block->best_score, info.stage, info.draw_adj);
  text += line;
  // The net's score of the position beside the built-in breakdown.
  if (const NNUE_NET *net = NnueNet()) {
    // A loaded net is shown even while it is not in use, with "on" or "off" telling which; without
    // a net the line is left out.
    snprintf(line, sizeof line, "nnue= %d (net %s%s, width %d, Use NNUE %s)\n\n", NnueEvaluatePosition(p), net->name,
             net->embedded ? ", embedded" : "", net->width, NnueInUse() ? "on" : "off");
    text += line;
  }
  if (info.hung_pieces) text += SquareList("hung pieces on: ", info.hung_pieces);
  if (info.pinned_pieces) text += SquareList("pinned pieces on :", info.pinned_pieces);
  if (info.free_pawn_rank[0] > 0 || info.free_pawn_rank[1] > 0) {
    snprintf(line, sizeof line, "free pawn ranks are W: %d, B: %d\n", info.free_pawn_rank[0], info.free_pawn_rank[1]);
    text += line;
  }
  text += "           white    black     diff\n";
  char white[40], black[40];
  MaterialLetters(p, white, black);
  // The last number is White's minus Black's, so a positive one favours White; the rows below
  // follow the same rule.
  snprintf(line, sizeof line, "mtl=       %5d    %5d    %5d   (%s :: %s)\n", info.material[0], info.material[1],
           info.material[0] - info.material[1], white, black);
  text += line;
  // Each row points at a white and black pair inside the breakdown, so another term needs only one
  // more entry.
  struct {
    const char *label;
    const int16_t *values;
  } rows[] = {{"pos=       ", info.positional}, {"pawns=     ", info.pawns},  {"knights=   ", info.knights},
              {"bishops=   ", info.bishops},    {"rooks=     ", info.rooks},  {"queens=    ", info.queens},
              {"kings=     ", info.kings},      {"passers=   ", info.passers}};
  for (auto &r : rows) {
    snprintf(line, sizeof line, "%s%5d    %5d    %5d\n", r.label, r.values[0], r.values[1], r.values[0] - r.values[1]);
    text += line;
  }
  for (int rank = 7; rank >= 0; rank--) {
    for (int f = 0; f < 8; f++) {
      text += ' ';
      text += BoardChar(p, rank * 8 + f);
    }
    text += "    ";
    for (int f = 0; f < 8; f++) {
      int sq = rank * 8 + f;
      // Both forms are five characters wide, which keeps the columns in line.
      if (p->board[sq]) snprintf(line, sizeof line, " %4d", info.square_value[sq]);
      else snprintf(line, sizeof line, "    -");
      text += line;
    }
    text += '\n';
  }
  text += p->stm ? "black\n" : "white\n";
  ShowMessage(text.c_str());
}

void ShowPosition() {
  // With debug set this is more than a display: it runs a search and overwrites PBlock.breakdown.
  if (PBlock.debug) ShowEvalInfo();
  else ShowBoard(GamePosition());
}
