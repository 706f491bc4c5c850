#!/usr/bin/env python3
"""Makes the tablebase test positions (tests/data/syzygy_positions.txt):
3- and 4-man positions that the tables call won or drawn (with the
fifty-move count at 0) and where only some of the legal moves keep that
result. Positions are drawn at random from a seed, for each ending in
turn; Debian's fathom tool judges the position and every move (by the
result of the position after it), stockfish lists the moves and writes
the positions after them.

The positions where the engine, searching without tables at "go depth 2",
plays a move that gives the result away come first: they are the ones a
root that ignored the tables would fail. Each line:

    FEN;ending;result (1-0, 0-1 or 1/2-1/2);the moves that keep it;legal moves

usage: make_syzygy_positions.py TABLES_DIR ENGINE [COUNT] > tests/data/syzygy_positions.txt
"""
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
import harness  # noqa: E402

# White has the first group of pieces; each ending is drawn with white and
# with black to move.
ENDINGS = ["KQvKQ", "KRvKR", "KQvKP", "KQvKR", "KPvK", "KBNvK"]
# A black pawn of KQvKP one step from promoting: the drawn cases (rook and
# bishop pawns) and the won ones lie close together there.
PAWN_RANKS = {"KQvKP": {"p": (1,)}}
STEPS = {"N": [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)],
         "K": [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]}
LINES = {"R": [(1, 0), (-1, 0), (0, 1), (0, -1)], "B": [(1, 1), (1, -1), (-1, 1), (-1, -1)]}
LINES["Q"] = LINES["R"] + LINES["B"]


def attacks(board, square, piece):
    """Squares a piece (letter, case gives the colour) on square attacks."""
    f, r = square % 8, square // 8
    kind = piece.upper()
    out = []
    if kind == "P":
        dr = 1 if piece.isupper() else -1
        out = [(f + df, r + dr) for df in (-1, 1)]
    elif kind in STEPS:
        out = [(f + df, r + dr) for df, dr in STEPS[kind]]
    else:
        for df, dr in LINES[kind]:
            x, y = f + df, r + dr
            while 0 <= x < 8 and 0 <= y < 8:
                out.append((x, y))
                if board.get(y * 8 + x):
                    break
                x, y = x + df, y + dr
    return {y * 8 + x for x, y in out if 0 <= x < 8 and 0 <= y < 8}


def in_check(board, white):
    king = next(s for s, p in board.items() if p == ("K" if white else "k"))
    return any(king in attacks(board, s, p) for s, p in board.items() if p.isupper() != white)


def random_fen(ending, rng):
    ours, theirs = ending.split("v")
    pieces = list(ours) + [p.lower() for p in theirs]
    while True:
        board = {}
        for p in pieces:
            while True:
                s = rng.randrange(64)
                if s in board or (p in "Pp" and s // 8 in (0, 7)):
                    continue
                if s // 8 not in PAWN_RANKS.get(ending, {}).get(p, range(8)):
                    continue
                board[s] = p
                break
        white = rng.random() < 0.5
        if in_check(board, not white):
            continue
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                p = board.get(r * 8 + f)
                if p:
                    row += (str(empty) if empty else "") + p
                    empty = 0
                else:
                    empty += 1
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s - - 0 1" % ("/".join(rows), "w" if white else "b")


def probe(tables, fen):
    """(WDL, Result) of a position as the fathom tool prints them."""
    out = subprocess.run([harness.find_program("fathom"), "--path=" + tables, fen],
                         capture_output=True, text=True, timeout=30).stdout
    wdl = re.search(r'\[WDL "([^"]+)"\]', out)
    result = re.search(r'\[Result "([^"]+)"\]', out)
    return (wdl.group(1) if wdl else None), (result.group(1) if result else None)


def engine_move(engine, fen):
    """The engine's move at "go depth 2" without tables."""
    engine.tell("ucinewgame")
    engine.tell("position fen " + fen)
    engine.tell("go depth 2")
    return engine.until("bestmove", timeout=30)[-1].split()[1]


def main():
    tables, program = sys.argv[1], os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    rng = random.Random(2026)
    sf = harness.Stockfish()
    engine = harness.Engine([program])
    engine.tell("uci")
    engine.until("uciok")
    missed = {e: [] for e in ENDINGS}
    found = {e: [] for e in ENDINGS}
    tries = 0
    while sum(map(len, missed.values())) < count and tries < 4000:
        tries += 1
        ending = ENDINGS[tries % len(ENDINGS)]
        fen = random_fen(ending, rng)
        wdl, result = probe(tables, fen)
        if wdl not in ("Win", "Draw"):
            continue
        moves = sf.legal_moves(fen)
        keep = [m for m in moves if probe(tables, sf.fen("position fen %s moves %s" % (fen, m))[0])[1] == result]
        if not keep or len(keep) == len(moves):
            continue
        line = "%s;%s;%s;%s;%s" % (fen, ending, result, " ".join(keep), " ".join(moves))
        (found if engine_move(engine, fen) in keep else missed)[ending].append(line)
        print("try %d %s: %d missed, %d found" % (tries, ending, sum(map(len, missed.values())),
                                                  sum(map(len, found.values()))), file=sys.stderr)
    engine.quit()
    # Every missed position first, then the others, the endings in turn.
    chosen = []
    for pool in (missed, found):
        rounds = max(map(len, pool.values()))
        for i in range(rounds):
            for e in ENDINGS:
                if i < len(pool[e]) and len(chosen) < count:
                    chosen.append(pool[e][i])
    missed_count = min(sum(map(len, missed.values())), count)
    print("# Tablebase test positions: FEN;ending;result;moves keeping it;legal moves")
    print("# made by scripts/make_syzygy_positions.py; %d of them the engine without tables gets wrong at depth 2"
          % missed_count)
    for line in chosen:
        print(line)


if __name__ == "__main__":
    main()
