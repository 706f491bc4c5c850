#!/usr/bin/env python3
"""How soon a new hash size is ready: for each size, a fresh engine gets
"setoption name Hash value MB" and "isready", and the time from sending
them to "readyok" is measured on the caller's side. Then "Clear Hash" with
"isready" at that size, and the same size set while a timed search runs
(the search must stop, be answered, and the table come ready). Printed per size: seconds to readyok for each of the three.

    python3 bench/hash_bench.py [--sizes 1024,4096,8192] [--program NAME]
                                [--build DIR]

The machine's memory state matters (free memory in large pieces or full of
file cache): `free -m` is printed first. Large sizes need that much free
memory; run them alone. Prints figures; not part of the test command.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
import harness  # noqa: E402


def ready_after(e, text):
    began = time.time()
    e.send(text + "isready\n")
    got = e.until("readyok", timeout=600)
    return time.time() - began, got


def measure(program, mb):
    e = harness.Engine(program, ["-nolog"])
    with e:
        e.send("uci\n")
        e.until("uciok", timeout=30)
        ready_after(e, "")
        resize, _ = ready_after(e, "setoption name Hash value %d\n" % mb)
        clear, _ = ready_after(e, "setoption name Clear Hash\n")
        # Back to a small table, then the large one again under a search.
        ready_after(e, "setoption name Hash value 16\n")
        e.send("position startpos\ngo wtime 600000 btime 600000\n")
        e.until("info depth", timeout=30)
        during, got = ready_after(e, "setoption name Hash value %d\n" % mb)
        answered = any(l.startswith("bestmove") for l in got)
        e.send("quit\n")
        e.wait(60)
    return resize, clear, during, answered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1024,4096,8192")
    parser.add_argument("--program", default="engine64-popcnt")
    parser.add_argument("--build")
    args = parser.parse_args()
    if args.build:
        harness.set_build(args.build)
    print(subprocess.run(["free", "-m"], capture_output=True, text=True).stdout.rstrip())
    print("%-16s %8s %12s %12s %16s" % ("program", "MB", "size s", "clear s", "under search s"))
    for mb in [int(s) for s in args.sizes.split(",")]:
        resize, clear, during, answered = measure(args.program, mb)
        print("%-16s %8d %12.3f %12.3f %16.3f%s" % (args.program, mb, resize, clear, during,
                                                  "" if answered else "  (no bestmove for the search)"))


if __name__ == "__main__":
    main()
