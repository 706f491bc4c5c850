#!/usr/bin/env python3
"""Makes the tablebase test positions (tests/data/syzygy_positions.txt):
3- and 4-man positions that the tables call won or drawn and where only
some of the legal moves keep that result. Positions are drawn at random
from a seed, for each ending in turn; Debian's fathom tool judges the
position and every move (by the result of the position after it, the
fifty-move count included), stockfish lists the moves and writes the
positions after them.

Won positions are also walked on: random moves that neither capture nor
move a pawn, the winner's keeping the win, no position twice, until the
winner is to move with the fifty-move count so high that nearly no move
may be wasted (the count plus the distance to zeroing at least 99). The
engine reads the count from the moves of the "position" line (a FEN's
count is ignored), so such a position is written as the start and its
moves. There only the moves that make progress keep the win, which a
search without tables rarely finds.

The positions where the engine, searching without tables at "go depth 2",
plays a move that gives the result away come first (COUNT of them): they
are the ones a root that ignored the tables would fail. Half as many
fresh ones (fifty-move count 0) that the engine gets right follow, the
endings in turn (drawn ones among them). Each line:

    position (as a "position" command has it, without the word);ending;
    result (1-0, 0-1 or 1/2-1/2);the moves that keep it;legal moves

usage: make_syzygy_positions.py TABLES_DIR ENGINE [COUNT [SECONDS]] > tests/data/syzygy_positions.txt
  (the search for positions stops after SECONDS, default 1200)
"""
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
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
    """(WDL, Result, DTZ) of a position as the fathom tool prints them."""
    out = subprocess.run([harness.find_program("fathom"), "--path=" + tables, fen],
                         capture_output=True, text=True, timeout=30).stdout
    wdl = re.search(r'\[WDL "([^"]+)"\]', out)
    result = re.search(r'\[Result "([^"]+)"\]', out)
    dtz = re.search(r'\[DTZ "(-?\d+)"\]', out)
    return (wdl.group(1) if wdl else None), (result.group(1) if result else None), (int(dtz.group(1)) if dtz else None)


def board_key(fen):
    return " ".join(fen.split()[:2])


def walk(tables, sf, fen, rng):
    """From a won position with the count at 0: (the moves, the position
    reached), or None when the walk gets stuck."""
    winner, result = fen.split()[1], probe(tables, fen)[1]
    moves, seen, now = [], {board_key(fen)}, fen
    for _ in range(240):
        wdl, _, dtz = probe(tables, now)
        fields = now.split()
        if fields[1] == winner and wdl == "Win" and int(fields[4]) + abs(dtz or 0) >= 99:
            return moves, now
        legal = sf.legal_moves(now)
        rng.shuffle(legal)
        for m in legal:
            after = sf.fen("position fen %s moves %s" % (now, m))[0]
            if after.split()[4] == "0" or board_key(after) in seen:
                continue
            if fields[1] == winner and probe(tables, after)[1] != result:
                continue
            break
        else:
            return None
        moves.append(m)
        seen.add(board_key(after))
        now = after
    return None


def engine_move(engine, position):
    """The engine's move at "go depth 2" without tables."""
    engine.tell("ucinewgame")
    engine.tell("position " + position)
    engine.tell("go depth 2")
    return engine.until("bestmove", timeout=30)[-1].split()[1]


def main():
    tables, program = sys.argv[1], os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 1200
    began = time.time()
    rng = random.Random(2026)
    sf = harness.Stockfish()
    engine = harness.Engine([program])
    engine.tell("uci")
    engine.until("uciok")
    missed = {e: [] for e in ENDINGS}
    found = {e: [] for e in ENDINGS}
    tries = 0
    while sum(map(len, missed.values())) < count and time.time() - began < seconds:
        tries += 1
        ending = ENDINGS[tries % len(ENDINGS)]
        fen = random_fen(ending, rng)
        wdl, result, dtz = probe(tables, fen)
        if wdl not in ("Win", "Draw"):
            continue
        candidates = [("fen " + fen, fen)]
        if wdl == "Win":
            walked = walk(tables, sf, fen, rng)
            if walked and walked[0]:
                candidates.append(("fen %s moves %s" % (fen, " ".join(walked[0])), walked[1]))
        for position, now in candidates:
            moves = sf.legal_moves(now)
            keep = [m for m in moves if probe(tables, sf.fen("position fen %s moves %s" % (now, m))[0])[1] == result]
            if not keep or len(keep) == len(moves):
                continue
            line = "%s;%s;%s;%s;%s" % (position, ending, result, " ".join(keep), " ".join(moves))
            (found if engine_move(engine, position) in keep else missed)[ending].append(line)
        print("try %d %s: missed %s, %d found" % (tries, ending, {e: len(v) for e, v in missed.items()},
                                                  sum(map(len, found.values()))), file=sys.stderr)
    engine.quit()
    # The missed positions, then fresh ones (fifty-move count 0) that the
    # engine finds, the endings in turn.
    chosen = []
    for pool, limit in ((missed, count), (found, count + count // 2)):
        rounds = max(map(len, pool.values()))
        for i in range(rounds):
            for e in ENDINGS:
                if i < len(pool[e]) and len(chosen) < limit and (pool is missed or " moves " not in pool[e][i]):
                    chosen.append(pool[e][i])
    missed_count = min(sum(map(len, missed.values())), count)
    print("# Tablebase test positions: position;ending;result;moves keeping it;legal moves")
    print("# made by tests/data/make/make_syzygy_positions.py; %d of them the engine without tables gets wrong at depth 2"
          % missed_count)
    for line in chosen:
        print(line)


if __name__ == "__main__":
    main()
