#!/usr/bin/env python3
"""Book building speed of each built program: "mkbook" on the games of
tests/data/twic1256.pgn (3,276 games) and of twic1256.pgn followed by
carlsen_pgnmentor.pgn (5,792 games, one merge of the book at game 5000).

Each run starts the program in the console language in a scratch directory
holding the games as book.pgn, sends "mkbook" and "quit", and takes the
wall time of the whole process; the time of a run that only starts and
quits is subtracted, so the figure is the build itself. The best of
--repeat runs counts. Goals: under 3 s on twic, under 6 s on both.

engine32 runs under qemu-i386 where the kernel cannot run 32-bit programs;
its figures are then marked "emulated" and say little about native speed.

usage: bench/book_bench.py [--build DIR] [--skip-engine32] [--repeat N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "process"))
DATA = os.path.join(ROOT, "tests", "data")
CASES = [
    ("twic", ["twic1256.pgn"], 3276, 3.0),
    ("twic+carlsen", ["twic1256.pgn", "carlsen_pgnmentor.pgn"], 5792, 6.0),
]
ARGS = ["-c", "-nolog", "-hash", "1"]


def timed_run(program, text, cwd):
    import engines
    started = time.perf_counter()
    r = subprocess.run(engines.command(program, ARGS), input=text.encode(), capture_output=True,
                       cwd=cwd, timeout=600)
    seconds = time.perf_counter() - started
    if r.returncode != 0:
        raise RuntimeError("%s ended with status %d" % (program, r.returncode))
    return seconds, r.stdout.decode("utf-8", "replace")


def main():
    ap = argparse.ArgumentParser(description="mkbook speed of the built programs")
    ap.add_argument("--build", help="build directory (default: $VORN_BUILD_DIR or build/)")
    ap.add_argument("--skip-engine32", action="store_true", help="leave out engine32")
    ap.add_argument("--repeat", type=int, default=3, help="runs per case; the fastest counts")
    args = ap.parse_args()
    if args.build:
        os.environ["VORN_BUILD_DIR"] = os.path.abspath(args.build)
    import engines

    programs = [p for p in engines.programs() if not (args.skip_engine32 and p == "engine32")]
    if not programs:
        sys.exit("no program built in %s" % engines.BUILD)
    print("mkbook speed, %s, %d cores, load average %.2f, best of %d"
          % (time.strftime("%Y-%m-%d %H:%M"), os.cpu_count() or 0, os.getloadavg()[0], args.repeat))
    print("build: %s" % engines.BUILD)
    header = "%-14s %-16s %-10s %7s %9s %9s %11s %7s" % (
        "games file", "program", "", "games", "start s", "build s", "games/s", "goal")
    print(header)
    print("-" * len(header))
    late = False
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as work:
        for name, files, games, goal in CASES:
            cwd = os.path.join(work, name)
            os.makedirs(cwd)
            with open(os.path.join(cwd, "book.pgn"), "wb") as out:
                for f in files:
                    with open(os.path.join(DATA, f), "rb") as part:
                        shutil.copyfileobj(part, out)
            for program in programs:
                startup = min(timed_run(program, "quit\n", cwd)[0] for _ in range(args.repeat))
                best = None
                for _ in range(args.repeat):
                    seconds, output = timed_run(program, "mkbook\nquit\n", cwd)
                    if "\ndone\n" not in output:
                        raise RuntimeError("%s: mkbook did not finish: %r" % (program, output[-200:]))
                    best = seconds if best is None else min(best, seconds)
                build = max(best - startup, 1e-9)
                note = "emulated" if engines.slowdown(program) > 1 else "native"
                within = build < goal
                late |= not within and note == "native"
                print("%-14s %-16s %-10s %7d %9.3f %9.3f %11.0f %7s" % (
                    name, program, note, games, startup, build, games / build,
                    ("< %.0f s" % goal) if within else "MISSED"))
    return 1 if late else 0


if __name__ == "__main__":
    sys.exit(main())
