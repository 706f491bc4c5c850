#!/usr/bin/env python3
"""Labels training positions with a second opinion: each position of an
EPD file (FEN and "tune R;", as campaign/make_training.py writes them) is
searched by a reference engine (stockfish by default) to --depth, and its
label becomes

    lam * R + (1 - lam) * 1 / (1 + 10^(-cp / 400))

with cp the reference's score for the side to move (a mate counts as
+-2000). A game result says who won in the end, whatever happened later;
a deeper search says what the position itself is worth, so the blend is
far less noisy than the result alone. --jobs reference engines work at
once (one thread, Hash 16 each); every --every-th position is kept.

usage: campaign/label_positions.py --in FILE --out FILE [--engine PATH]
           [--depth N] [--lam X] [--jobs N] [--every N]"""
import argparse
import re
import shutil
import subprocess
import sys
import threading

LINE = re.compile(r"^(\S+ [wb] \S+ \S+)(?: \d+ \d+)?.*?\btune ([\d.]+);")


def worker(engine_path, depth, items, out, lam):
    proc = subprocess.Popen([engine_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    send = lambda text: (proc.stdin.write(text + "\n"), proc.stdin.flush())
    send("uci")
    send("setoption name Threads value 1")
    send("setoption name Hash value 16")
    send("isready")
    for line in proc.stdout:
        if line.startswith("readyok"):
            break
    for fen, result in items:
        send("position fen %s 0 1" % fen)
        send("go depth %d" % depth)
        cp = None
        for line in proc.stdout:
            m = re.search(r" score (cp|mate) (-?\d+)", line)
            if m:
                v = int(m.group(2))
                cp = v if m.group(1) == "cp" else (2000 if v > 0 else -2000)
            if line.startswith("bestmove"):
                break
        if cp is None:
            continue
        label = lam * result + (1 - lam) / (1 + 10 ** (-cp / 400.0))
        out.append("%s tune %.4f;\n" % (fen, label))
    send("quit")
    proc.wait(timeout=30)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--in", dest="source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--engine", default=shutil.which("stockfish") or "/usr/games/stockfish")
    ap.add_argument("--depth", type=int, default=8)
    ap.add_argument("--lam", type=float, default=0.5, help="the weight of the game result in the label")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--every", type=int, default=1, help="keep every N-th position")
    args = ap.parse_args()
    items = []
    with open(args.source) as f:
        for i, line in enumerate(f):
            m = LINE.match(line)
            if m and i % args.every == 0:
                items.append((m.group(1), float(m.group(2))))
    # Each worker takes a run of consecutive positions, so that a game's
    # positions stay together in the output (the tuner holds out runs).
    size = (len(items) + args.jobs - 1) // args.jobs
    outs = [[] for _ in range(args.jobs)]
    threads = [threading.Thread(target=worker, args=(args.engine, args.depth, items[k * size:(k + 1) * size],
                                                     outs[k], args.lam)) for k in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    with open(args.out, "w") as f:
        for part in outs:
            f.writelines(part)
    print("%d positions labelled at depth %d (lam %.2f) into %s" % (sum(map(len, outs)), args.depth, args.lam,
                                                                   args.out))


if __name__ == "__main__":
    sys.exit(main())
