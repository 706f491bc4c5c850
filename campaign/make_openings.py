#!/usr/bin/env python3
"""Start positions for games against other engines: the position after
--ply half-moves of each game of the given PGN files (read by Debian's
pgn-extract), once each, kept when the engine's own search to --depth
scores it within --margin centipawns, in a shuffled order (seeded, so the
same files give the same list). One FEN a line, for
tests/games/play_games.py --fens and campaign/tune_campaign.py --openings.

usage: campaign/make_openings.py --engine PATH --out FILE PGN [PGN ...]
           [--ply N] [--depth N] [--margin CP] [--seed N]"""
import argparse
import random
import re
import shutil
import subprocess
import sys


def positions(pgn, ply):
    extract = shutil.which("pgn-extract") or "/usr/games/pgn-extract"
    r = subprocess.run([extract, "-s", "--fencomments", "--plylimit", str(ply), "-w100000", pgn],
                       capture_output=True, text=True, errors="replace", check=True)
    found = []
    for game in r.stdout.split("\n[Event "):
        fens = re.findall(r"\{ ([^}]+?) \}", game.split("\n\n", 1)[-1])
        if len(fens) >= ply:
            found.append(fens[ply - 1])
    return found


def score(engine, fen, depth):
    """The engine's score of fen (side to move) at depth, in centipawns;
    None for a mate score."""
    engine.stdin.write("ucinewgame\nposition fen %s\ngo depth %d\n" % (fen, depth))
    engine.stdin.flush()
    last = None
    for line in engine.stdout:
        m = re.search(r" score (cp|mate) (-?\d+)", line)
        if m:
            last = int(m.group(2)) if m.group(1) == "cp" else None
        if line.startswith("bestmove"):
            return last


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("pgn", nargs="+")
    ap.add_argument("--ply", type=int, default=12)
    ap.add_argument("--depth", type=int, default=8)
    ap.add_argument("--margin", type=int, default=60)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    unique = sorted({fen for pgn in args.pgn for fen in positions(pgn, args.ply)})
    engine = subprocess.Popen([args.engine, "-nolog"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    engine.stdin.write("uci\nsetoption name OwnBook value false\n")
    kept = []
    for fen in unique:
        s = score(engine, fen, args.depth)
        if s is not None and abs(s) <= args.margin:
            kept.append(fen)
    engine.stdin.write("quit\n")
    engine.stdin.flush()
    engine.wait(timeout=30)
    random.Random(args.seed).shuffle(kept)
    with open(args.out, "w") as f:
        f.write("".join(fen + "\n" for fen in kept))
    print("%d positions after %d plies, %d within %d cp at depth %d" % (len(unique), args.ply, len(kept),
                                                                     args.margin, args.depth))


if __name__ == "__main__":
    sys.exit(main())
