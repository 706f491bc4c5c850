#!/usr/bin/env python3
"""Search speed of each built program, next to Debian's glaurung, toga2,
ethereal-chess and stockfish, on the positions of tests/data/bench.epd.

Every engine searches every position to a fixed depth on one thread (each
peer to its own depth, since they prune differently and would otherwise
search for a few milliseconds only, or for minutes), over
UCI ("ucinewgame", "position fen ...", "go depth N"), with a 64 MB hash
table emptied before each position. An engine's nodes and milliseconds
for a position are the "nodes" and "time" fields of the last "info" line
before its "bestmove". The engines take turns position by position, so a
change of load on the machine falls on all of them alike. Printed per
engine: total nodes, total seconds and nodes per second (total nodes /
total seconds), then engine64-popcnt's nodes per second divided by each
peer's. The node counts of different engines at the same depth are not
comparable (each prunes its own way); nodes per second are.

With --baseline DIR the programs of another build (an earlier commit)
take their turns too, and a table gives each program's nodes per second
divided by the baseline's. Their node counts must be equal when the two
builds search the same tree. With --windows DIR (default build-win64,
when built) engine64-popcnt.exe runs under Wine on the first
--wine-positions positions, taking turns with the .exe of
--baseline-windows DIR when given.

Then time to depth on two threads against one for engine64-popcnt: the
same searches with Threads 2, their summed seconds, and the speed-up
(one-thread seconds / two-thread seconds).

engine32 runs under qemu-i386 where the kernel cannot run 32-bit programs;
it then searches to a smaller depth (--depth32) and its figures are marked
"emulated".

usage: bench/search_bench.py [--build DIR] [--baseline DIR] [--depth N] [--depth32 N]
                             [--peer-depth N] [--classic-depth N]
                             [--skip-engine32] [--no-threads] [--no-peers]
                             [--windows DIR] [--baseline-windows DIR] [--wine-positions N]
                             [--stockfish PATH] [--ethereal PATH] [--epd FILE]
"""
import argparse
import math
import os
import re
import subprocess
import shutil
import sys
import tempfile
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

    def __init__(self, name, argv, threads=1, env=None):
        self.name = name
        self.engine = harness.Engine(argv, stderr=subprocess.DEVNULL, timeout=math.inf, env=env)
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
    print("%-30s %5d %14d %10.2f %12.0f  %s" % (label, depth, nodes, seconds, nps, note))


def nps(uci):
    return uci.nodes * 1000.0 / uci.ms if uci.ms else 0.0


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def take_turns(players, fens, label):
    """Every player searches every position, position by position."""
    for i, fen in enumerate(fens, 1):
        for uci, depth, _ in players:
            uci.search(fen, depth)
        print("  %s %d/%d done" % (label, i, len(fens)), file=sys.stderr)


def print_table(players):
    print("%-30s %5s %14s %10s %12s" % ("engine", "depth", "nodes", "seconds", "nodes/s"))
    for uci, depth, note in players:
        row(uci.name, depth, uci.nodes, uci.ms, note)


def print_ratios(pairs):
    """pairs: (label, this build's Uci, baseline's Uci)."""
    print("%-30s %12s %12s %7s  %s" % ("program", "nodes/s", "baseline", "ratio", "same nodes"))
    for label, new, old in pairs:
        print("%-30s %12.0f %12.0f %7.2f  %s" % (label, nps(new), nps(old), nps(new) / max(nps(old), 1e-9),
                                                  "yes" if new.nodes == old.nodes else "NO"))


