#!/usr/bin/env python3
"""Speed of the offline tools, per Linux program.

- Error evaluation at depth 0 (the tuner's measure): "-tune" on the first
  N training positions that "-scan_pgn2" makes from the scored match games
  (tests/data/cutechess_fastchess_vs_feeks.pgn); the time from the line
  "pass= 0" to "pass= 1" covers 46 evaluations of the whole set, so the
  rate is 46 * N / that time. The run is then ended with "quit".
  Also given per second of processor time the program used, which is
  the figure to read when other work shares the machine.
- The three scans of the same 713 games: wall time of each run, and for
  comparison the time the program takes to start and quit doing nothing.

usage: bench/tools_bench.py [--build DIR] [--positions N] [--only NAME ...]
                            [--threads N ...] [--no-scans]

The tuner's rate is measured for each --threads count (1 and 2 by
default); a pass is shared among that many search threads.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "process"))
GAMES = os.path.join(ROOT, "tests", "data", "cutechess_fastchess_vs_feeks.pgn")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def wall(cmd, cwd, text=b""):
    """(seconds by the clock, processor seconds, result) of one run."""
    t, c = time.perf_counter(), children_cpu()
    r = subprocess.run(cmd, cwd=cwd, input=text, capture_output=True)
    return time.perf_counter() - t, children_cpu() - c, r


def cpu_seconds(pid):
    """User and system time a running process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def error_rate(cmd, cwd, count, threads=1):
    """Positions per second of one error evaluation, from one tuner pass:
    by the clock and by the processor time the program used (the second
    holds when other work shares the machine)."""
    proc = subprocess.Popen(cmd + ["-tune", "train.epd", "-threads", str(threads)], cwd=cwd, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    start = None
    try:
        for raw in proc.stdout:
            line = raw.decode()
            if line.startswith("pass= 0,"):
                start = time.perf_counter()
                cpu_start = cpu_seconds(proc.pid)
            elif line.startswith("pass= 1,"):
                seconds = time.perf_counter() - start
                cpu = cpu_seconds(proc.pid) - cpu_start
                proc.stdin.write(b"quit\n")
                proc.stdin.flush()
                proc.wait(timeout=600)
                return 46 * count / seconds, seconds, 46 * count / cpu
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    raise RuntimeError("the tuner ended before its second pass")


def main():
    import engines
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=engines.BUILD)
    ap.add_argument("--positions", type=int, default=20000)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--threads", type=int, nargs="*", default=[1, 2],
                    help="the tuner's thread counts to measure (default 1 and 2)")
    ap.add_argument("--no-scans", action="store_true", help="measure the tuner only")
    args = ap.parse_args()
    engines.BUILD = args.build
    programs = [p for p in engines.programs() if not args.only or p in args.only]
    if not programs:
        sys.exit("no program built in %s" % args.build)
    for program in programs:
        if program == "engine32" and not engines.native_32bit_ok():
            print("%s: skipped (runs only under emulation here)" % program)
            continue
        cmd = engines.command(program)
        cwd = tempfile.mkdtemp(prefix="vorn-bench-")
        try:
            idle, idle_cpu, _ = wall(cmd + ["-quiet", "-nolog"], cwd, b"quit\n")
            print("%s: start and quit %.2f s (processor %.2f s)" % (program, idle, idle_cpu))
            for mode in () if args.no_scans else (1, 2, 3):
                seconds, cpu, r = wall(cmd + ["-scan_pgn%d" % mode, GAMES], cwd)
                last = r.stdout.decode().strip().split("\n")[-1]
                print("%s: -scan_pgn%d on 713 games %.2f s (processor %.2f s; %s)" % (program, mode, seconds, cpu, last))
            wall(cmd + ["-scan_pgn2", GAMES], cwd)
            with open(os.path.join(cwd, "tmp.epd")) as f:
                lines = [l for l in f.read().split("\n") if l][:args.positions]
            with open(os.path.join(cwd, "train.epd"), "w") as f:
                f.write("".join(l + "\n" for l in lines))
            rates = []
            for threads in args.threads:
                rate, seconds, cpu_rate = error_rate(cmd, cwd, len(lines), threads)
                rates.append(rate)
                print("%s: error evaluation at depth 0, %d thread%s: %.0f positions/s, %.0f per processor second"
                      " (%d positions, one pass of 46 in %.2f s)" % (program, threads, "s"[threads == 1:], rate,
                                                                    cpu_rate, len(lines), seconds))
            if len(rates) > 1:
                print("%s: %d threads against 1: %.2f times the positions per second"
                      % (program, args.threads[-1], rates[-1] / rates[0]))
        finally:
            shutil.rmtree(cwd, ignore_errors=True)


if __name__ == "__main__":
    main()
