// Shared set-up and helpers of the unit tests.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "board/board.h"
#include "frontend/console.h"
#include "frontend/display.h"
#include "frontend/input.h"
#include "frontend/record.h"
#include "frontend/session.h"
#include "frontend/startup.h"
#include "frontend/uci.h"
#include "movegen/movegen.h"
#include "movegen/notation.h"
#include "output/output.h"
#include "records/control.h"
#include "records/globals.h"
#include "records/records.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timing.h"
#include "search/ttable.h"

inline POSITION *Game() { return GamePosition(); }

// Sets the game position up and fails the test when the text is refused.
inline POSITION *Load(const char *fen) {
  POSITION *p = Game();
  EXPECT_EQ(SetPosition(p, fen), 1) << fen << ": " << SetupError();
  return p;
}

// A move word from coordinate text such as "e2e4" or "e7e8q".
inline MOVE M(const char *text) {
  MOVE m = (MOVE)((((text[1] - '1') * 8 + (text[0] - 'a')) << 8) | ((text[3] - '1') * 8 + (text[2] - 'a')));
  switch (text[4]) {
    case 'q': m |= PROMO_Q; break;
    case 'n': m |= PROMO_N; break;
    case 'b': m |= PROMO_B; break;
    case 'r': m |= PROMO_R; break;
  }
  return m;
}

inline std::string Fen(const POSITION *p) {
  char text[100];
  MakeEPD(p, text);
  return text;
}

// Pseudo-legal moves of the side to move, in generation order.
inline std::vector<MOVE_ENTRY> Generated(POSITION *p) {
  GenerateAll(p);
  std::vector<MOVE_ENTRY> list;
  for (MOVE_ENTRY *e = p->ply_stack[p->ply].list; e->move != END_OF_LIST; e++) list.push_back(*e);
  return list;
}

inline std::vector<MOVE> LegalMoves(POSITION *p) {
  std::vector<MOVE> legal;
  for (auto &e : Generated(p))
    if (MoveIsLegal(p, p->stm, e.move)) legal.push_back(e.move);
  return legal;
}

inline std::string CoordText(MOVE m) {
  char text[16];
  return MoveToStr(m, text);
}

std::vector<std::string> ReadDataLines(const char *name);
// rtable[0] as start-up drew it (a later table resize draws new keys).
extern BITBOARD first_key_at_startup;
