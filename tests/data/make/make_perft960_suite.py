#!/usr/bin/env python3
"""Builds tests/data/perft960.epd, the Chess960 perft suite the tests check
the engine on.

Every count in the data file is computed here by Debian's stockfish with
UCI_Chess960 on ("go perft N"), never by this engine. Positions come from
three places:

  * all 960 start positions (numbered 0 to 959 in the usual scheme, 518
    being the standard one), to depth 4; their castling fields alternate
    between KQkq and the rooks' files (HAha), so both ways of writing them
    are read;
  * hand-made positions aimed at one castling rule each (king on the b- or
    g-file, king and rook next to each other or trading squares, a rook
    hiding an attack on the king's destination, castling through an
    attacked square or out of check, a blocked rook, a third rook beside
    the castling one, a rook captured on its corner), each with the legal
    moves that make it interesting, checked against stockfish's move list,
    and each also in its colour-mirrored form;
  * middlegame positions from random games from random start positions,
    played by this script with stockfish as the move lister (fixed seed):
    the moves prefer to clear the first rank and to keep the king and
    rooks at home, so most positions keep some castling rights.

Data file format, one position a line, as tests/data/perft.epd:

    <FEN, six fields> ;id <name> ;D1 <count> ;D2 <count> ...

Depths run from 1 without gaps up to the deepest depth whose count stays
within --cap leaves (at most 5). Lines starting with '#' are comments.

usage: tests/data/make/make_perft960_suite.py [--stockfish PATH] [--cap N]
                                      [--out tests/data/perft960.epd]
"""
import argparse
import os
import random
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness import Stockfish, board_of, chess960_fen, chess960_row, find_stockfish  # noqa: E402
from make_perft_suite import check_moves, collector, mirror_move  # noqa: E402
DEFAULT_OUT = os.path.join(ROOT, "tests", "data", "perft960.epd")
SEED = 960
MAX_DEPTH = 5
START_DEPTH = 4
RANDOM_GAMES = 90


# --- start positions ----------------------------------------------------------

def start_fen(n):
    """Start position n, its castling field alternating between KQkq and
    the rooks' files."""
    return chess960_fen(n, shredder=n % 2 == 1)


# --- FEN helpers --------------------------------------------------------------

def mirror_fen(fen):
    """The same position with the colours exchanged and the board flipped."""
    f = fen.split()
    rows = [row.swapcase() for row in reversed(f[0].split("/"))]
    side = "b" if f[1] == "w" else "w"
    rights = f[2] if f[2] == "-" else "".join(sorted(f[2].swapcase(), key=lambda c: (c.islower(), c)))
    ep = f[3] if f[3] == "-" else f[3][0] + str(9 - int(f[3][1]))
    return " ".join(["/".join(rows), side, rights, ep, f[4], f[5]])


def castling_moves(fen, moves):
    """The castling moves among moves (the king onto its own rook)."""
    board = board_of(fen)
    side = fen.split()[1]
    king, rook = ("K", "R") if side == "w" else ("k", "r")
    return [m for m in moves if board.get(m[:2]) == king and board.get(m[2:4]) == rook]


def refusal(fen, sf):
    """Why the engine would (rightly) refuse the position, or None."""
    f = fen.split()
    board = board_of(fen)
    pieces = list(board.values())
    if pieces.count("K") != 1 or pieces.count("k") != 1:
        return "not one king a side"
    if any(p in "Pp" and sq[1] in "18" for sq, p in board.items()):
        return "pawn on the first or last rank"
    other = f[:]
    other[1] = "b" if f[1] == "w" else "w"
    other[3] = "-"
    if sf.in_check(" ".join(other)):
        return "side not to move is in check"
    return None


# --- hand-made positions --------------------------------------------------------

# (name, FEN, legal moves it must have, moves it must not have); castling
# is written as the king taking its own rook.
HAND = [
    ("king-b1-both-sides", "4k3/8/8/8/8/8/8/RK5R w HA - 0 1", ["b1a1", "b1h1"], []),
    ("king-g1-stays", "4k3/8/8/8/8/8/8/R5KR w HA - 0 1", ["g1h1", "g1a1"], []),
    ("king-f1-rook-g1-trade", "4k3/8/8/8/8/8/8/4NKR1 w G - 0 1", ["f1g1"], []),
    ("king-d1-rook-c1-trade", "4k3/8/8/8/8/8/8/2RK4 w C - 0 1", ["d1c1"], []),
    ("king-c1-stays", "4k3/8/8/8/8/8/8/1RK5 w B - 0 1", ["c1b1"], []),
    ("king-d1-long", "4k3/8/8/8/8/8/8/R2K4 w A - 0 1", ["d1a1"], []),
    ("rook-hides-attack", "4k3/8/8/8/8/8/8/rRK4R w HB - 0 1", ["c1h1"], ["c1b1"]),
    ("through-attacked-square", "4k3/8/8/8/7b/8/8/1K4R1 w G - 0 1", [], ["b1g1"]),
    ("rook-destination-attacked", "3rk3/8/8/8/8/8/8/RK6 w A - 0 1", ["b1a1"], []),
    ("rook-way-blocked", "4k3/8/8/8/8/8/8/RN4K1 w A - 0 1", [], ["g1a1"]),
    ("third-rook-outside", "4k3/8/8/8/8/8/8/R3K1RR w G - 0 1", ["e1g1"], ["e1h1"]),
    ("in-check", "4k3/8/8/8/8/8/8/r3K1R1 w G - 0 1", [], ["e1g1"]),
    ("rook-captured-on-corner", "1r2k1r1/8/8/3b4/8/8/8/1R3K1R b HBgb - 0 1", ["d5h1", "e8g8", "e8b8"], []),
    ("both-sides-full", "rk2r3/pppbqppp/2n2n2/3pp3/3PP3/2N2N2/PPPBQPPP/RK2R3 w EAea - 0 1",
     ["b1a1", "b1e1"], []),
    ("queen-guards-way", "1k1r4/8/8/8/8/8/5q2/1K1R4 w D - 0 1", [], ["b1d1"]),
]


