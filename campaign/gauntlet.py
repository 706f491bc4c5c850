#!/usr/bin/env python3
"""Games of one or more parameter sets of the engine against outside
engines, many at once: each set plays each opponent from the same start
positions with colours reversed, through tests/games/play_games.py (one
thread, Hash 16 and Ponder off on both sides, OwnBook off for toga2).

The games of a set and an opponent are cut into slices of the openings
file, one play_games.py run a slice, --jobs runs at a time; Ponder is off on
both sides (the harness never ponders the opponent, and an engine that
expects to ponder spends its time differently); a slice whose
output is complete is not played again, so a stopped gauntlet goes on
where it stopped. The summary (each set against each opponent and against
all of them together, with a bar of two standard errors, the Elo, the
faults, and every set's difference to the first one) goes to standard
output and to WORK/gauntlet.txt.

A set is NAME or NAME=OPTION=VALUE[,OPTION=VALUE...], UCI options of the
engine: "built-in", "mine=ParamFile=/path/set.txt".
An opponent is a program's name ("toga2", found on PATH or in /usr/games)
or NAME=COMMAND LINE ("mine=build/engine64-popcnt -nolog -params set.txt", for
self-play at a clock).

usage: campaign/gauntlet.py --engine PATH --work DIR --openings FEN
           [--set SET ...] [--opponents toga2,ethereal-chess]
           [--games N] [--slice N] [--tc BASE+INC] [--jobs N]
           [--max-plies N]"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCORE = re.compile(r"score: engine ([\d.]+) / (\d+) \(\+(\d+) -(\d+) =(\d+)\)")
FAULTS = re.compile(r"illegal moves: (\d+), time losses: (\d+), crashes: (\d+)")


def elo(score):
    score = min(max(score, 1e-3), 1 - 1e-3)
    return -400 * math.log10(1 / score - 1)


def summary_line(label, w, l, d):
    """Score, bar of two standard errors of the mean, Elo with its bar."""
    n = w + l + d
    if n == 0:
        return "%s: no games" % label
    s = (w + 0.5 * d) / n
    var = (w * (1 - s) ** 2 + l * s ** 2 + d * (0.5 - s) ** 2) / n
    bar = 2 * math.sqrt(var / n)
    low, high = elo(max(s - bar, 1e-3)), elo(min(s + bar, 1 - 1e-3))
    return "%s: %.1f / %d (+%d -%d =%d), %.3f +/- %.3f, %+.0f Elo (%+.0f to %+.0f)" % (
        label, w + 0.5 * d, n, w, l, d, s, bar, elo(s), low, high)


def parse_set(text):
    name, _, rest = text.partition("=")
    options = []
    for item in filter(None, rest.split(",")):
        option, _, value = item.partition("=")
        options.append((option, value))
    return name, options


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--openings", required=True, help="start positions, one FEN a line")
    ap.add_argument("--set", action="append", default=[], help="a parameter set to play (see above)")
    ap.add_argument("--opponents", default="toga2,ethereal-chess")
    ap.add_argument("--games", type=int, default=100, help="games per set and opponent")
    ap.add_argument("--slice", type=int, default=10, help="games per play_games.py run")
    ap.add_argument("--tc", default="10+0.1")
    ap.add_argument("--jobs", type=int, default=2, help="play_games.py runs at once")
    ap.add_argument("--max-plies", type=int, default=400)
    ap.add_argument("--nodes", type=int, default=0,
                    help="both sides search this many nodes a move instead of playing on the clock")
    args = ap.parse_args()
    args.engine = os.path.abspath(args.engine)
    os.makedirs(args.work, exist_ok=True)
    sets = [parse_set(s) for s in (args.set or ["built-in"])]
    commands = {}
    for item in args.opponents.split(","):
        name, _, command = item.partition("=")
        commands[name] = command or shutil.which(name) or os.path.join("/usr/games", name)
    args.opponents = ",".join(commands)
    base, inc = (float(x) for x in args.tc.split("+"))
    with open(args.openings) as f:
        fens = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    slices = (args.games + args.slice - 1) // args.slice
    per = (args.slice + 1) // 2
    if slices * per > len(fens):
        sys.exit("%s has %d positions; %d are needed" % (args.openings, len(fens), slices * per))

    tasks = []
    for k in range(slices):
        fen_file = os.path.join(args.work, "openings_%03d.fen" % k)
        with open(fen_file, "w") as f:
            f.write("".join(fen + "\n" for fen in fens[k * per:(k + 1) * per]))
        games = min(args.slice, args.games - k * args.slice)
        # Slices in turn over sets and opponents, so that a gauntlet cut
        # short has played every pairing about as much.
        for opponent in args.opponents.split(","):
            for name, options in sets:
                out = os.path.join(args.work, "%s_%s_%03d.txt" % (opponent, name, k))
                tasks.append((opponent, name, options, fen_file, games, out))

    def complete(out):
        return os.path.exists(out) and SCORE.search(open(out).read())

    def finish(out):
        part = out + ".part"
        if os.path.exists(part) and SCORE.search(open(part).read()):
            os.replace(part, out)

    running = []  # (process, output file)
    began = time.time()
    for opponent, name, options, fen_file, games, out in tasks:
        if complete(out):
            continue
        while len(running) >= args.jobs:
            for p, done in [r for r in running if r[0].poll() is not None]:
                finish(done)
            running = [r for r in running if r[0].poll() is None]
            time.sleep(1)
        program = commands[opponent]
        cmd = [sys.executable, os.path.join(ROOT, "tests", "games", "play_games.py"), "--engine",
               args.engine + " -nolog", "--games", str(games), "--time", str(base), "--inc", str(inc),
               "--ponder", "off", "--threads", "1", "--fens", fen_file, "--max-plies", str(args.max_plies),
               "--nodes", str(args.nodes),
               "--opponent", program, "--opponent-option", "Hash=16", "--opponent-option", "Ponder=false",
               "--option", "Hash=16",
               "--option", "OwnBook=false"]
        if opponent == "toga2":
            cmd += ["--opponent-option", "OwnBook=false"]
        for option, value in options:
            cmd += ["--option", "%s=%s" % (option, value)]
        # A run writes into OUT.part, which becomes OUT once it is whole.
        with open(out + ".part", "w") as log:
            running.append((subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, cwd=args.work), out))
    for p, out in running:
        p.wait()
        finish(out)

    lines = ["gauntlet at %s, %d openings of %s, %.0f s" % (args.tc, len(fens), args.openings,
                                                            time.time() - began)]
    totals = {}
    for name, _ in sets:
        all_w = all_l = all_d = 0
        faults = [0, 0, 0]
        for opponent in args.opponents.split(","):
            w = l = d = 0
            for t in tasks:
                if t[0] != opponent or t[1] != name or not complete(t[5]):
                    continue
                text = open(t[5]).read()
                m = SCORE.search(text)
                w, l, d = w + int(m.group(3)), l + int(m.group(4)), d + int(m.group(5))
                f = FAULTS.search(text)
                if f:
                    faults = [a + int(b) for a, b in zip(faults, f.groups())]
            totals[(name, opponent)] = (w, l, d)
            lines.append(summary_line("%s against %s" % (name, opponent), w, l, d))
            all_w, all_l, all_d = all_w + w, all_l + l, all_d + d
        totals[(name, None)] = (all_w, all_l, all_d)
        lines.append(summary_line("%s against all" % name, all_w, all_l, all_d))
        lines.append("%s: illegal moves %d, time losses %d, crashes %d" % (name, *faults))
    first = sets[0][0]
    for name, _ in sets[1:]:
        for opponent in args.opponents.split(",") + [None]:
            a, b = totals[(first, opponent)], totals[(name, opponent)]
            if sum(a) and sum(b):
                sa, sb = (a[0] + 0.5 * a[2]) / sum(a), (b[0] + 0.5 * b[2]) / sum(b)
                lines.append("%s minus %s against %s: %+.0f Elo" % (name, first, opponent or "all",
                                                                   elo(sb) - elo(sa)))
    with open(os.path.join(args.work, "gauntlet.txt"), "a") as f:
        f.write("\n".join(lines) + "\n\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
