#!/usr/bin/env python3
"""Paired speed comparison of two builds of the engine, for changes of a
percent or two that a shared machine's noise hides from separate runs.

Each round starts program A and program B at the same moment, one on each
core, on the same work, and takes each one's processor time (user time of
the finished child): whatever else the machine does in that round falls
on both alike. The figure is B's time divided by A's, per round and its
median over the rounds; below 1 means B is faster. Running the same
program as A and B shows the method's own spread (a median within half a
percent of 1 on the two-core development machine).

Work:
  search (default)  "-d DEPTH -anepd tests/data/bench.epd", the 35
                    benchmark positions searched to a fixed depth with a
                    64 MB table; both programs must search the same tree,
                    so the node totals they print are compared too
  perft             Kiwipete perft 5 and perft 6 from the start position,
                    through the console

usage: bench/paired_bench.py A B [--work search|perft] [--rounds N]
                             [--depth D]
  e.g. bench/paired_bench.py ../base/build-fast/engine64-popcnt build-fast/engine64-popcnt
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EPD = os.path.join(ROOT, "tests", "data", "bench.epd")
PERFT_INPUT = ("fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\n"
               "perft 5\nnew\nperft 6\nquit\n")
# The node totals: the suite summary of -anepd, each perft's count.
NODES = re.compile(r"total nodes= (\d+)|visited (\d+) nodes")


def start(program, work, depth):
    """The running child for one program, with its input already given."""
    if work == "search":
        args = [program, "-nolog", "-quiet", "-hash", "64", "-d", str(depth), "-anepd", EPD]
        return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
    child = subprocess.Popen([program, "-c", "-nolog"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    child.stdin.write(PERFT_INPUT)
    child.stdin.close()
    return child


def finish(children):
    """Waits for both children: {pid: (exit status, user seconds, output)}."""
    outputs = {c.pid: c.stdout.read() for c in children}
    done = {}
    while len(done) < len(children):
        pid, status, usage = os.wait4(-1, 0)
        if pid in outputs:
            done[pid] = (status, usage.ru_utime, outputs[pid])
    for c in children:
        c.returncode = 0  # reaped above; keeps Popen from waiting again
    return done


def total_nodes(output):
    return sum(int(a or b) for a, b in NODES.findall(output))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("--work", choices=("search", "perft"), default="search")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--depth", type=int, default=11)
    args = ap.parse_args()
    programs = [os.path.abspath(args.a), os.path.abspath(args.b)]
    for p in programs:
        if not os.access(p, os.X_OK):
            sys.exit("not a program: %s" % p)

    print("A = %s\nB = %s\nwork: %s%s, %d rounds, both at once" %
          (programs[0], programs[1], args.work, " depth %d" % args.depth if args.work == "search" else "",
           args.rounds))
    print("%5s %10s %10s %8s" % ("round", "A user s", "B user s", "B/A"))
    ratios = []
    for r in range(1, args.rounds + 1):
        # Alternate which one starts first, so neither always gets the head start.
        order = programs if r % 2 else programs[::-1]
        children = [start(p, args.work, args.depth) for p in order]
        done = finish(children)
        by_program = {order[i]: done[c.pid] for i, c in enumerate(children)}
        (sa, ta, oa), (sb, tb, ob) = by_program[programs[0]], by_program[programs[1]]
        if sa or sb:
            sys.exit("round %d: a program failed (status %d, %d)" % (r, sa, sb))
        na, nb = total_nodes(oa), total_nodes(ob)
        if not na or na != nb:
            sys.exit("round %d: node totals %d and %d: not the same work" % (r, na, nb))
        ratios.append(tb / ta)
        print("%5d %10.2f %10.2f %8.3f" % (r, ta, tb, tb / ta))
    print("median B/A %.3f (lowest %.3f, highest %.3f)" % (statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
