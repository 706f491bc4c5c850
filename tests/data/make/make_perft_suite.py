#!/usr/bin/env python3
"""Builds tests/data/perft.epd, the perft suite the tests check the engine on.

Every count in the data file is computed here by Debian's stockfish
("go perft N"), never by this engine. Positions come from three places:

  * published suites (the six standard positions of the perft tables, the
    classic perft suite and two edge-case collections), copied below with
    their published counts; stockfish's counts must agree with every
    published figure, or the script stops;
  * hand-made positions aimed at one rule each (en passant pins, castling
    through or out of check, castling rights lost to captures, every
    promotion, discovered and double checks, mate and stalemate), each
    with the legal moves that make it interesting, checked against
    stockfish's move list, and each also in its colour-mirrored form;
  * positions from random games from the start position, played by this
    script with stockfish as the move lister (fixed seed, so the same
    file comes out every time).

Every position is checked to be one the engine accepts (one king a side,
no pawn on the first or last rank, the side not to move not in check, at
most nine pieces of one kind, castling rights and en passant square that
fit the board).

Data file format, one position a line:

    <FEN, six fields> ;id <name> ;D1 <count> ;D2 <count> ...

Depths run from 1 without gaps up to the deepest depth whose count stays
within --cap leaves, and further to the deepest published depth. Lines
starting with '#' are comments.

usage: tests/data/make/make_perft_suite.py [--stockfish PATH] [--cap N]
                                   [--out tests/data/perft.epd]
"""
import argparse
import os
import random
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness import START_FEN, Stockfish, board_of, find_stockfish  # noqa: E402
DEFAULT_OUT = os.path.join(ROOT, "tests", "data", "perft.epd")
SEED = 2606
MAX_DEPTH = 8          # sparse positions stop here even under the cap
RANDOM_GAMES = 64


# --- FEN helpers ------------------------------------------------------------

def full_fen(fen):
    """Six FEN fields (move counters 0 1 when missing)."""
    f = fen.split()
    return " ".join(f[:4] + (f[4:6] if len(f) >= 6 else ["0", "1"]))


def mirror_fen(fen):
    """The same position with the colours exchanged and the board flipped."""
    f = full_fen(fen).split()
    rows = [row.swapcase() for row in reversed(f[0].split("/"))]
    side = "b" if f[1] == "w" else "w"
    rights = "".join(c for c in "KQkq" if c.swapcase() in f[2]) or "-"
    ep = f[3] if f[3] == "-" else f[3][0] + str(9 - int(f[3][1]))
    return " ".join(["/".join(rows), side, rights, ep, f[4], f[5]])


def mirror_move(move):
    return move[0] + str(9 - int(move[1])) + move[2] + str(9 - int(move[3])) + move[4:]


def refusal(fen, sf):
    """Why the engine would (rightly) refuse the position, or None."""
    f = full_fen(fen).split()
    if len(f[0].split("/")) != 8 or f[1] not in ("w", "b"):
        return "malformed"
    board = board_of(fen)
    pieces = list(board.values())
    if pieces.count("K") != 1 or pieces.count("k") != 1:
        return "not one king a side"
    if any(p in "Pp" and sq[1] in "18" for sq, p in board.items()):
        return "pawn on the first or last rank"
    if any(pieces.count(p) > 9 for p in set(pieces)):
        return "more than nine pieces of one kind"
    for right, king, rook in (("K", "e1", "h1"), ("Q", "e1", "a1"),
                              ("k", "e8", "h8"), ("q", "e8", "a8")):
        colour = str.upper if right.isupper() else str.lower
        if right in f[2] and (board.get(king) != colour("k") or board.get(rook) != colour("r")):
            return "castling right %s without king and rook at home" % right
    if f[3] != "-":
        file, rank = f[3][0], f[3][1]
        pawn, start, behind = (("p", "7", "5") if f[1] == "w" else ("P", "2", "4"))
        if rank != ("6" if f[1] == "w" else "3") or board.get(file + behind) != pawn \
                or (file + rank) in board or (file + start) in board:
            return "en passant square does not fit"
    other = f[:]
    other[1] = "b" if f[1] == "w" else "w"
    other[3] = "-"
    if sf.in_check(" ".join(other)):
        return "side not to move is in check"
    return None


# --- published positions ----------------------------------------------------

