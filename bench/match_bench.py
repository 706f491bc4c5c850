"""Self-play match speed: each Linux program plays 50 games of "-match"
with a book built from tests/data/twic1256.pgn, then prints games a minute,
nodes a second and the time the full 8000 games would take.

    python3 bench/match_bench.py [--games N] [--build DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
import harness  # noqa: E402


def run(program, games):
    cwd = harness.scratch_dir()
    shutil.copy(os.path.join(harness.DATA, "twic1256.pgn"), os.path.join(cwd, "book.pgn"))
    subprocess.run(harness.command(program, ["-c"]), input=b"mkbook\nquit\n", cwd=cwd,
                   capture_output=True, check=True)
    os.rename(os.path.join(cwd, "book.opn"), os.path.join(cwd, "vorn.opn"))
    e = harness.Engine(program, ["-match", "m.pgn"], cwd=cwd)
    began = time.time()
    with e:
        while True:
            path = os.path.join(cwd, "m.pgn")
            done = open(path).read().count("[Game ") if os.path.exists(path) else 0
            if done >= games:
                break
            time.sleep(0.2)
        e.send("quit\n")
        e.wait(60)
    elapsed = time.time() - began
    with open(os.path.join(cwd, "vorn.log")) as f:
        m = re.search(r"match: (\d+) games, (\d+) nodes, (\d+\.\d+) seconds, node limit (\d+)", f.read())
    played, nodes, seconds, limit = int(m.group(1)), int(m.group(2)), float(m.group(3)), int(m.group(4))
    return played, nodes, seconds, limit, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=50)
    parser.add_argument("--build")
    args = parser.parse_args()
    if args.build:
        harness.set_build(args.build)
    print("%-16s %6s %10s %12s %10s %14s" % ("program", "games", "games/min", "nodes/s", "node limit", "8000 games"))
    for program in harness.programs():
        played, nodes, seconds, limit, _ = run(program, args.games)
        per_minute = played / seconds * 60
        print("%-16s %6d %10.1f %12.0f %10d %13.1fh" % (program, played, per_minute, nodes / seconds, limit,
                                                      8000 / per_minute / 60))


if __name__ == "__main__":
    main()