def hand_positions():
    for name, fen, has, lacks in HAND:
        yield "hand." + name, fen, has, lacks
        yield ("hand.%s-mirror" % name, mirror_fen(fen),
               [mirror_move(m) for m in has], [mirror_move(m) for m in lacks])


# --- positions from games -------------------------------------------------------

def random_positions(sf, rng, count):
    """Positions from random games from random start positions. Moves
    that bring a piece off the first rank (other than the king and the
    rooks) are preferred, king and rook moves avoided, castling taken now
    and then; each game stops at a random ply between 6 and 30."""
    out = []
    for game in range(count):
        fen = start_fen(rng.randrange(960))
        plies = rng.randint(6, 30)
        for ply in range(plies):
            moves = sf.legal_moves(fen)
            if not moves:
                break
            board = board_of(fen)
            castles = castling_moves(fen, moves)
            home = "1" if fen.split()[1] == "w" else "8"
            develop = [m for m in moves if m[1] == home and board[m[:2]] in "NBQnbq"]
            quiet = [m for m in moves if board[m[:2]] not in "KRkr"]
            if castles and rng.random() < 0.1:
                choice = castles
            elif develop and rng.random() < 0.6:
                choice = develop
            elif quiet and rng.random() < 0.9:
                choice = quiet
            else:
                choice = moves
            fen = sf.play(fen, rng.choice(choice))[0]
        out.append(("game.%d" % (game + 1), fen))
    return out


# --- counting -----------------------------------------------------------------

def count_depths(sf, fen, cap, deepest):
    counts = []
    for depth in range(1, deepest + 1):
        if len(counts) >= 2 and counts[-2] and counts[-1] * counts[-1] / counts[-2] > cap:
            break
        n = sf.perft(fen, depth)
        if n > cap:
            break
        counts.append(n)
        if n == 0:
            break
    return counts


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--stockfish", help="stockfish program (default: from PATH or /usr/games)")
    ap.add_argument("--cap", type=int, default=3_000_000,
                    help="deepest depth kept is the last one with at most this many leaves")
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()

    if chess960_row(518) != "RNBQKBNR":
        sys.exit("start position 518 is not the standard one: %s" % chess960_row(518))
    path = find_stockfish(args.stockfish)
    if not path:
        sys.exit("stockfish not found (apt-get install stockfish)")
    sf = Stockfish(path, chess960=True)
    version = sf.identify()
    rng = random.Random(SEED)
    started = time.time()

    entries, add = collector(sf, refusal)     # (name, fen, deepest depth)

    for n in range(960):
        add("start.%d" % n, start_fen(n), START_DEPTH)
    for name, fen, has, lacks in hand_positions():
        check_moves(sf, name, fen, has, lacks)
        add(name, fen, MAX_DEPTH)
    castling = 0
    for name, fen in random_positions(sf, rng, RANDOM_GAMES):
        if castling_moves(fen, sf.legal_moves(fen)):
            castling += 1
        add(name, fen, MAX_DEPTH)

    lines = [
        "# Chess960 perft suite: leaf counts of the legal move tree, per depth.",
        "# Format: <FEN, six fields> ;id <name> ;D1 <count> ;D2 <count> ...",
        "# Depths run from 1 without gaps. Counts computed by %s (go perft)" % version,
        "# with UCI_Chess960 on. Generated by tests/data/make/make_perft960_suite.py",
        "# (cap %d leaves); do not edit by hand." % args.cap,
        "# Names: start.N the 960 start positions to depth %d, hand.* single-rule" % START_DEPTH,
        "# castling positions (with colour mirrors), game.* positions from random",
        "# games from random starts (%d of %d with a legal castling move)." % (castling, RANDOM_GAMES),
    ]
    for i, (name, fen, deepest) in enumerate(entries):
        counts = count_depths(sf, fen, args.cap if not name.startswith("start.") else 10 ** 9, deepest)
        lines.append("%s ;id %s %s" % (fen, name,
                                       " ".join(";D%d %d" % (d + 1, n) for d, n in enumerate(counts))))
        if i % 50 == 0 or not name.startswith("start."):
            print("%3d/%d %-40s %s" % (i + 1, len(entries), name, counts[-1]), file=sys.stderr)
    sf.close()
    with open(args.out, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("%d positions written to %s in %.0f s" % (len(entries), args.out, time.time() - started),
          file=sys.stderr)


if __name__ == "__main__":
    main()
