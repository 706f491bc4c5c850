// Syzygy endgame tablebases, read through the Fathom prober: the folders
// in use, the probe settings, the root's choice of the moves that keep the
// table's result, and the win/draw/loss probe of the interior search.
#pragma once
#include "board/board.h"
#include "records/records.h"

// The settings of the UCI options: the least remaining depth of a probe in
// the search, whether a win or loss that the fifty-move rule spoils counts
// as a draw, and the most pieces a probed position may have.
struct TB_SETTINGS {
  int probe_depth;
  int rule50;
  int probe_limit;
};
extern TB_SETTINGS tb_settings;
// Their values until an option changes them: probes at every depth, the
// fifty-move rule kept, positions of up to seven pieces.
enum { TB_PROBE_DEPTH_DEFAULT = 1, TB_RULE50_DEFAULT = 1, TB_PROBE_LIMIT_DEFAULT = 7 };

// The most pieces of a position that is probed: the largest table loaded,
// at most the probe limit; 0 while no table is loaded, so that a search
// without tables tests nothing else.
extern int tb_cardinality;

// Loads the tables of a list of folders (separated as the system
// separates search paths); empty or "<empty>" unloads them. Each folder
// that cannot be read, holds no table or holds unusable table files is
// named in one "info string" line; the tables of the others are used.
// No search may run meanwhile.
void SetTablebasePath(const char *folders);
void SetTablebaseLimit(int pieces);

// Whether a position is one the tables answer: few enough pieces and no
// castling right (the tables know of none).
inline bool TablebasePosition(const POSITION *p) { return !p->castle && CountBits(Occupied(p)) <= tb_cardinality; }

// The interior search's probe of a position just after a capture or a
// pawn move (the win/draw/loss tables know nothing of the fifty-move
// count): 1 with the score for the side to move at ply and the bound it
// is (a win is at least TbWinIn(ply), a loss at most TbLossIn(ply), a
// draw exact), 0 when the tables have no answer. Counts a hit.
int ProbeWDL(THREAD_BLOCK *block, const POSITION *p, int ply, int *score, int *bound);

// The tables' verdict on a game position for its side to move: 0 lost,
// 1 drawn, 2 won; -1 when they do not answer it. A win or a loss that the
// fifty-move rule spoils is a draw while Syzygy50MoveRule is on.
int ProbeGameResult(const POSITION *p);

// Root of the next search (the game position, before the threads start):
// when the tables answer it, its moves are ranked, those that keep its
// result first, the quickest way to the next capture or pawn move first.
void ProbeRoot(const POSITION *p);
// Keeps in a root list (count legal moves, ended by END_OF_LIST) only the
// moves of the best rank among them, in ProbeRoot's order, or with
// all_ranks every ranked move, best rank first (multi-PV shows them all);
// returns how many are left. The main thread counts the root's probes as
// hits.
int KeepTablebaseMoves(THREAD_BLOCK *block, MOVE_ENTRY *list, int count, int all_ranks);
// The end of the run of moves of a root list from "from" on that share
// its rank, null when the root is not ranked: a multi-PV line is the best
// of its rank, so that no line of a worse result comes before a better.
MOVE_ENTRY *RankEnd(MOVE_ENTRY *from);
// The score shown for a root line with first move m: when the tables rank
// it, the table's result (a win or a loss on the scale of the search's
// table scores, a draw the draw score, a result the fifty-move rule spoils
// just beside it, as Syzygy50MoveRule says), unless the search found a
// mate; otherwise the search's score.
int TablebaseRootScore(MOVE m, int score);