def wine_players(args, depth):
    """engine64-popcnt.exe of --windows (and of --baseline-windows) under
    Wine, in a fresh Wine prefix; an empty list when there is no .exe or
    no Wine."""
    windows = os.path.abspath(args.windows or os.path.join(ROOT, "build-win64"))
    exe = os.path.join(windows, "engine64-popcnt.exe")
    wine = shutil.which("wine64") or shutil.which("wine")
    if not (os.path.exists(exe) and wine):
        print("(engine64-popcnt.exe or Wine missing: the Windows program is left out)")
        return [], None
    prefix = tempfile.mkdtemp(prefix="vorn-bench-wine-")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    for key in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    players = [(Uci("engine64-popcnt.exe", [wine, exe, "-nolog"], env=env), depth, "Wine")]
    if args.baseline_windows:
        old = os.path.join(os.path.abspath(args.baseline_windows), "engine64-popcnt.exe")
        players.append((Uci("baseline engine64-popcnt.exe", [wine, old, "-nolog"], env=env), depth, "Wine"))
    return players, prefix


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=harness.BUILD)
    ap.add_argument("--baseline", help="build directory of the programs to compare with")
    ap.add_argument("--depth", type=int, default=12)
    ap.add_argument("--depth32", type=int, default=8, help="depth of emulated engine32")
    ap.add_argument("--peer-depth", type=int, default=15,
                    help="depth of ethereal-chess and stockfish, which need more depth than "
                         "this engine for searches of a similar length")
    ap.add_argument("--classic-depth", type=int, default=12, help="depth of glaurung and toga2")
    ap.add_argument("--skip-engine32", action="store_true")
    ap.add_argument("--no-threads", action="store_true", help="skip the two-thread comparison")
    ap.add_argument("--no-peers", action="store_true", help="leave out the other engines")
    ap.add_argument("--windows", help="directory of engine64-popcnt.exe (default: build-win64)")
    ap.add_argument("--baseline-windows", help="directory of the baseline's engine64-popcnt.exe")
    ap.add_argument("--wine-positions", type=int, default=6,
                    help="positions searched by the Windows program (0: none)")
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
    pairs = []    # (program, this build's Uci, baseline's Uci)
    for p in programs:
        emulated = harness.slowdown(p) > 1
        depth = args.depth32 if emulated else args.depth
        note = "emulated" if emulated else ""
        players.append((Uci(p, harness.command(p, ["-nolog"])), depth, note))
        old = os.path.join(args.baseline, p) if args.baseline else None
        if old and os.path.exists(old) and not emulated:
            players.append((Uci("baseline " + p, [old, "-nolog"]), depth, note))
            pairs.append((p, players[-2][0], players[-1][0]))
    peers = [("glaurung", None, args.classic_depth), ("toga2", None, args.classic_depth),
             ("ethereal-chess", args.ethereal, args.peer_depth), ("stockfish", args.stockfish, args.peer_depth)]
    for name, path, depth in [] if args.no_peers else peers:
        path = harness.find_stockfish(path) if name == "stockfish" else harness.find_program(name, path)
        if path:
            players.append((Uci(name, [path]), depth, "peer"))
        else:
            print("(%s is not installed: left out)" % name)

    print("search benchmark: %d positions of %s, one thread, 64 MB hash"
          % (len(fens), os.path.relpath(args.epd, ROOT)))
    for uci, _, _ in players:
        print("  %-30s %s" % (uci.name, uci.id))
    print("load average at the start: %s" % load())
    started = time.time()
    take_turns(players, fens, "search")
    print()
    print_table(players)
    by_name = {uci.name: uci for uci, _, _ in players}
    if "engine64-popcnt" in by_name:
        ours = by_name["engine64-popcnt"]
        for name, _, _ in peers:
            if name in by_name:
                print("engine64-popcnt nodes/s / %s nodes/s = %.2f" % (name, nps(ours) / max(nps(by_name[name]), 1e-9)))
    if pairs:
        print()
        print("against the baseline build %s:" % args.baseline)
        print_ratios(pairs)
    for uci, _, _ in players:
        uci.close()

    wine, prefix = wine_players(args, args.depth) if args.wine_positions > 0 else ([], None)
    if wine:
        print()
        print("under Wine, %d positions, load average %s:" % (args.wine_positions, load()))
        take_turns(wine, fens[:args.wine_positions], "wine")
        print_table(wine)
        if len(wine) == 2:
            print_ratios([("engine64-popcnt.exe", wine[0][0], wine[1][0])])
        for uci, _, _ in wine:
            uci.close()
    if prefix:
        shutil.rmtree(prefix, ignore_errors=True)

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
    print("load average at the end: %s; %.0f s in all" % (load(), time.time() - started))


if __name__ == "__main__":
    main()
