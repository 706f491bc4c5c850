#!/usr/bin/env python3
"""Long series of fast games against stockfish, per configuration, through
the games harness (play_games.py), with a summary per configuration:
games, score, illegal moves, time losses, hangs and crashes.

Configurations (names for --configs):
  popcnt-ponder   engine64-popcnt, 1 s + 0.01 s, Ponder on, Threads 2
  small           engine64 with a 1 MB table ("-hash 1"), Threads 1,
                  Ponder off and on, 1 s + 0.01 s
  wine            engine64-popcnt.exe under wine, Ponder and Threads both
                  ways, 1 s + 0.01 s
  loaded          engine64-popcnt, Threads 2, Ponder on, 5 s + 0.05 s while
                  a second match plays on the same cores
  loaded-wine     the same with engine64-popcnt.exe under wine

A hang is a game in which the engine named no move within 3 s after its
clock ran out (the harness counts it as lost on time); the time losses
shown do not include hangs. The second match of the loaded
configurations (engine64 with Threads 2 and Ponder on against stockfish)
is only there to take processor time; its results are not counted.

usage: soak.py [--games N] [--configs NAME,...] [--build DIR]
               [--win-build DIR] [--sf-skill N] [--sf-nodes N]

Not part of the test command: a soak of a thousand games takes hours.
The exit status is 1 when any configuration had a fault.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
PLAY = os.path.join(HERE, "play_games.py")


def configurations(build, win_build):
    popcnt = os.path.join(build, "engine64-popcnt")
    plain = os.path.join(build, "engine64")
    exe = "wine " + os.path.join(win_build, "engine64-popcnt.exe")
    fast = ["--time", "1", "--inc", "0.01"]
    loaded = ["--time", "5", "--inc", "0.05", "--ponder", "on", "--threads", "2"]
    return {
        "popcnt-ponder": (popcnt, fast + ["--ponder", "on", "--threads", "2"], False),
        "small": (plain + " -hash 1", fast + ["--ponder", "both", "--threads", "1"], False),
        "wine": (exe, fast + ["--ponder", "both", "--threads", "both"], False),
        "loaded": (popcnt, loaded, True),
        "loaded-wine": (exe, loaded, True),
    }


def summary(output):
    """The figures of one play_games.py run."""
    figures = {"games": 0, "score": 0.0, "illegal": 0, "time": 0, "hangs": 0, "crashes": 0, "least": None}
    m = re.search(r"score: engine ([\d.]+) / (\d+)", output)
    if m:
        figures["score"], figures["games"] = float(m.group(1)), int(m.group(2))
    m = re.search(r"illegal moves: (\d+), time losses: (\d+), crashes: (\d+), least clock left: (-?[\d.]+)", output)
    if m:
        figures["illegal"], figures["time"], figures["crashes"] = int(m.group(1)), int(m.group(2)), int(m.group(3))
        figures["least"] = float(m.group(4))
    figures["hangs"] = len(re.findall(r"lost on time: no bestmove", output))
    figures["time"] -= figures["hangs"]
    return figures


def run(name, engine, options, loaded, args):
    command = [sys.executable, PLAY, "--engine", engine, "--games", str(args.games), "--quiet",
               "--sf-skill", str(args.sf_skill), "--sf-nodes", str(args.sf_nodes)] + options
    load = None
    if loaded:
        # The second match: as many games as it takes, ended with the first.
        load = subprocess.Popen([sys.executable, PLAY, "--engine", os.path.join(args.build, "engine64"),
                                 "--games", "100000", "--quiet", "--ponder", "on", "--threads", "2",
                                 "--time", "5", "--inc", "0.05"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    began = time.time()
    try:
        done = subprocess.run(command, capture_output=True, text=True)
    finally:
        if load:
            os.killpg(load.pid, 15)
            load.wait()
    output = done.stdout + done.stderr
    figures = summary(output)
    figures["seconds"] = time.time() - began
    if done.returncode == 2 or not figures["games"]:
        print("%s: the games could not be played:\n%s" % (name, output.strip()))
        figures["failed"] = True
    else:
        figures["failed"] = figures["illegal"] + figures["time"] + figures["hangs"] + figures["crashes"] > 0
    for line in output.splitlines():
        if line.startswith("game ") or line.startswith("  position") or line.startswith("note:"):
            print("  %s: %s" % (name, line))
    return figures


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--games", type=int, default=100, help="games per configuration")
    p.add_argument("--configs", default="popcnt-ponder,small,wine,loaded,loaded-wine")
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--win-build", default=os.path.join(ROOT, "build-win64"))
    p.add_argument("--sf-skill", type=int, default=5)
    p.add_argument("--sf-nodes", type=int, default=20000)
    args = p.parse_args(argv)
    # The harness starts every engine in a directory of its own.
    args.build, args.win_build = os.path.abspath(args.build), os.path.abspath(args.win_build)
    # The soak plays copies of the programs, taken once at its start: a
    # rebuild while it runs (hours) must not change or break its games.
    frozen = tempfile.mkdtemp(prefix="vorn-soak-")
    for directory, names, place in ((args.build, ("engine64", "engine64-popcnt"), "build"),
                                    (args.win_build, ("engine64-popcnt.exe",), "win_build")):
        os.makedirs(os.path.join(frozen, place), exist_ok=True)
        for name in names:
            if os.path.exists(os.path.join(directory, name)):
                shutil.copy2(os.path.join(directory, name), os.path.join(frozen, place, name))
        setattr(args, place, os.path.join(frozen, place))
    table = configurations(args.build, args.win_build)
    names = [n for n in args.configs.split(",") if n]
    for n in names:
        if n not in table:
            p.error("unknown configuration %s (one of %s)" % (n, ", ".join(table)))

    rows = []
    for name in names:
        engine, options, loaded = table[name]
        print("== %s: %s %s%s" % (name, engine, " ".join(options), ", with a second match alongside" if loaded else ""),
              flush=True)
        f = run(name, engine, options, loaded, args)
        rows.append((name, f))
        print("%s: %d games, score %.1f, illegal %d, time losses %d, hangs %d, crashes %d, least clock %s s, %.0f s"
              % (name, f["games"], f["score"], f["illegal"], f["time"], f["hangs"], f["crashes"],
                 "%.2f" % f["least"] if f["least"] is not None else "?", f["seconds"]), flush=True)

    print("\n%-14s %6s %7s %8s %6s %6s %8s %10s" % ("configuration", "games", "score", "illegal", "time", "hangs",
                                                  "crashes", "least (s)"))
    for name, f in rows:
        print("%-14s %6d %7.1f %8d %6d %6d %8d %10s" % (name, f["games"], f["score"], f["illegal"], f["time"],
                                                     f["hangs"], f["crashes"],
                                                     "%.2f" % f["least"] if f["least"] is not None else "?"))
    shutil.rmtree(frozen, ignore_errors=True)
    return 1 if any(f["failed"] for _, f in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