# The six positions of the published perft tables (position 4 in both
# colours), with the published counts.
STANDARD = [
    ("start", START_FEN,
     [20, 400, 8902, 197281, 4865609, 119060324, 3195901860]),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     [48, 2039, 97862, 4085603, 193690690, 8031647685]),
    ("position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
     [14, 191, 2812, 43238, 674624, 11030083, 178633661, 3009794393]),
    ("position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     [6, 264, 9467, 422333, 15833292, 706045033]),
    ("position4-mirror", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     [6, 264, 9467, 422333, 15833292, 706045033]),
    ("position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
     [44, 1486, 62379, 2103487, 89941194]),
    ("position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     [46, 2079, 89890, 3894594, 164075551, 6923051137]),
]

# Public suites with their published counts, as "FEN ;Dn count ...".
PUBLISHED = """\
# perftsuite.epd: the classic perft suite, less the standard positions above
4k3/8/8/8/8/8/8/4K2R w K - ;D1 15 ;D2 66 ;D3 1197 ;D4 7059 ;D5 133987 ;D6 764643
4k3/8/8/8/8/8/8/R3K3 w Q - ;D1 16 ;D2 71 ;D3 1287 ;D4 7626 ;D5 145232 ;D6 846648
4k2r/8/8/8/8/8/8/4K3 w k - ;D1 5 ;D2 75 ;D3 459 ;D4 8290 ;D5 47635 ;D6 899442
r3k3/8/8/8/8/8/8/4K3 w q - ;D1 5 ;D2 80 ;D3 493 ;D4 8897 ;D5 52710 ;D6 1001523
4k3/8/8/8/8/8/8/R3K2R w KQ - ;D1 26 ;D2 112 ;D3 3189 ;D4 17945 ;D5 532933 ;D6 2788982
r3k2r/8/8/8/8/8/8/4K3 w kq - ;D1 5 ;D2 130 ;D3 782 ;D4 22180 ;D5 118882 ;D6 3517770
8/8/8/8/8/8/6k1/4K2R w K - ;D1 12 ;D2 38 ;D3 564 ;D4 2219 ;D5 37735 ;D6 185867
8/8/8/8/8/8/1k6/R3K3 w Q - ;D1 15 ;D2 65 ;D3 1018 ;D4 4573 ;D5 80619 ;D6 413018
4k2r/6K1/8/8/8/8/8/8 w k - ;D1 3 ;D2 32 ;D3 134 ;D4 2073 ;D5 10485 ;D6 179869
r3k3/1K6/8/8/8/8/8/8 w q - ;D1 4 ;D2 49 ;D3 243 ;D4 3991 ;D5 20780 ;D6 367724
r3k2r/8/8/8/8/8/8/R3K2R w KQkq - ;D1 26 ;D2 568 ;D3 13744 ;D4 314346 ;D5 7594526 ;D6 179862938
r3k2r/8/8/8/8/8/8/1R2K2R w Kkq - ;D1 25 ;D2 567 ;D3 14095 ;D4 328965 ;D5 8153719 ;D6 195629489
r3k2r/8/8/8/8/8/8/2R1K2R w Kkq - ;D1 25 ;D2 548 ;D3 13502 ;D4 312835 ;D5 7736373 ;D6 184411439
r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - ;D1 25 ;D2 547 ;D3 13579 ;D4 316214 ;D5 7878456 ;D6 189224276
1r2k2r/8/8/8/8/8/8/R3K2R w KQk - ;D1 26 ;D2 583 ;D3 14252 ;D4 334705 ;D5 8198901 ;D6 198328929
2r1k2r/8/8/8/8/8/8/R3K2R w KQk - ;D1 25 ;D2 560 ;D3 13592 ;D4 317324 ;D5 7710115 ;D6 185959088
r3k1r1/8/8/8/8/8/8/R3K2R w KQq - ;D1 25 ;D2 560 ;D3 13607 ;D4 320792 ;D5 7848606 ;D6 190755813
4k3/8/8/8/8/8/8/4K2R b K - ;D1 5 ;D2 75 ;D3 459 ;D4 8290 ;D5 47635 ;D6 899442
4k3/8/8/8/8/8/8/R3K3 b Q - ;D1 5 ;D2 80 ;D3 493 ;D4 8897 ;D5 52710 ;D6 1001523
4k2r/8/8/8/8/8/8/4K3 b k - ;D1 15 ;D2 66 ;D3 1197 ;D4 7059 ;D5 133987 ;D6 764643
r3k3/8/8/8/8/8/8/4K3 b q - ;D1 16 ;D2 71 ;D3 1287 ;D4 7626 ;D5 145232 ;D6 846648
4k3/8/8/8/8/8/8/R3K2R b KQ - ;D1 5 ;D2 130 ;D3 782 ;D4 22180 ;D5 118882 ;D6 3517770
r3k2r/8/8/8/8/8/8/4K3 b kq - ;D1 26 ;D2 112 ;D3 3189 ;D4 17945 ;D5 532933 ;D6 2788982
8/8/8/8/8/8/6k1/4K2R b K - ;D1 3 ;D2 32 ;D3 134 ;D4 2073 ;D5 10485 ;D6 179869
8/8/8/8/8/8/1k6/R3K3 b Q - ;D1 4 ;D2 49 ;D3 243 ;D4 3991 ;D5 20780 ;D6 367724
4k2r/6K1/8/8/8/8/8/8 b k - ;D1 12 ;D2 38 ;D3 564 ;D4 2219 ;D5 37735 ;D6 185867
r3k3/1K6/8/8/8/8/8/8 b q - ;D1 15 ;D2 65 ;D3 1018 ;D4 4573 ;D5 80619 ;D6 413018
r3k2r/8/8/8/8/8/8/R3K2R b KQkq - ;D1 26 ;D2 568 ;D3 13744 ;D4 314346 ;D5 7594526 ;D6 179862938
r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - ;D1 26 ;D2 583 ;D3 14252 ;D4 334705 ;D5 8198901 ;D6 198328929
r3k2r/8/8/8/8/8/8/2R1K2R b Kkq - ;D1 25 ;D2 560 ;D3 13592 ;D4 317324 ;D5 7710115 ;D6 185959088
r3k2r/8/8/8/8/8/8/R3K1R1 b Qkq - ;D1 25 ;D2 560 ;D3 13607 ;D4 320792 ;D5 7848606 ;D6 190755813
1r2k2r/8/8/8/8/8/8/R3K2R b KQk - ;D1 25 ;D2 567 ;D3 14095 ;D4 328965 ;D5 8153719 ;D6 195629489
2r1k2r/8/8/8/8/8/8/R3K2R b KQk - ;D1 25 ;D2 548 ;D3 13502 ;D4 312835 ;D5 7736373 ;D6 184411439
r3k1r1/8/8/8/8/8/8/R3K2R b KQq - ;D1 25 ;D2 547 ;D3 13579 ;D4 316214 ;D5 7878456 ;D6 189224276
8/1n4N1/2k5/8/8/5K2/1N4n1/8 w - - ;D1 14 ;D2 195 ;D3 2760 ;D4 38675 ;D5 570726 ;D6 8107539
8/1k6/8/5N2/8/4n3/8/2K5 w - - ;D1 11 ;D2 156 ;D3 1636 ;D4 20534 ;D5 223507 ;D6 2594412
8/8/4k3/3Nn3/3nN3/4K3/8/8 w - - ;D1 19 ;D2 289 ;D3 4442 ;D4 73584 ;D5 1198299 ;D6 19870403
K7/8/2n5/1n6/8/8/8/k6N w - - ;D1 3 ;D2 51 ;D3 345 ;D4 5301 ;D5 38348 ;D6 588695
k7/8/2N5/1N6/8/8/8/K6n w - - ;D1 17 ;D2 54 ;D3 835 ;D4 5910 ;D5 92250 ;D6 688780
8/1n4N1/2k5/8/8/5K2/1N4n1/8 b - - ;D1 15 ;D2 193 ;D3 2816 ;D4 40039 ;D5 582642 ;D6 8503277
8/1k6/8/5N2/8/4n3/8/2K5 b - - ;D1 16 ;D2 180 ;D3 2290 ;D4 24640 ;D5 288141 ;D6 3147566
8/8/3K4/3Nn3/3nN3/4k3/8/8 b - - ;D1 4 ;D2 68 ;D3 1118 ;D4 16199 ;D5 281190 ;D6 4405103
K7/8/2n5/1n6/8/8/8/k6N b - - ;D1 17 ;D2 54 ;D3 835 ;D4 5910 ;D5 92250 ;D6 688780
k7/8/2N5/1N6/8/8/8/K6n b - - ;D1 3 ;D2 51 ;D3 345 ;D4 5301 ;D5 38348 ;D6 588695
B6b/8/8/8/2K5/4k3/8/b6B w - - ;D1 17 ;D2 278 ;D3 4607 ;D4 76778 ;D5 1320507 ;D6 22823890
8/8/1B6/7b/7k/8/2B1b3/7K w - - ;D1 21 ;D2 316 ;D3 5744 ;D4 93338 ;D5 1713368 ;D6 28861171
k7/B7/1B6/1B6/8/8/8/K6b w - - ;D1 21 ;D2 144 ;D3 3242 ;D4 32955 ;D5 787524 ;D6 7881673
K7/b7/1b6/1b6/8/8/8/k6B w - - ;D1 7 ;D2 143 ;D3 1416 ;D4 31787 ;D5 310862 ;D6 7382896
B6b/8/8/8/2K5/5k2/8/b6B b - - ;D1 6 ;D2 106 ;D3 1829 ;D4 31151 ;D5 530585 ;D6 9250746
8/8/1B6/7b/7k/8/2B1b3/7K b - - ;D1 17 ;D2 309 ;D3 5133 ;D4 93603 ;D5 1591064 ;D6 29027891
k7/B7/1B6/1B6/8/8/8/K6b b - - ;D1 7 ;D2 143 ;D3 1416 ;D4 31787 ;D5 310862 ;D6 7382896
K7/b7/1b6/1b6/8/8/8/k6B b - - ;D1 21 ;D2 144 ;D3 3242 ;D4 32955 ;D5 787524 ;D6 7881673
7k/RR6/8/8/8/8/rr6/7K w - - ;D1 19 ;D2 275 ;D3 5300 ;D4 104342 ;D5 2161211 ;D6 44956585
R6r/8/8/2K5/5k2/8/8/r6R w - - ;D1 36 ;D2 1027 ;D3 29215 ;D4 771461 ;D5 20506480 ;D6 525169084
7k/RR6/8/8/8/8/rr6/7K b - - ;D1 19 ;D2 275 ;D3 5300 ;D4 104342 ;D5 2161211 ;D6 44956585
R6r/8/8/2K5/5k2/8/8/r6R b - - ;D1 36 ;D2 1027 ;D3 29227 ;D4 771368 ;D5 20521342 ;D6 524966748
6kq/8/8/8/8/8/8/7K w - - ;D1 2 ;D2 36 ;D3 143 ;D4 3637 ;D5 14893 ;D6 391507
6KQ/8/8/8/8/8/8/7k b - - ;D1 2 ;D2 36 ;D3 143 ;D4 3637 ;D5 14893 ;D6 391507
K7/8/8/3Q4/4q3/8/8/7k w - - ;D1 6 ;D2 35 ;D3 495 ;D4 8349 ;D5 166741 ;D6 3370175
6qk/8/8/8/8/8/8/7K b - - ;D1 22 ;D2 43 ;D3 1015 ;D4 4167 ;D5 105749 ;D6 419369
K7/8/8/3Q4/4q3/8/8/7k b - - ;D1 6 ;D2 35 ;D3 495 ;D4 8349 ;D5 166741 ;D6 3370175
8/8/8/8/8/K7/P7/k7 w - - ;D1 3 ;D2 7 ;D3 43 ;D4 199 ;D5 1347 ;D6 6249
8/8/8/8/8/7K/7P/7k w - - ;D1 3 ;D2 7 ;D3 43 ;D4 199 ;D5 1347 ;D6 6249
K7/p7/k7/8/8/8/8/8 w - - ;D1 1 ;D2 3 ;D3 12 ;D4 80 ;D5 342 ;D6 2343
7K/7p/7k/8/8/8/8/8 w - - ;D1 1 ;D2 3 ;D3 12 ;D4 80 ;D5 342 ;D6 2343
8/2k1p3/3pP3/3P2K1/8/8/8/8 w - - ;D1 7 ;D2 35 ;D3 210 ;D4 1091 ;D5 7028 ;D6 34834
8/8/8/8/8/K7/P7/k7 b - - ;D1 1 ;D2 3 ;D3 12 ;D4 80 ;D5 342 ;D6 2343
8/8/8/8/8/7K/7P/7k b - - ;D1 1 ;D2 3 ;D3 12 ;D4 80 ;D5 342 ;D6 2343
K7/p7/k7/8/8/8/8/8 b - - ;D1 3 ;D2 7 ;D3 43 ;D4 199 ;D5 1347 ;D6 6249
7K/7p/7k/8/8/8/8/8 b - - ;D1 3 ;D2 7 ;D3 43 ;D4 199 ;D5 1347 ;D6 6249
8/2k1p3/3pP3/3P2K1/8/8/8/8 b - - ;D1 5 ;D2 35 ;D3 182 ;D4 1091 ;D5 5408 ;D6 34822
8/8/8/8/8/4k3/4P3/4K3 w - - ;D1 2 ;D2 8 ;D3 44 ;D4 282 ;D5 1814 ;D6 11848
4k3/4p3/4K3/8/8/8/8/8 b - - ;D1 2 ;D2 8 ;D3 44 ;D4 282 ;D5 1814 ;D6 11848
8/8/7k/7p/7P/7K/8/8 w - - ;D1 3 ;D2 9 ;D3 57 ;D4 360 ;D5 1969 ;D6 10724
8/8/k7/p7/P7/K7/8/8 w - - ;D1 3 ;D2 9 ;D3 57 ;D4 360 ;D5 1969 ;D6 10724
8/8/3k4/3p4/3P4/3K4/8/8 w - - ;D1 5 ;D2 25 ;D3 180 ;D4 1294 ;D5 8296 ;D6 53138
8/3k4/3p4/8/3P4/3K4/8/8 w - - ;D1 8 ;D2 61 ;D3 483 ;D4 3213 ;D5 23599 ;D6 157093
8/8/3k4/3p4/8/3P4/3K4/8 w - - ;D1 8 ;D2 61 ;D3 411 ;D4 3213 ;D5 21637 ;D6 158065
k7/8/3p4/8/3P4/8/8/7K w - - ;D1 4 ;D2 15 ;D3 90 ;D4 534 ;D5 3450 ;D6 20960
8/8/7k/7p/7P/7K/8/8 b - - ;D1 3 ;D2 9 ;D3 57 ;D4 360 ;D5 1969 ;D6 10724
8/8/k7/p7/P7/K7/8/8 b - - ;D1 3 ;D2 9 ;D3 57 ;D4 360 ;D5 1969 ;D6 10724
8/8/3k4/3p4/3P4/3K4/8/8 b - - ;D1 5 ;D2 25 ;D3 180 ;D4 1294 ;D5 8296 ;D6 53138
8/3k4/3p4/8/3P4/3K4/8/8 b - - ;D1 8 ;D2 61 ;D3 411 ;D4 3213 ;D5 21637 ;D6 158065
8/8/3k4/3p4/8/3P4/3K4/8 b - - ;D1 8 ;D2 61 ;D3 483 ;D4 3213 ;D5 23599 ;D6 157093
k7/8/3p4/8/3P4/8/8/7K b - - ;D1 4 ;D2 15 ;D3 89 ;D4 537 ;D5 3309 ;D6 21104
7k/3p4/8/8/3P4/8/8/K7 w - - ;D1 4 ;D2 19 ;D3 117 ;D4 720 ;D5 4661 ;D6 32191
7k/8/8/3p4/8/8/3P4/K7 w - - ;D1 5 ;D2 19 ;D3 116 ;D4 716 ;D5 4786 ;D6 30980
k7/8/8/7p/6P1/8/8/K7 w - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
k7/8/7p/8/8/6P1/8/K7 w - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
k7/8/8/6p1/7P/8/8/K7 w - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
k7/8/6p1/8/8/7P/8/K7 w - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
k7/8/8/3p4/4p3/8/8/7K w - - ;D1 3 ;D2 15 ;D3 84 ;D4 573 ;D5 3013 ;D6 22886
k7/8/3p4/8/8/4P3/8/7K w - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4271 ;D6 28662
7k/3p4/8/8/3P4/8/8/K7 b - - ;D1 5 ;D2 19 ;D3 117 ;D4 720 ;D5 5014 ;D6 32167
7k/8/8/3p4/8/8/3P4/K7 b - - ;D1 4 ;D2 19 ;D3 117 ;D4 712 ;D5 4658 ;D6 30749
k7/8/8/7p/6P1/8/8/K7 b - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
k7/8/7p/8/8/6P1/8/K7 b - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
k7/8/8/6p1/7P/8/8/K7 b - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
k7/8/6p1/8/8/7P/8/K7 b - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
k7/8/8/3p4/4p3/8/8/7K b - - ;D1 5 ;D2 15 ;D3 102 ;D4 569 ;D5 4337 ;D6 22579
k7/8/3p4/8/8/4P3/8/7K b - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4271 ;D6 28662
7k/8/8/p7/1P6/8/8/7K w - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
7k/8/p7/8/8/1P6/8/7K w - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
7k/8/8/1p6/P7/8/8/7K w - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
7k/8/1p6/8/8/P7/8/7K w - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
k7/7p/8/8/8/8/6P1/K7 w - - ;D1 5 ;D2 25 ;D3 161 ;D4 1035 ;D5 7574 ;D6 55338
k7/6p1/8/8/8/8/7P/K7 w - - ;D1 5 ;D2 25 ;D3 161 ;D4 1035 ;D5 7574 ;D6 55338
3k4/3pp3/8/8/8/8/3PP3/3K4 w - - ;D1 7 ;D2 49 ;D3 378 ;D4 2902 ;D5 24122 ;D6 199002
7k/8/8/p7/1P6/8/8/7K b - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
7k/8/p7/8/8/1P6/8/7K b - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
7k/8/8/1p6/P7/8/8/7K b - - ;D1 5 ;D2 22 ;D3 139 ;D4 877 ;D5 6112 ;D6 41874
7k/8/1p6/8/8/P7/8/7K b - - ;D1 4 ;D2 16 ;D3 101 ;D4 637 ;D5 4354 ;D6 29679
k7/7p/8/8/8/8/6P1/K7 b - - ;D1 5 ;D2 25 ;D3 161 ;D4 1035 ;D5 7574 ;D6 55338
k7/6p1/8/8/8/8/7P/K7 b - - ;D1 5 ;D2 25 ;D3 161 ;D4 1035 ;D5 7574 ;D6 55338
3k4/3pp3/8/8/8/8/3PP3/3K4 b - - ;D1 7 ;D2 49 ;D3 378 ;D4 2902 ;D5 24122 ;D6 199002
8/Pk6/8/8/8/8/6Kp/8 w - - ;D1 11 ;D2 97 ;D3 887 ;D4 8048 ;D5 90606 ;D6 1030499
n1n5/1Pk5/8/8/8/8/5Kp1/5N1N w - - ;D1 24 ;D2 421 ;D3 7421 ;D4 124608 ;D5 2193768 ;D6 37665329
8/PPPk4/8/8/8/8/4Kppp/8 w - - ;D1 18 ;D2 270 ;D3 4699 ;D4 79355 ;D5 1533145 ;D6 28859283
n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - ;D1 24 ;D2 496 ;D3 9483 ;D4 182838 ;D5 3605103 ;D6 71179139
8/Pk6/8/8/8/8/6Kp/8 b - - ;D1 11 ;D2 97 ;D3 887 ;D4 8048 ;D5 90606 ;D6 1030499
n1n5/1Pk5/8/8/8/8/5Kp1/5N1N b - - ;D1 24 ;D2 421 ;D3 7421 ;D4 124608 ;D5 2193768 ;D6 37665329
8/PPPk4/8/8/8/8/4Kppp/8 b - - ;D1 18 ;D2 270 ;D3 4699 ;D4 79355 ;D5 1533145 ;D6 28859283
n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - ;D1 24 ;D2 496 ;D3 9483 ;D4 182838 ;D5 3605103 ;D6 71179139
1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 ;D1 10 ;D2 63 ;D3 533 ;D4 3508 ;D5 30821
# edge_cases.epd: mirrored pairs around checks, pins, en passant and castling
r6r/1b2k1bq/8/8/7B/8/8/R3K2R b KQ - ;D1 8 ;D2 192 ;D3 8355 ;D4 206081
r3k2r/8/8/7b/8/8/1B2K1BQ/R6R w kq - ;D1 8 ;D2 192 ;D3 8355 ;D4 206081
8/8/8/2k5/2pP4/8/B7/4K3 b - d3 ;D1 8 ;D2 72 ;D3 492 ;D4 5380
4k3/b7/8/2Pp4/2K5/8/8/8 w - d6 ;D1 8 ;D2 72 ;D3 492 ;D4 5380
r1bqkbnr/pppppppp/n7/8/8/P7/1PPPPPPP/RNBQKBNR w KQkq - ;D1 19 ;D2 380 ;D3 8163 ;D4 182327
rnbqkbnr/1ppppppp/p7/8/8/N7/PPPPPPPP/R1BQKBNR b KQkq - ;D1 19 ;D2 380 ;D3 8163 ;D4 182327
r3k2r/p1pp1pb1/bn2Qnp1/2qPN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQkq - ;D1 5 ;D2 259 ;D3 11766 ;D4 563603
r3k2r/pppbbppp/2n5/1P2p3/2Qpn3/BN2qNP1/P1PP1PB1/R3K2R w KQkq - ;D1 5 ;D2 259 ;D3 11766 ;D4 563603
2kr3r/p1ppqpb1/bn2Qnp1/3PN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQ - ;D1 44 ;D2 2385 ;D3 99756 ;D4 5144430
r3k2r/pppbbppp/2n5/1P2p3/3pn3/BN2qNP1/P1PPQPB1/2KR3R w kq - ;D1 44 ;D2 2385 ;D3 99756 ;D4 5144430
rnb2k1r/pp1Pbppp/2p5/q7/2B5/8/PPPQNnPP/RNB1K2R w KQ - ;D1 39 ;D2 1577 ;D3 63647 ;D4 2433142
rnb1k2r/pppqnNpp/8/2b5/Q7/2P5/PP1pBPPP/RNB2K1R b kq - ;D1 39 ;D2 1577 ;D3 63647 ;D4 2433142
2r5/3pk3/8/2P5/8/2K5/8/8 w - - ;D1 9 ;D2 163 ;D3 1349 ;D4 23718
8/8/2k5/8/2p5/8/3PK3/2R5 b - - ;D1 9 ;D2 163 ;D3 1349 ;D4 23718
3k4/8/8/K1Pp3r/8/8/8/8 w - d6 ;D1 6 ;D2 94 ;D3 578 ;D4 9833
8/8/8/8/k1pP3R/8/8/3K4 b - d3 ;D1 6 ;D2 94 ;D3 578 ;D4 9833
rn1qkbnr/ppp1pppp/8/8/4p1b1/5Q2/PPPP1PPP/RNBK1BNR w kq - ;D1 24 ;D2 822 ;D3 21485 ;D4 740359
rnbk1bnr/pppp1ppp/5q2/4P1B1/8/8/PPP1PPPP/RN1QKBNR b KQ - ;D1 24 ;D2 822 ;D3 21485 ;D4 740359
rnbqk2r/ppp1nNpp/8/2b5/8/2P5/PP1pBPPP/RNBQ1K1R b kq - ;D1 44 ;D2 1486 ;D3 62379 ;D4 2103487
r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 b - - ;D1 46 ;D2 2079 ;D3 89890 ;D4 3894594
3k4/3p4/8/K1P4r/8/8/8/8 b - - ;D1 18 ;D2 92 ;D3 1670 ;D4 10138 ;D5 185429 ;D6 1134888
8/8/8/8/k1p4R/8/3P4/3K4 w - - ;D1 18 ;D2 92 ;D3 1670 ;D4 10138 ;D5 185429 ;D6 1134888
8/8/4k3/8/2p5/8/B2P2K1/8 w - - ;D1 13 ;D2 102 ;D3 1266 ;D4 10276 ;D5 135655 ;D6 1015133
8/b2p2k1/8/2P5/8/4K3/8/8 b - - ;D1 13 ;D2 102 ;D3 1266 ;D4 10276 ;D5 135655 ;D6 1015133
8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 ;D1 15 ;D2 126 ;D3 1928 ;D4 13931 ;D5 206379 ;D6 1440467
8/5k2/8/2Pp4/2B5/1K6/8/8 w - d6 ;D1 15 ;D2 126 ;D3 1928 ;D4 13931 ;D5 206379 ;D6 1440467
5k2/8/8/8/8/8/8/4K2R w K - ;D1 15 ;D2 66 ;D3 1198 ;D4 6399 ;D5 120330 ;D6 661072
4k2r/8/8/8/8/8/8/5K2 b k - ;D1 15 ;D2 66 ;D3 1198 ;D4 6399 ;D5 120330 ;D6 661072
3k4/8/8/8/8/8/8/R3K3 w Q - ;D1 16 ;D2 71 ;D3 1286 ;D4 7418 ;D5 141077 ;D6 803711
r3k3/8/8/8/8/8/8/3K4 b q - ;D1 16 ;D2 71 ;D3 1286 ;D4 7418 ;D5 141077 ;D6 803711
r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - ;D1 26 ;D2 1141 ;D3 27826 ;D4 1274206
r3k2r/7b/8/8/8/8/1B4BQ/R3K2R b KQkq - ;D1 26 ;D2 1141 ;D3 27826 ;D4 1274206
r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - ;D1 44 ;D2 1494 ;D3 50509 ;D4 1720476
r3k2r/8/5Q2/8/8/3q4/8/R3K2R w KQkq - ;D1 44 ;D2 1494 ;D3 50509 ;D4 1720476
2K2r2/4P3/8/8/8/8/8/3k4 w - - ;D1 11 ;D2 133 ;D3 1442 ;D4 19174 ;D5 266199 ;D6 3821001
3K4/8/8/8/8/8/4p3/2k2R2 b - - ;D1 11 ;D2 133 ;D3 1442 ;D4 19174 ;D5 266199 ;D6 3821001
8/8/1P2K3/8/2n5/1q6/8/5k2 b - - ;D1 29 ;D2 165 ;D3 5160 ;D4 31961 ;D5 1004658
5K2/8/1Q6/2N5/8/1p2k3/8/8 w - - ;D1 29 ;D2 165 ;D3 5160 ;D4 31961 ;D5 1004658
4k3/1P6/8/8/8/8/K7/8 w - - ;D1 9 ;D2 40 ;D3 472 ;D4 2661 ;D5 38983 ;D6 217342
8/k7/8/8/8/8/1p6/4K3 b - - ;D1 9 ;D2 40 ;D3 472 ;D4 2661 ;D5 38983 ;D6 217342
8/P1k5/K7/8/8/8/8/8 w - - ;D1 6 ;D2 27 ;D3 273 ;D4 1329 ;D5 18135 ;D6 92683
8/8/8/8/8/k7/p1K5/8 b - - ;D1 6 ;D2 27 ;D3 273 ;D4 1329 ;D5 18135 ;D6 92683
K1k5/8/P7/8/8/8/8/8 w - - ;D1 2 ;D2 6 ;D3 13 ;D4 63 ;D5 382 ;D6 2217
8/8/8/8/8/p7/8/k1K5 b - - ;D1 2 ;D2 6 ;D3 13 ;D4 63 ;D5 382 ;D6 2217
8/k1P5/8/1K6/8/8/8/8 w - - ;D1 10 ;D2 25 ;D3 268 ;D4 926 ;D5 10857 ;D6 43261 ;D7 567584
8/8/8/8/1k6/8/K1p5/8 b - - ;D1 10 ;D2 25 ;D3 268 ;D4 926 ;D5 10857 ;D6 43261 ;D7 567584
8/8/2k5/5q2/5n2/8/5K2/8 b - - ;D1 37 ;D2 183 ;D3 6559 ;D4 23527
8/5k2/8/5N2/5Q2/2K5/8/8 w - - ;D1 37 ;D2 183 ;D3 6559 ;D4 23527
1k6/1b6/8/8/7R/8/8/4K2R b K - ;D1 13 ;D2 284 ;D3 3529 ;D4 85765 ;D5 1063513
4k2r/8/8/7r/8/8/1B6/1K6 w k - ;D1 13 ;D2 284 ;D3 3529 ;D4 85765 ;D5 1063513
# special_moves_cw.epd: the entries not already above
1k6/8/8/8/R7/1n6/8/R3K3 b Q - ;D5 346695
r3k3/8/1N6/r7/8/8/8/1K6 w q - ;D5 346695
8/p7/8/1P6/K1k3p1/6P1/7P/8 w - - ;D8 8103790
r3k2r/p6p/8/B7/1pp1p3/3b4/P6P/R3K2R w KQkq - ;D6 77054993
8/5p2/8/2k3P1/p3K3/8/1P6/8 b - - ;D8 64451405
r3k2r/pb3p2/5npp/n2p4/1p1PPB2/6P1/P2N1PBP/R3K2R b KQkq - ;D6 867640754
rnbqkbnr/pppp1pp1/8/3Pp2p/3Q4/8/PPP1PPPP/RNB1KBNR w KQkq e6 ;D1 44 ;D2 1307 ;D3 51845 ;D4 1549650 ;D5 59257777 ;D6 1801085024
"""


def published_positions():
    out = []
    source, index = None, 0
    for line in PUBLISHED.splitlines():
        if line.startswith("#"):
            source = line[2:].split(".")[0].split()[0]
            index = 0
            continue
        parts = line.split(";")
        counts = {}
        for part in parts[1:]:
            depth, count = part.split()
            counts[int(depth[1:])] = int(count)
        index += 1
        out.append(("%s.%d" % (source, index), full_fen(parts[0]), counts))
    return out


# --- hand-made positions ----------------------------------------------------

# (name, FEN, moves that must be legal, moves that must not be legal).
# Every one is also used colour-mirrored.
HAND = [
    # En passant.
    ("ep-rank-pin", "8/8/3p4/KPp4r/1R3p1k/8/4P1P1/8 w - c6 0 1", ["b5b6"], ["b5c6"]),
    ("ep-rank-pin-king-left", "8/8/8/8/kpP4R/8/8/7K b - c3 0 1", ["b4b3"], ["b4c3"]),
    ("ep-takes-checking-pawn", "8/8/8/4k3/3Pp3/8/8/4K3 b - d3 0 1", ["e4d3", "e5d4"], ["e4e3"]),
    ("ep-along-diagonal-pin", "8/8/6k1/8/3Pp3/8/8/1B2K3 b - d3 0 1", ["e4d3"], ["e4e3"]),
    ("ep-off-diagonal-pin", "8/8/6k1/8/4pP2/8/8/1B2K3 b - f3 0 1", [], ["e4f3", "e4e3"]),
    ("ep-uncovers-bishop", "7k/8/4b3/3pP3/8/8/K7/8 w - d6 0 1", ["a2b3"], ["e5d6"]),
    ("ep-discovered-check", "4k3/8/8/3pP3/8/8/8/4RK2 w - d6 0 1", ["e5d6"], []),
    ("ep-double-check", "8/4k3/8/3pP3/8/8/8/4RK2 w - d6 0 1", ["e5d6"], []),
    ("ep-two-takers", "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", ["c5d6", "e5d6"], []),
    # Castling.
    ("castle-through-check", "1k3r2/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1c1"], ["e1g1"]),
    ("castle-into-check", "1k4r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1c1"], ["e1g1"]),
    ("castle-b1-attacked", "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1c1", "e1g1"], []),
    ("castle-d1-attacked", "1k1r4/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1g1"], ["e1c1"]),
    ("castle-out-of-check", "1k2r3/8/8/8/8/8/8/R3K2R w KQ - 0 1", [], ["e1g1", "e1c1"]),
    ("castle-rook-attacked", "1k5r/8/8/8/8/8/8/R3K2R w KQ - 0 1", ["e1g1", "e1c1", "h1h8"], []),
    ("castle-b1-occupied", "1k6/8/8/8/8/8/8/RN2K2R w KQ - 0 1", ["e1g1"], ["e1c1"]),
    ("castle-rights-knights-take-rooks", "r3k2r/8/6N1/8/8/6n1/8/R3K2R w KQkq - 0 1",
     ["g6h8", "e1c1"], ["e1g1"]),
    ("castle-rights-promotions-take-rooks", "r3k2r/1P6/8/8/8/8/6p1/R3K2R w KQkq - 0 1",
     ["b7a8q", "b7a8n", "b7b8r", "e1c1"], ["e1g1"]),
    # Promotions.
    ("promote-all", "1r2k3/2P5/8/8/8/8/5p2/3K2R1 w - - 0 1",
     ["c7c8q", "c7c8r", "c7c8b", "c7c8n", "c7b8q", "c7b8r", "c7b8b", "c7b8n"], []),
    ("promote-knight-check", "1r6/2P1k3/8/8/8/8/5p2/3K2R1 w - - 0 1", ["c7c8n", "c7b8n"], []),
    ("promote-pinned-pawn", "5b2/6P1/7K/8/8/8/8/k7 w - - 0 1", ["g7f8q", "g7f8n"], ["g7g8q"]),
    ("promote-blocked-push", "rnb1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", ["b7a8q", "b7c8n"], ["b7b8q"]),
    # Checks.
    ("discovered-and-double-check", "4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1", ["e2b5", "e2h5"], []),
    ("in-double-check", "3qk3/8/5N2/8/8/8/8/4RK2 b - - 0 1", ["e8f7", "e8f8"], ["d8f6", "e8e7"]),
    ("discovered-check-pawn-push", "7k/8/8/8/3P4/8/1B6/K7 w - - 0 1", ["d4d5"], []),
    ("pinned-knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", ["e1d1"], ["e2c3", "e2g1"]),
    # No legal move: every count is 0.
    ("checkmate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", [], ["g1f3"]),
    ("stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", [], ["h8g8"]),
    ("smothered-mate", "6rk/5Npp/8/8/8/8/8/7K b - - 0 1", [], ["g8f8"]),
]


