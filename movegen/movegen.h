// Move generation and tactics: staged generators, attack, check, threat
// and legality tests, static exchange, perft.
#pragma once
#include "board/board.h"

struct THREAD_BLOCK;

// Generators append entries for colour and return the new list end; they
// write no terminator.
MOVE_ENTRY *GeneratePawnCaptures(const POSITION *p, int colour, MOVE_ENTRY *list);
MOVE_ENTRY *GeneratePieceCaptures(const POSITION *p, int colour, MOVE_ENTRY *list);
MOVE_ENTRY *GeneratePromotions(const POSITION *p, int colour, int all, MOVE_ENTRY *list);
MOVE_ENTRY *GenerateNonCaptures(const POSITION *p, int colour, MOVE_ENTRY *list);
// Every pseudo-legal move of the side to move into the list of the
// current ply, terminated; the next two plies' lists start behind it.
void GenerateAll(POSITION *p);

int SqAtakd(const POSITION *p, int sq, int colour);
int MoveIsLegal(POSITION *p, int side, MOVE m);
// Whether m is one of the legal moves of the position (generated into the
// list of its current ply).
int IsLegalMoveOf(POSITION *p, MOVE m);
int MoveGivesCheck(const POSITION *p, int side, const MOVE_ENTRY *entry);
int MoveIsThreat(POSITION *p, const MOVE_ENTRY *entry);
int IsMate(POSITION *p, int in_check);

extern const int16_t piece_value[8];
// Piece values in pawns for quick exchange tests: taking a piece worth
// as much as the taker at least never loses material.
extern const int exchange_value[8];
int swapoff1(POSITION *p, int side, int from, int to, BITBOARD occupied);
int swapoff(POSITION *p, int side, int from, int to);
int MoveIsSafe(POSITION *p, MOVE m);

void Perft(THREAD_BLOCK *block, int side, int ply, int depth);

// The game record on the game position (block 0).
// Takes every game move back: the game position is its start.
void TakeBackGame();
// Makes the recorded move at undo_count again when there is one and it is
// legal here (a record written over by something else is not trusted);
// the move, or 0.
MOVE ReplayGameMove();
// Moves made and taken back on the game position for other ends (perft,
// book probes) write over the recorded moves past undo_count: these keep
// them (room for UNDO_SIZE moves) and put them back.
void SaveRecordTail(MOVE *tail);
void RestoreRecordTail(const MOVE *tail);
