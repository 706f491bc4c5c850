#!/usr/bin/env python3
"""Win At Chess at a fixed time per position: solved count and node rate.

Runs "-anepd tests/data/wac.epd -t SECONDS -quiet" (300 positions, one
second each by default: five minutes a run) with each Linux program of
the build, then engine64-popcnt with two search threads ("-threads 2"),
then engine64-popcnt.exe under Wine for the first few positions, and
prints from each run's summary the positions solved, the total time, the
nodes and the node rate.

The suite lists several best moves for some positions ("bm Ba2 Nxf7").
The run reads the text after "bm" as one move, so those positions never
count as solved; their number is printed with the figures.

engine32 runs under qemu-i386 where the kernel cannot run 32-bit programs;
that is ten times slower and is skipped unless --emulated is given (its
node rate then says nothing about native speed). The Windows program
comes from scripts/build-windows.sh (build-win64 under the source root,
or --win-build); without it, or without Wine, that run is skipped with a
message.

The runs go one after another: they measure speed, so run nothing else
heavy meanwhile.

usage: bench/wac_bench.py [--build DIR] [--seconds S] [--positions N]
                          [--emulated] [--win-build DIR]
                          [--win-positions N] [--only NAME ...]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402

SUITE = os.path.join(harness.DATA, "wac.epd")

SUMMARY = {
    "solved": r"^(\d+) / (\d+) correct best moves$",
    "nodes": r"^total nodes= (\d+)$",
    "time": r"^total time= (\d+\.\d+) seconds$",
    "depth": r"^avg depth= (\d+\.\d+)$",
    "rate": r"^node_rate= (\d+)$",
}


def suite_lines(count):
    with open(SUITE) as f:
        lines = [l for l in f if len(l) >= 10 and l[0] not in " #;"]
    return lines[:count] if count else lines


def several_best_moves(lines):
    count = 0
    for l in lines:
        m = re.search(r"bm ([^;]*)", l)
        count += bool(m and len(m.group(1).split()) > 1)
    return count


def parse(out):
    found = {}
    for key, pattern in SUMMARY.items():
        m = re.search(pattern, out, re.M)
        if not m:
            return None
        found[key] = [float(g) for g in m.groups()]
    return found


def run(label, command, lines, seconds, cwd, env=None):
    """One run over the lines; prints and returns its figures."""
    with open(os.path.join(cwd, "suite.epd"), "w") as f:
        f.writelines(lines)
    began = time.time()
    # Standard input stays open and empty: a typed "quit" would end the run.
    proc = subprocess.Popen(command + ["-anepd", "suite.epd", "-t", str(seconds), "-quiet"], cwd=cwd,
                            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    out, _ = proc.communicate(timeout=len(lines) * seconds * 4 + 600)
    wall = time.time() - began
    text = out.decode("utf-8", "replace").replace("\r\n", "\n")
    figures = parse(text)
    if proc.returncode != 0 or not figures:
        print("%-34s failed (status %s): %s" % (label, proc.returncode, text.strip()[-300:]))
        return None
    solved, n = figures["solved"]
    print("%-34s %3d / %3d solved  %7.1f s  %13.0f nodes  %10.0f nodes/s  avg depth %4.1f  (wall %.0f s)"
          % (label, solved, n, figures["time"][0], figures["nodes"][0], figures["rate"][0],
             figures["depth"][0], wall), flush=True)
    return figures


def wine_command(exe):
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    if not os.access(wine, os.X_OK):
        return None, None, "Wine (wine64) is not installed"
    prefix = tempfile.mkdtemp(prefix="vorn-wine-")
    env = dict(os.environ)
    for key in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEARCH="win64", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run([wine, "wineboot", "--init"], env=env, capture_output=True, timeout=600)
    return [wine, exe], env, prefix


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=harness.BUILD, help="build directory of the Linux programs")
    p.add_argument("--seconds", type=float, default=1.0, help="search time per position")
    p.add_argument("--positions", type=int, default=0, help="only the first N positions (0: all)")
    p.add_argument("--emulated", action="store_true", help="run engine32 under qemu-i386 too")
    p.add_argument("--win-build", default=os.path.join(ROOT, "build-win64"))
    p.add_argument("--win-positions", type=int, default=20)
    p.add_argument("--only", nargs="*", help="runs to do: engine32 engine64 engine64-popcnt threads2 windows")
    args = p.parse_args(argv)
    harness.set_build(args.build)

    lines = suite_lines(args.positions)
    print("Win At Chess, %d positions at %.1f s; %d of them list several best moves and never count as solved"
          % (len(lines), args.seconds, several_best_moves(lines)), flush=True)
    wanted = set(args.only or ["engine32", "engine64", "engine64-popcnt", "threads2", "windows"])
    work = tempfile.mkdtemp(prefix="vorn-wac-")
    try:
        for program in ["engine64-popcnt", "engine64", "engine32"]:
            if program not in wanted:
                continue
            if program not in harness.programs():
                print("%-34s not built in %s" % (program, args.build))
                continue
            if harness.slowdown(program) > 1 and not args.emulated:
                print("%-34s skipped: runs emulated under qemu-i386 here (--emulated to run it)" % program)
                continue
            label = program + (" (emulated)" if harness.slowdown(program) > 1 else "")
            run(label, harness.command(program), lines, args.seconds, work)
        if "threads2" in wanted and "engine64-popcnt" in harness.programs():
            run("engine64-popcnt, 2 threads", harness.command("engine64-popcnt", ["-threads", "2"]),
                lines, args.seconds, work)
        if "windows" in wanted:
            exe = os.path.join(os.path.abspath(args.win_build), "engine64-popcnt.exe")
            if not os.path.exists(exe):
                print("%-34s skipped: %s is missing (scripts/build-windows.sh builds it)"
                      % ("engine64-popcnt.exe", exe))
            else:
                command, env, prefix = wine_command(exe)
                if not command:
                    print("%-34s skipped: %s" % ("engine64-popcnt.exe", prefix))
                else:
                    try:
                        run("engine64-popcnt.exe (Wine)", command, lines[:args.win_positions], args.seconds,
                            work, env)
                    finally:
                        server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
                        subprocess.run([server, "-k"], env=env, capture_output=True, timeout=120)
                        shutil.rmtree(prefix, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