def hand_positions():
    out = []
    for name, fen, has, lacks in HAND:
        out.append(("hand." + name, full_fen(fen), has, lacks))
        out.append(("hand." + name + "-mirror", mirror_fen(fen),
                    [mirror_move(m) for m in has], [mirror_move(m) for m in lacks]))
    return out


# --- random games -----------------------------------------------------------

def random_positions(sf, rng, count):
    """Positions from random games. Half the games pick moves uniformly;
    the other half prefer captures and promotions, then pawn moves, so
    they reach endings with promotions. A game stops at its drawn length,
    at mate or stalemate, and sometimes early at a check or when a
    promotion is at hand, so that those are well represented."""
    out = []
    for game in range(count):
        greedy = game % 2 == 1
        plies = rng.randint(6, 140 if greedy else 90)
        fen, check = START_FEN, False
        for ply in range(plies + 1):
            moves = sf.legal_moves(fen)
            if not moves or ply == plies:
                break
            if ply >= 6 and ((check and rng.random() < 0.15)
                             or (any(len(m) == 5 for m in moves) and rng.random() < 0.3)):
                break
            if greedy:
                board = board_of(fen)
                sharp = [m for m in moves if len(m) == 5 or m[2:4] in board
                         or (board[m[:2]] in "Pp" and m[0] != m[2])]
                pawn = [m for m in moves if board[m[:2]] in "Pp"]
                if sharp and rng.random() < 0.5:
                    moves = sharp
                elif pawn and rng.random() < 0.4:
                    moves = pawn
            fen, check = sf.play(fen, rng.choice(moves))
        out.append(("random.%d%s" % (game + 1, "-check" if check else ""), full_fen(fen)))
    return out


