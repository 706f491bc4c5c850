// Offline tools: runs over files of positions that end the program when
// they are done.
#pragma once
#include <cstdint>
#include <cstdio>
#include "board/board.h"
#include "eval/eval.h"
#include "eval/paramfile.h"

// What the front end hands the tools at start-up. ToolPollQuit reads the
// input while a tool runs (the tuner, an EPD run, a match): only "quit" is
// read, and it stops the search and ends the run after the work in
// progress; any other line is refused with the one line refusal. The end
// of input is no quit. ToolShowBoard draws a position for the console's
// EPD run. Left null (a test linking the tools alone), no input is read
// and no board drawn.
extern void (*ToolPollQuit)(const char *refusal);
extern void (*ToolShowBoard)(const POSITION *p);

// "-anepd": searches every position of PBlock.epd_file under the search
// limits in force, counts the "bm" moves found, writes the missed lines to
// "unsolved.epd" and prints a summary. 0 when the file could not be read or
// "unsolved.epd" written whole (said in one line), or standard output
// failed; else 1. Lines are read whole, however long.
int Run_EPD_Suite();

// The same loop without the summary: the average difference between the
// results stored with the positions ("tune") and the results predicted
// from the engine's scores. 1.0 when a file cannot be opened, 0.0 when the
// file holds no usable line. Prints nothing of its own when noise is 9999.
double Analyze_EPD_File();

// The tuner's positions: the lines of PBlock.epd_file that
// Analyze_EPD_File would read, held in memory; their number, or -1 when the
// file cannot be read (TuneSetFailure is then the one line that says why). TuneSetError measures the same error as
// Analyze_EPD_File on them, shared among the "Threads" search threads, with
// the same result for any number of threads.
int LoadTuneSet();
const char *TuneSetFailure();
double TuneSetError();
void FreeTuneSet();
// The positions held, their stored results in file order, and one pass
// over them that leaves every position's quiescence score (for the side to
// move) in the array returned, the same for any number of threads.
int TuneSetCount();
const double *TuneSetResults();
const int *ScoreTuneSet();

// The number of positions Analyze_EPD_File would read from
// PBlock.epd_file; -1 when it cannot be opened.
int CountEPDPositions();

// The result predicted for the side to move from a score in centipawns.
double PredictedResult(int score);

// ---------------------------------------------------------------- PGN scan
// "-scan_pgn1/2/3 FILE": reads the games of a PGN file with the engine
// scores in their comments and writes, by mode, the games again with
// suspicious moves marked ("tmp.pgn"), training positions labelled with
// the result ("tmp.epd"), or every position until the score leaves +-500
// ("tmp.epd"). 0 after a one-line report when a file cannot be used or the
// output cannot be written whole.
int Scan_PGN_File(const char *file, int mode);

// The score a move comment gives the move, from the point of view of the
// side that made it, in centipawns (held within +-9999): 0 for a book
// move, "eval N," from White's point of view, "+0.35/14" in pawns before
// the depth; -29999 when the comment holds no score.
int PGNCommentScore(const char *text, int black_move);

// ---------------------------------------------------------------- tuner
// The trial step of a weight p: s = 0.02|p| + 0.51, returned rounded half
// away from zero.
int TuneStep(int p, double *s);
// The change of the working value v for the gradient g, held within +-s.
double TuneChange(double g, double v, double s);

// "-tune": fixed-step gradient descent of all 45 weights against the
// positions of PBlock.epd_file for `passes` passes, every pass logged to
// "tune.log"; a typed "quit" drops the pass in progress. error is the
// function measured (TuneSetError for the program). 0 after a one-line
// report when "tune.log" or the positions cannot be used, or "tune.log"
// cannot be written (the tuner stops there).
int GradientTune(int passes, double (*error)());
// Both tuners' start: "tune.log" created (null after a one-line report
// when it cannot be), the search output off and the depth at 0.
FILE *StartTuneLog();
// The parameter file of the weights after the last whole pass, beside
// "tune.log": "tune.params".
extern const char tuned_file[];
// Writes the 45 weights of set as "tune.params" after the header's comment
// lines: under another name first, then renamed over the last file, so that
// a quit or a crash never leaves half a file. 0 after a one-line report.
int WriteTunedFile(const PERSONALITY *set, const char *header);
int Tune_2();

