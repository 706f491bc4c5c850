#!/usr/bin/env python3
"""Search speed of each built program, next to Debian's ethereal-chess and
stockfish, on the positions of tests/data/bench.epd.

Every engine searches every position to a fixed depth on one thread (the
peers to a greater depth, since they prune more and would otherwise search
for a few milliseconds only), over
UCI ("ucinewgame", "position fen ...", "go depth N"), with a 64 MB hash
table emptied before each position. An engine's nodes and milliseconds
for a position are the "nodes" and "time" fields of the last "info" line
before its "bestmove". The engines take turns position by position, so a
change of load on the machine falls on all of them alike. Printed per
engine: total nodes, total seconds and nodes per second (total nodes /
total seconds). The node counts of different engines at the same depth are
not comparable (each prunes its own way); nodes per second are.

Then time to depth on two threads against one for engine64-popcnt: the
same searches with Threads 2, their summed seconds, and the speed-up
(one-thread seconds / two-thread seconds).

engine32 runs under qemu-i386 where the kernel cannot run 32-bit programs;
it then searches to a smaller depth (--depth32) and its figures are marked
"emulated".

usage: bench/search_bench.py [--build DIR] [--depth N] [--depth32 N] [--peer-depth N]
                             [--skip-engine32] [--no-threads]
                             [--stockfish PATH] [--ethereal PATH] [--epd FILE]
"""
import argparse
import math
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402

DEFAULT_EPD = os.path.join(harness.DATA, "bench.epd")

NODES = re.compile(r"\bnodes (\d+)")
TIME = re.compile(r"\btime (\d+)")


def load_positions(path):
    fens = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                fens.append(" ".join(line.split()[:4]) + " 0 1")
    return fens


class Uci:
    """One UCI engine process, with the nodes and milliseconds of its
    searches summed."""

    def __init__(self, name, argv, threads=1):
        self.name = name
        self.engine = harness.Engine(argv, stderr=subprocess.DEVNULL, timeout=math.inf)
        self.engine.tell("uci")
        ids = [l[8:] for l in self.engine.until("uciok") if l.startswith("id name ")]
        self.id = ids[0] if ids else name
        self.engine.tell("setoption name Threads value %d" % threads)
        self.engine.tell("setoption name Hash value 64")
        self.ready()
        self.nodes = 0
        self.ms = 0

    def ready(self):
        self.engine.tell("isready")
        self.engine.until("readyok")

    def search(self, fen, depth):
        """(nodes, milliseconds) of a fixed-depth search of fen."""
        self.engine.tell("ucinewgame")
        self.ready()
        self.engine.tell("position fen " + fen)
        self.engine.tell("go depth %d" % depth)
        lines = self.engine.until("bestmove")
        last = [l for l in lines if l.startswith("info") and NODES.search(l) and TIME.search(l)]
        if not last:
            raise RuntimeError("%s gave no search information for %s" % (self.name, fen))
        nodes, ms = int(NODES.search(last[-1]).group(1)), int(TIME.search(last[-1]).group(1))
        self.nodes += nodes
        self.ms += ms
        return nodes, ms

    def close(self):
        self.engine.quit(timeout=30)


def row(label, depth, nodes, ms, note=""):
    seconds = ms / 1000.0
    nps = nodes / seconds if seconds > 0 else 0.0
    print("%-22s %5d %14d %10.2f %12.0f  %s" % (label, depth, nodes, seconds, nps, note))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=harness.BUILD)
    ap.add_argument("--depth", type=int, default=12)
    ap.add_argument("--depth32", type=int, default=8, help="depth of emulated engine32")
    ap.add_argument("--peer-depth", type=int, default=15,
                    help="depth of ethereal-chess and stockfish, which need more depth than "
                         "this engine for searches of a similar length")
    ap.add_argument("--skip-engine32", action="store_true")
    ap.add_argument("--no-threads", action="store_true", help="skip the two-thread comparison")
    ap.add_argument("--stockfish")
    ap.add_argument("--ethereal")
    ap.add_argument("--epd", default=DEFAULT_EPD)
    args = ap.parse_args()

    harness.set_build(args.build)
    fens = load_positions(args.epd)
    programs = [p for p in harness.programs() if not (args.skip_engine32 and p == "engine32")]
    if not programs:
        sys.exit("no program built in %s" % args.build)

    players = []  # (Uci, depth, note)
    for p in programs:
        emulated = harness.slowdown(p) > 1
        players.append((Uci(p, harness.command(p, ["-nolog"])),
                        args.depth32 if emulated else args.depth, "emulated" if emulated else ""))
    for name, path in (("ethereal-chess", harness.find_program("ethereal-chess", args.ethereal)),
                       ("stockfish", harness.find_stockfish(args.stockfish))):
        if path:
            players.append((Uci(name, [path]), args.peer_depth, ""))
        else:
            print("(%s is not installed: left out)" % name)

    print("search benchmark: %d positions of %s, one thread, 64 MB hash"
          % (len(fens), os.path.relpath(args.epd, ROOT)))
    for uci, _, _ in players:
        print("  %-18s %s" % (uci.name, uci.id))
    with open("/proc/loadavg") as f:
        print("load average at the start: %s" % " ".join(f.read().split()[:3]))
    started = time.time()
    for i, fen in enumerate(fens, 1):
        for uci, depth, _ in players:
            uci.search(fen, depth)
        print("  %d/%d done" % (i, len(fens)), file=sys.stderr)
    print()
    print("%-22s %5s %14s %10s %12s" % ("engine", "depth", "nodes", "seconds", "nodes/s"))
    for uci, depth, note in players:
        row(uci.name, depth, uci.nodes, uci.ms, note)
        uci.close()
    by_name = {uci.name: uci for uci, _, _ in players}
    if "engine64-popcnt" in by_name and "ethereal-chess" in by_name:
        ours, theirs = by_name["engine64-popcnt"], by_name["ethereal-chess"]
        ratio = (ours.nodes / ours.ms) / (theirs.nodes / theirs.ms)
        print("engine64-popcnt nodes/s / ethereal-chess nodes/s = %.2f (goal: at least 1.00)" % ratio)

    if not args.no_threads and "engine64-popcnt" in programs:
        one = by_name["engine64-popcnt"]
        two = Uci("engine64-popcnt", harness.command("engine64-popcnt", ["-nolog"]), threads=2)
        for fen in fens:
            two.search(fen, args.depth)
        two.close()
        print()
        print("time to depth %d, engine64-popcnt:" % args.depth)
        row("  1 thread", args.depth, one.nodes, one.ms)
        row("  2 threads", args.depth, two.nodes, two.ms)
        print("speed-up of 2 threads: %.2f" % (one.ms / two.ms if two.ms else 0.0))
    with open("/proc/loadavg") as f:
        print("load average at the end: %s; %.0f s in all"
              % (" ".join(f.read().split()[:3]), time.time() - started))


if __name__ == "__main__":
    main()