# --- counting ---------------------------------------------------------------

def count_depths(sf, fen, cap, published):
    """Counts for depth 1, 2, ... while they stay within the cap (at most
    MAX_DEPTH), and on to the deepest published depth. A depth whose count
    is expected (from the last branching factor) to pass the cap is not
    computed."""
    counts = []
    last_published = max(published, default=0)
    for depth in range(1, max(MAX_DEPTH, last_published) + 1):
        if depth > last_published:
            if depth > MAX_DEPTH or (counts and counts[-1] == 0 and depth > 4):
                break
            if len(counts) >= 2 and counts[-2] and counts[-1] * counts[-1] / counts[-2] > cap:
                break
        n = sf.perft(fen, depth)
        if depth > last_published and n > cap:
            break
        if depth in published and published[depth] != n:
            sys.exit("stockfish disagrees with the published count: %s depth %d: "
                     "published %d, stockfish %d" % (fen, depth, published[depth], n))
        counts.append(n)
    return counts


def collector(sf, refused):
    """(entries, add): add(name, fen, extra) appends (name, fen, extra) to
    entries unless the position (its first four fields) is there already;
    a position refused (refused(fen, sf) gives the reason) ends the script."""
    entries, seen = [], set()

    def add(name, fen, extra):
        key = " ".join(fen.split()[:4])
        if key in seen:
            return
        why = refused(fen, sf)
        if why:
            sys.exit("%s: %s: %s" % (name, fen, why))
        seen.add(key)
        entries.append((name, fen, extra))
    return entries, add