// "-tune_mse": the 45 weights against the mean squared difference between
// stored and predicted results, K fitted once before the first pass,
// every MSE_HELD_OUT_EVERY-th run of MSE_HELD_OUT_RUN positions held out,
// a prior (MsePrior) on moving a weight from its start; finite-difference
// gradients with Adam steps of about each weight's trial step; stops after
// a few passes without a better held-out error (or after max_passes). A set
// of fewer than ten runs is held out in shorter runs, a tenth of the set. The
// best set goes to "tune.params" when it improves and stays in force;
// "tune.log" logs K and every pass and ends with the best set. 0 after a
// one-line report when a file cannot be used or written (0 without one
// when standard output failed: the caller says so).
enum { MSE_HELD_OUT_EVERY = 10, MSE_HELD_OUT_RUN = 64, MSE_PRIOR_FLOOR = 20 };
static const double MSE_PRIOR = 0.02;
// The price of a weight at value that started at start: MSE_PRIOR times
// the square of the move over (|start| + MSE_PRIOR_FLOOR).
double MsePrior(int value, int start);
int Tune_MSE();
int MseTune(int max_passes);
// Whether position i of n is held out, and the length of the held-out runs.
bool MseHeldOut(int i, int n);
int MseHeldOutRun(int n);
double MsePrediction(double k, int score);
// The mean squared error of the training positions (held_out 0) or the
// held-out ones (1), and the K that makes the training error least.
double MseError(const int *score, const double *result, int n, double k, int held_out);
double FitK(const int *score, const double *result, int n);
// One Adam step for a gradient at pass 1, 2, ...: the change of the
// working value in units of the weight's step size (about -1..1).
struct ADAM_STATE {
  double m, v;
};
double AdamStep(ADAM_STATE *a, double gradient, int pass);

// Console "tune": a bracketing search over the values v0 - n .. v0 + n of
// one weight, printing every trial; the weight keeps its value, the best
// value found is returned.
int LineSearch(const char *name, int16_t *weight, int n, double (*error)());
// The console command: "tune.epd", depth 0 and no output stay in force.
void TuneCommand(const char *name, int range);
// "-match": A and B play up to 8000 games from the book at a node limit
// drawn for each move; the games go to PBlock.match_file, whose tags name
// each player's parameter file, and the last line says how many of the
// games were distinct. 0 when the match ran, 1 when the file cannot be
// opened or a game cannot be written to it (the match stops there).
int Tune_3();
// The sets of A and B and the files they came from (null for the built-in
// defaults); without a call both play the built-in defaults.
void MatchPlayers(const PERSONALITY *a, const char *a_file, const PERSONALITY *b, const char *b_file);
// The state of a match game after the side to move's search gave score and
// move: it goes on, the side to move wins or loses, or it is drawn.
enum { MATCH_ON, MATCH_WIN, MATCH_LOSS, MATCH_DRAW };
int MatchDecision(const POSITION *p, int score, MOVE move);
// One move of a match game with the given weights: a book move while the
// game is young (use_book), no move at a third repetition, else a search
// to the node limit. The result is left in PBlock (best_score, pv[1]).
void MatchSearch(const PERSONALITY *weights, int use_book);
// The error bar of a score after a number of games, and the statistics
// line "%4d games,  %3d %3d %3d  %0.3f (+/- %0.3f) %c".
double MatchError(int games);
// How many of count game keys differ from one another.
int DistinctGames(const uint64_t *keys, int count);
void MatchLine(char *text, int games, int a_wins, int b_wins, int draws);

// ---------------------------------------------------------------- bench
// "bench [DEPTH]": every position of bench_positions searched to the depth
// limit (BENCH_DEPTH by default) under the settings ReadSwitches gives the
// command, one line per position, then the totals as the last line:
// "Bench: N nodes N nps". 0 when it ran.
enum { BENCH_POSITIONS = 40 };
extern const char *const bench_positions[BENCH_POSITIONS];
int RunBench();
