"""Self-play match speed and variety: each Linux program plays 50 games of
"-match" with a book built from tests/data/twic1256.pgn, then prints games
a minute, nodes a second, the time the full 8000 games would take, and how
many of the games were distinct (the same player as white and the same
moves make a copy).

    python3 bench/match_bench.py [--games N] [--build DIR] [--program NAME]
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
        m = re.search(r"match: (\d+) games, (\d+) nodes, (\d+\.\d+) seconds, node limits? (\d+(?: to \d+)?)",
                      f.read())
    played, nodes, seconds, limit = int(m.group(1)), int(m.group(2)), float(m.group(3)), m.group(4)
    with open(os.path.join(cwd, "m.pgn")) as f:
        blocks = f.read().split("[Event ")[1:]
    distinct = len({(re.search(r'\[White "(\w+)"\]', b).group(1), tuple(re.findall(r"(\S+) \{", b)))
                    for b in blocks})
    return played, nodes, seconds, limit, elapsed, distinct


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=50)
    parser.add_argument("--build")
    parser.add_argument("--program", help="one program only")
    args = parser.parse_args()
    if args.build:
        harness.set_build(args.build)
    print("%-16s %6s %10s %12s %16s %14s %9s" % ("program", "games", "games/min", "nodes/s", "node limit",
                                                 "8000 games", "distinct"))
    for program in [args.program] if args.program else harness.programs():
        played, nodes, seconds, limit, _, distinct = run(program, args.games)
        per_minute = played / seconds * 60
        print("%-16s %6d %10.1f %12.0f %16s %13.1fh %9d" % (program, played, per_minute, nodes / seconds, limit,
                                                           8000 / per_minute / 60, distinct))


if __name__ == "__main__":
    main()