def check_moves(sf, name, fen, has, lacks):
    """Ends the script unless stockfish lists every move of has and none of
    lacks as legal in fen."""
    legal = set(sf.legal_moves(fen))
    missing = [m for m in has if m not in legal]
    extra = [m for m in lacks if m in legal]
    if missing or extra:
        sys.exit("%s: %s: legal moves %s, must have %s, must lack %s"
                 % (name, fen, sorted(legal), missing, extra))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--stockfish", help="stockfish program (default: from PATH or /usr/games)")
    ap.add_argument("--cap", type=int, default=25_000_000,
                    help="deepest depth kept is the last one with at most this many leaves"
                         " (published depths are kept beyond it)")
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()

    path = find_stockfish(args.stockfish)
    if not path:
        sys.exit("stockfish not found (apt-get install stockfish)")
    sf = Stockfish(path)
    version = sf.identify()
    rng = random.Random(SEED)
    started = time.time()

    entries, add = collector(sf, refusal)     # (name, fen, published counts)

    for name, fen, counts in STANDARD:
        add("standard." + name, fen, {d + 1: n for d, n in enumerate(counts)})
    for name, fen, counts in published_positions():
        add(name, fen, counts)
    for name, fen, has, lacks in hand_positions():
        check_moves(sf, name, fen, has, lacks)
        add(name, fen, {})
    for name, fen in random_positions(sf, rng, RANDOM_GAMES):
        add(name, fen, {})

    lines = [
        "# Perft suite: leaf counts of the legal move tree, per depth.",
        "# Format: <FEN, six fields> ;id <name> ;D1 <count> ;D2 <count> ...",
        "# Depths run from 1 without gaps. Counts computed by %s (go perft)," % version,
        "# agreeing with every published count of the source suites.",
        "# Generated by tests/data/make/make_perft_suite.py (cap %d leaves); do not edit by hand." % args.cap,
        "# Names: standard.* the published perft tables, perftsuite.* edge_cases.*",
        "# special_moves_cw.* public suites, hand.* single-rule positions (with",
        "# colour mirrors), random.* positions from random games (-check: in check).",
    ]
    for i, (name, fen, published) in enumerate(entries):
        counts = count_depths(sf, fen, args.cap, published)
        lines.append("%s ;id %s %s" % (fen, name,
                                       " ".join(";D%d %d" % (d + 1, n) for d, n in enumerate(counts))))
        print("%3d/%d %-40s %s" % (i + 1, len(entries), name, counts[-1]), file=sys.stderr)
    sf.close()
    with open(args.out, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("%d positions written to %s in %.0f s" % (len(entries), args.out, time.time() - started),
          file=sys.stderr)


if __name__ == "__main__":
    main()
