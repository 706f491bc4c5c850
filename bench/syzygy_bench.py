#!/usr/bin/env python3
"""What loaded Syzygy tables cost a middlegame search: the same program
twice at once, one copy with SyzygyPath set and one without, on the same
work, one on each core, so that whatever else the machine does falls on
both alike.

The work is the middlegames among the benchmark positions of
tests/data/bench.epd (20 pieces or more), each searched to a fixed depth
over UCI ("position fen", "go depth"), with a 16 MB table. Both copies
must search the same tree (no position of the work comes down to the
tables' few pieces within the depth), so their node totals are compared;
the figure is the time
of the copy with tables divided by that of the copy without (processor
time, per round, and its median): 1 means no cost.

usage: bench/syzygy_bench.py [PROGRAM] [--tables DIR] [--depth D] [--rounds N]
  default PROGRAM build/engine64-popcnt, tables tests/data/syzygy, depth 9, 3 rounds
"""
import argparse
import os
import re
import statistics
import sys
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402

NODES = re.compile(r" nodes (\d+) ")


def positions():
    out = []
    with open(os.path.join(harness.DATA, "bench.epd")) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4 and sum(c.isalpha() for c in fields[0]) >= 20:
                out.append(" ".join(fields[:4]) + " 0 1")
    return out


def cpu_seconds(pid):
    """User and system time of a running process."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(program, tables, depth, work, result):
    e = harness.Engine([program, "-nolog"], timeout=600)
    e.tell("uci")
    e.until("uciok")
    e.tell("setoption name Hash value 16")
    if tables:
        e.tell("setoption name SyzygyPath value " + tables)
    e.tell("isready")
    e.until("readyok")
    start, nodes = cpu_seconds(e.proc.pid), 0
    for fen in work:
        e.tell("ucinewgame")
        e.tell("position fen " + fen)
        e.tell("go depth %d" % depth)
        lines = e.until("bestmove")
        last = [l for l in lines if NODES.search(l)][-1]
        nodes += int(NODES.search(last).group(1))
    result["seconds"] = cpu_seconds(e.proc.pid) - start
    result["nodes"] = nodes
    e.quit()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("program", nargs="?", default=os.path.join(ROOT, "build", "engine64-popcnt"))
    p.add_argument("--tables", default=os.path.join(harness.DATA, "syzygy"))
    p.add_argument("--depth", type=int, default=9)
    p.add_argument("--rounds", type=int, default=3)
    args = p.parse_args()
    args.program = os.path.abspath(args.program)
    work = positions()
    ratios = []
    for r in range(1, args.rounds + 1):
        with_tables, without = {}, {}
        threads = [threading.Thread(target=run, args=(args.program, args.tables, args.depth, work, with_tables)),
                   threading.Thread(target=run, args=(args.program, None, args.depth, work, without))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if with_tables["nodes"] != without["nodes"]:
            print("round %d: the copies searched different trees: %d nodes with tables, %d without"
                  % (r, with_tables["nodes"], without["nodes"]))
            return 1
        ratio = with_tables["seconds"] / without["seconds"]
        ratios.append(ratio)
        print("round %d: %d nodes; with tables %.2f s (%.0f nps), without %.2f s (%.0f nps); ratio %.3f"
              % (r, without["nodes"], with_tables["seconds"], with_tables["nodes"] / with_tables["seconds"],
                 without["seconds"], without["nodes"] / without["seconds"], ratio), flush=True)
    print("median time ratio with tables / without: %.3f over %d rounds" % (statistics.median(ratios), len(ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
