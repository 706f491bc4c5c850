#!/usr/bin/env python3
"""How late an engine answers a timed search, on a quiet or a busy machine.

Each engine gets the same series of "go movetime M" searches (positions of
tests/data/bench.epd in turn); the engines take turns search by search, so
load falls on all alike. For each search the time from "go" to "bestmove"
is measured on the caller's side, and the overshoot is that time minus M.
Printed per engine: searches, mean, 95th percentile and largest overshoot
in milliseconds.

--load N starts N extra programs that search without end ("go infinite",
one thread each) for the whole run: a machine busy with other work, as a
user's often is.

usage: clock_bench.py --engine "CMD" [--engine "CMD" ...] [--searches N]
                      [--movetime MS] [--threads T] [--load N]
                      [--load-engine CMD]

An engine command may start with "wine " (a Windows program). Prints
figures; not part of the test command.
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


class Engine:
    def __init__(self, command, threads):
        env = dict(os.environ, WINEDEBUG="-all")
        self.cwd = tempfile.mkdtemp(prefix="vorn-clock-")
        # The engine runs in a scratch directory: paths are made absolute.
        argv = [os.path.abspath(a) if os.path.exists(a) else a for a in shlex.split(command)]
        self.proc = subprocess.Popen(argv + ["-nolog"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                     cwd=self.cwd, env=env)
        self.tell("uci")
        self.until("uciok")
        self.tell("setoption name Threads value %d" % threads)
        self.tell("isready")
        self.until("readyok")

    def tell(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, word):
        for line in self.proc.stdout:
            if line.startswith(word):
                return line
        raise RuntimeError("the engine ended before %r" % word)

    def timed_search(self, fen, movetime):
        self.tell("position fen " + fen)
        self.tell("isready")
        self.until("readyok")
        began = time.monotonic()
        self.tell("go movetime %d" % movetime)
        self.until("bestmove")
        return (time.monotonic() - began) * 1000 - movetime

    def quit(self):
        try:
            self.tell("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def positions():
    fens = []
    with open(os.path.join(ROOT, "tests", "data", "bench.epd")) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4:
                fens.append(" ".join(fields[:4]) + " 0 1")
    return fens


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--engine", action="append", required=True, help="an engine's command line")
    p.add_argument("--searches", type=int, default=100)
    p.add_argument("--movetime", type=int, default=50, help="milliseconds")
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--load", type=int, default=0, help="extra busy programs")
    p.add_argument("--load-engine", default=os.path.join(ROOT, "build", "engine64"))
    args = p.parse_args(argv)

    load = []
    for _ in range(args.load):
        e = Engine(args.load_engine, 1)
        e.tell("position startpos")
        e.tell("go infinite")
        load.append(e)
    engines = [Engine(command, args.threads) for command in args.engine]
    fens = positions()
    late = [[] for _ in engines]
    try:
        for i in range(args.searches):
            for n, e in enumerate(engines):
                late[n].append(e.timed_search(fens[i % len(fens)], args.movetime))
    finally:
        for e in engines + load:
            e.quit()

    print("go movetime %d, %d thread(s), %d busy program(s) alongside; overshoot in ms"
          % (args.movetime, args.threads, args.load))
    print("%-60s %8s %7s %7s %7s" % ("engine", "searches", "mean", "p95", "max"))
    for command, values in zip(args.engine, late):
        values.sort()
        p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
        print("%-60s %8d %7.1f %7.1f %7.1f" % (command[-60:], len(values), sum(values) / len(values), p95,
                                             values[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
