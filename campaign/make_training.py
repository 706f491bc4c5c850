#!/usr/bin/env python3
"""Training positions for "-tune_mse" labelled with the plain game result:
every position of every game from ply --from on, as FEN with
"tune R;", R the game's result for the side to move (1, 0.5 or 0). The
games are read by Debian's pgn-extract (--fencomments), so any PGN it
reads will do: SAN or coordinate moves, with or without score comments.

Unlike "-scan_pgn2", no position is dropped for being scored against the
result and no label is blended with the score: a tuner fitting the
evaluation to the results must see the positions where the evaluation was
wrong. Dropped are only the positions the quiescence score cannot judge
or that no longer carry a decision: the side to move in check, and the
rest of a game once a score comment passes --decided pawns (or names a
mate), and games without a result.

usage: campaign/make_training.py --out FILE PGN [PGN ...]
           [--from N] [--to N] [--decided PAWNS]"""
import argparse
import re
import shutil
import subprocess
import sys

TOKEN = re.compile(r"\{([^}]*)\}|(\S+)")
SCORE = re.compile(r"^\s*([+-]?\d+\.\d+)(?:/\d+)?")
RESULTS = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}
FEN = re.compile(r"^\s*([1-8pnbrqkPNBRQK/]+ [wb] [KQkqA-Ha-h-]+ [a-h1-8-]+)(?: \d+ \d+)?\s*$")


def games(pgn):
    extract = shutil.which("pgn-extract") or "/usr/games/pgn-extract"
    r = subprocess.run([extract, "-s", "-Wsan", "--fencomments", "-w100000", pgn], capture_output=True,
                       text=True, errors="replace", check=True)
    for text in r.stdout.split("\n[Event ")[0:]:
        result = re.search(r'^\[Result "([^"]+)"\]', text, re.M)
        if not result or result.group(1) not in RESULTS:
            continue
        body = text.split("\n\n", 1)[-1] if "\n\n" in text else ""
        yield RESULTS[result.group(1)], body


def positions(result, body, first, last, decided):
    """(fen, result for the side to move) of one game's moves."""
    check, ply = False, 0
    for comment, word in TOKEN.findall(body):
        if word:
            if re.match(r"^\d+\.", word) or word in RESULTS or word == "*":
                continue
            check = word.endswith("+") or word.endswith("#")
            continue
        fen = FEN.match(comment)
        if not fen:
            # A score comment of the move just played: a decided game ends
            # its positions here.
            score = SCORE.match(comment)
            mate = re.search(r"(^|\s)[+-]?M\d|#", comment)
            if (score and abs(float(score.group(1))) >= decided) or mate:
                return
            continue
        ply += 1
        if ply < first or ply > last or check:
            continue
        text = fen.group(1)
        white = text.split()[1] == "w"
        yield text, result if white else 1.0 - result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("pgn", nargs="+")
    ap.add_argument("--from", dest="first", type=int, default=16, help="the first ply kept")
    ap.add_argument("--to", dest="last", type=int, default=300, help="the last ply kept")
    ap.add_argument("--decided", type=float, default=8.0, help="pawns of score that end a game's positions")
    args = ap.parse_args()
    total_games = total = 0
    with open(args.out, "w") as out:
        for pgn in args.pgn:
            n_games = n = 0
            for result, body in games(pgn):
                n_games += 1
                for fen, r in positions(result, body, args.first, args.last, args.decided):
                    out.write("%s tune %.1f;\n" % (fen, r))
                    n += 1
            print("%s: %d games, %d positions" % (pgn, n_games, n), flush=True)
            total_games, total = total_games + n_games, total + n
    print("%d games, %d positions in %s" % (total_games, total, args.out))


if __name__ == "__main__":
    sys.exit(main())
