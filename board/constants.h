// Numbers with a meaning that several subsystems share: scores, node
// types, table sizes, the states of a search and of its threads, and the
// indexes of the search statistics.
#pragma once

// ---------------------------------------------------------------- scores
// A side mated at ply p scores p - MATE; the side that mates, MATE - p.
// Every score a search returns lies strictly inside -MATE .. MATE, which
// is therefore also the widest window.
enum { MATE = 10000 };
inline constexpr int MatedIn(int ply) { return ply - MATE; }
inline constexpr int MateIn(int ply) { return MATE - ply; }
// Below every real score: a value not searched yet, a miss of the table,
// and the evaluation of a side in check (which has no static score).
enum { NO_SCORE = -MATE };
// Scores from MATE_BOUND up are mates for the side to move, scores below
// -MATE_BOUND mates against it: a mate is never more than a few dozen
// plies away, so a hundred plies of room separates them from the others.
enum { MATE_BOUND = 9899 };
inline constexpr bool IsWinningMate(int score) { return score >= MATE_BOUND; }
inline constexpr bool IsLosingMate(int score) { return score < -MATE_BOUND; }
// An ending that the tablebases call won scores TABLE_WIN less the ply: above
// every evaluation, below every mate (a mate is still worth more than a
// won table, and a quicker way into a won table more than a slower one).
enum { TABLE_WIN = 9800 };
// The largest evaluation, below every table win (TABLE_WIN less the
// deepest ply) and so below every mate: a set of weights at the ends of
// its ranges, or a board of promoted queens, never reads as a won table
// or a mate.
enum { EVAL_LIMIT = TABLE_WIN - 100 };
inline constexpr int TbWinIn(int ply) { return TABLE_WIN - ply; }
inline constexpr int TbLossIn(int ply) { return ply - TABLE_WIN; }
// The root (ply 1) window never needs to reach past the root side being
// mated at once or mating with its first move.
enum { ROOT_LOWEST = MatedIn(1), ROOT_HIGHEST = MateIn(2) };
// A root move that fails low on its null window scores below every real
// score, less the further down the list it stands, so the list keeps its
// order for the next iteration.
enum { ROOT_FAILED_LOW = -11000 };

// ---------------------------------------------------------------- plies
enum {
  MAX_PLY = 70,      // ply records and principal variations; the root is ply 1
  MAX_GEN_PLY = 66,  // no node at this ply or deeper generates moves
  MAX_DEPTH = 66     // the deepest iteration a search is allowed
};

// No chess position has more legal moves than this (218 is the most known).
enum { MAX_ROOT_MOVES = 256 };

// ---------------------------------------------------------------- playing levels
// The range of UCI_Elo, the weaker levels the engine offers, and its default.
enum { ELO_LOWEST = 1350, ELO_HIGHEST = 2400, ELO_DEFAULT = 2000 };
// The most root lines a weaker level compares before it picks its move.
enum { STRENGTH_MAX_LINES = 8 };

// The longest mate a "go mate" may ask for: a mate further away than the
// search's mate scores reach is not told from other wins.
enum { MATE_SEARCH_MOVES = 49 };

// ---------------------------------------------------------------- node types
// The role a node is expected to play: on the principal variation, failing
// high (cut) or failing low (all). NODE_NONE marks the null-move child and
// the re-search of a non-PV node, which expect nothing.
enum { NODE_NONE = 0, NODE_PV = 1, NODE_CUT = 2, NODE_ALL = 3 };

// ---------------------------------------------------------------- search states
// PBlock.stop_search: why the running search ends.
enum {
  STOP_NONE = 0,      // it runs
  STOP_NORMAL = 1,    // its own end: time, depth, nodes, a mate, an easy move
  STOP_COMMAND = 2,   // a command, or the clock of a ponder or analysis search
  STOP_NO_MOVES = 3,  // the root has no legal move
  STOP_POOL = 99      // the thread pool is being ended
};
// THREAD_BLOCK.busy: what a search thread is asked to do.
// THREAD_WORK runs the work handed to the pool by StartThreadWork.
enum { THREAD_IDLE = 0, THREAD_SEARCH = 1, THREAD_WORK = 2, THREAD_END = 99 };
// THREAD_BLOCK.root_state: ROOT_SKIPPED when a helper gave up an iteration
// that the main thread is already past.
enum { ROOT_SEARCHING = 0, ROOT_SKIPPED = 99 };

// ---------------------------------------------------------------- front end
// PBlock.noise: seconds before search lines are shown; this value never.
constexpr double NOISE_SILENT = 9999;
// The colour the program plays (computer): white 0, black 1, or neither.
enum { NEITHER_SIDE = 2 };

// ---------------------------------------------------------------- statistics
// THREAD_BLOCK.stats: the counters of one thread.
enum {
  STAT_EVAL_PROBES,
  STAT_EVAL_HITS,
  STAT_HASH_PROBES,
  STAT_HASH_HITS,
  STAT_PAWN_PROBES,
  STAT_PAWN_HITS,
  STAT_TB_HITS,  // positions found in the endgame tablebases
  STAT_COUNT
};
// sstats: the sums over every thread. The node count, which a thread keeps
// in its own field, comes first, so every counter sits one place further
// on than in stats: sstats[SUM_OF + STAT_HASH_HITS].
constexpr int SUM_NODES = 0, SUM_OF = 1, SUM_COUNT = 1 + STAT_COUNT;
