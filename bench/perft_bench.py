#!/usr/bin/env python3
"""Perft speed of each built program, next to Debian's stockfish.

Times "perft 6" from the start position (119,060,324 leaves) and "perft 5"
from Kiwipete (193,690,690 leaves) with every Linux program of the build,
and stockfish's "go perft" on the same positions in the same run, and
prints nodes, seconds, nodes per second and each program's time divided
by stockfish's. The engine's seconds are the ones it prints itself;
stockfish's are the wall time of its "go perft" command in a running
process. Note that stockfish counts the last level from its move list
(bulk counting), while the engine makes and tests each last move singly,
so the ratio compares two methods, not only two move generators.

engine32 runs under qemu-i386 where the kernel cannot run 32-bit programs;
its figures are then marked "emulated" and say little about native speed.

usage: bench/perft_bench.py [--build DIR] [--skip-engine32] [--repeat N]
                            [--stockfish PATH]
"""
import argparse
import os
import platform
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402

CASES = [
    ("start", harness.START_FEN, 6, 119060324),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     5, 193690690),
]

VISITED = re.compile(r"visited (\d+) nodes in ([0-9.]+) seconds")


def engine_times(program, repeat):
    """{case name: (nodes, best seconds)} from one process."""
    text = []
    for name, fen, depth, _ in CASES:
        text.append("fen " + fen)
        text.extend(["perft %d" % depth] * repeat)
    text.append("quit")
    r = subprocess.run(harness.command(program, ["-c", "-nolog"]),
                       input=("\n".join(text) + "\n").encode(), capture_output=True,
                       cwd=os.environ.get("TMPDIR", "/tmp"), timeout=3600)
    found = [(int(m.group(1)), float(m.group(2)))
             for m in VISITED.finditer(r.stdout.decode("utf-8", "replace"))]
    if len(found) != len(CASES) * repeat:
        raise RuntimeError("%s printed %d perft results, expected %d (exit status %d)"
                           % (program, len(found), len(CASES) * repeat, r.returncode))
    out = {}
    for i, (name, _, _, _) in enumerate(CASES):
        runs = found[i * repeat:(i + 1) * repeat]
        out[name] = (runs[0][0], min(s for _, s in runs))
    return out


def stockfish_times(path, repeat):
    sf = harness.Stockfish(path)
    version = sf.identify()
    out = {}
    for name, fen, depth, _ in CASES:
        best = None
        for _ in range(repeat):
            started = time.perf_counter()
            nodes = sf.perft(fen, depth)
            seconds = time.perf_counter() - started
            best = seconds if best is None else min(best, seconds)
        out[name] = (nodes, best)
    sf.close()
    return version, out


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def main():
    ap = argparse.ArgumentParser(description="perft speed of the built programs and stockfish")
    ap.add_argument("--build", help="build directory (default: $VORN_BUILD_DIR or build/)")
    ap.add_argument("--skip-engine32", action="store_true",
                    help="leave out engine32 (slow when emulated)")
    ap.add_argument("--repeat", type=int, default=1, help="runs per case; the fastest counts")
    ap.add_argument("--stockfish", help="stockfish program (default: from PATH or /usr/games)")
    args = ap.parse_args()
    if args.build:
        harness.set_build(args.build)

    programs = [p for p in harness.programs()
                if not (args.skip_engine32 and p == "engine32")]
    if not programs:
        sys.exit("no program built in %s" % harness.BUILD)
    sf_path = harness.find_stockfish(args.stockfish)

    print("perft speed, %s, %s, %d cores, load average %.2f, best of %d"
          % (time.strftime("%Y-%m-%d %H:%M"), cpu_name(), os.cpu_count() or 0,
             os.getloadavg()[0], args.repeat))
    print("build: %s" % harness.BUILD)
    results = {}
    notes = {}
    reference = None
    if sf_path:
        # Timed before and after the programs; the faster of the two is
        # kept, the one least disturbed by other load on a shared machine.
        version, before = stockfish_times(sf_path, args.repeat)
    for program in programs:
        results[program] = engine_times(program, args.repeat)
        notes[program] = "emulated (qemu-i386)" if harness.slowdown(program) > 1 else "native"
    if sf_path:
        version, after = stockfish_times(sf_path, args.repeat)
        reference = {name: min(before[name], after[name], key=lambda r: r[1]) for name in before}
        results[version] = reference
        notes[version] = "bulk counting"
    else:
        print("stockfish not found: no ratios")

    header = "%-10s %-5s %-18s %-22s %12s %9s %13s %10s" % (
        "position", "depth", "program", "", "nodes", "seconds", "nodes/s", "vs sf")
    print(header)
    print("-" * len(header))
    bad = False
    for name, _, depth, expected in CASES:
        for program, by_case in results.items():
            nodes, seconds = by_case[name]
            ratio = ""
            if reference and by_case is not reference:
                ratio = "%.2fx" % (seconds / max(reference[name][1], 1e-9))
            flag = "" if nodes == expected else "  WRONG COUNT (expected %d)" % expected
            bad |= nodes != expected
            print("%-10s %-5d %-18s %-22s %12d %9.3f %13.0f %10s%s" % (
                name, depth, program, notes[program], nodes, seconds,
                nodes / max(seconds, 1e-9), ratio, flag))
    print("vs sf: the program's seconds divided by stockfish's on the same case")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
