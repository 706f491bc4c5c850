// Offline tools: runs over files of positions that end the program when
// they are done.
#pragma once
#include "board/board.h"
#include "eval/eval.h"

// "-anepd": searches every position of PBlock.epd_file under the search
// limits in force, counts the "bm" moves found, writes the missed lines to
// "unsolved.epd" and prints a summary.
void Run_EPD_Suite();

// The same loop without the summary: the average difference between the
// results stored with the positions ("tune") and the results predicted
// from the engine's scores. 1.0 when a file cannot be opened, 0.0 when the
// file holds no usable line. Prints nothing of its own when noise is 9999.
double Analyze_EPD_File();

// The result predicted for the side to move from a score in centipawns.
double PredictedResult(int score);

// "-match": A and B, both copies of the default parameter set, play up to
// 8000 games from the book at a node limit per move; the games go to
// PBlock.match_file. 0 when the match ran, 1 when the file cannot be opened.
int Tune_3();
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
void MatchLine(char *text, int games, int a_wins, int b_wins, int draws);
