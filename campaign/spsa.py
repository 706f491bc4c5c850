#!/usr/bin/env python3
"""Tunes the search settings by self-play with SPSA (simultaneous
perturbation stochastic approximation).

Each iteration draws a random sign for every setting, writes two
parameter files, theta + c*delta and theta - c*delta, and plays them
against each other with the engine's own "-match" (player A the plus
side, player B the minus side; book openings, a node limit per move), one
match per --jobs core, until --games games are in. The score of the plus
side moves every setting along its sign:

    theta_i += a_k * c_i * (plus wins - minus wins) / games * delta_i

with a_k = a / (1 + k / A) ** 0.602 and c falling as 1 / (1 + k) ** 0.101.

The state (iteration, theta, the results so far) is written to
WORK/spsa.json after every iteration, replacing the last one in one step,
so a run that was stopped (Ctrl-C, a killed session) goes on where it
stopped when started again with the same --work. The current values are
also written as a parameter file, WORK/spsa.params, that "-params" and
the ParamFile option load.

The settings are any names of the engine's parameter files; by default
the depths, margins and counts of the pruning steps and the reduction
coefficients, read with their values from the engine's "-tunables" list.
Every one can be set with "setoption name NAME value N" too, so that
other SPSA drivers can tune the program over UCI.

usage: campaign/spsa.py --engine PATH [--work DIR] [--iterations N]
           [--games N] [--jobs N] [--book FILE] [--params NAME,...] [--a A]
           [--base FILE]
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The settings tuned by default: every depth, the margins and counts the
# pruning steps use at the depths they work at by default, and the
# reduction coefficients (hundredths).
DEFAULT_PARAMS = ["RP_depth", "CNP_depth", "NMP_depth", "LMP_depth", "LMR_depth",
                  "RP_margin[1]", "RP_margin[2]", "RP_margin[3]",
                  "CNP_margin[1]", "CNP_margin[2]", "CNP_margin[3]", "CNP_margin[4]",
                  "LMP_margin[1]", "LMP_margin[2]", "LMP_margin[3]", "LMP_margin[4]", "LMP_margin[5]",
                  "LMP_count[1]", "LMP_count[2]", "LMP_count[3]", "LMP_count[4]", "LMP_count[5]",
                  "LMR_pv_slope", "LMR_pv_offset", "LMR_slope", "LMR_offset"]
DEPTHS = {"RP_depth", "CNP_depth", "NMP_depth", "LMP_depth", "LMR_depth"}


def tunables(engine, base=None):
    """name -> value of every setting the engine lists with -tunables (with
    the parameter file base in force when given)."""
    extra = ["-params", base] if base else []
    r = subprocess.run([engine, "-tunables", "-nolog"] + extra, input=b"uci\nquit\n", capture_output=True,
                       timeout=60)
    found = {}
    for line in r.stdout.decode().split("\n"):
        m = re.match(r"option name (\S+) type spin default (-?\d+) min", line)
        if m:
            found[m.group(1)] = int(m.group(2))
    return found


def setting(name, value):
    """The step c, and the bounds, of one setting from its start value:
    depths step by one within 0..8, other values by a tenth of their size
    (at least 2) within a range around the start that keeps their sign."""
    if name in DEPTHS:
        return {"c": 1.0, "low": 0, "high": 8}
    size = max(abs(value), 10)
    c = max(2.0, 0.1 * size)
    if name.startswith("LMP_count"):
        return {"c": max(1.0, 0.15 * size), "low": 0, "high": 127}
    return {"c": c, "low": value - 2 * size if value <= 0 else 0, "high": value + 2 * size}


def write_params(path, names, values, comment, base=None):
    """A parameter file of the values of names, after the lines of the
    parameter file base (the set the settings are tuned on) when given."""
    with open(path + ".tmp", "w") as f:
        f.write("# %s\n" % comment)
        if base:
            with open(base) as b:
                f.write("".join(l for l in b if l.strip() and not l.startswith("#")))
        for name in names:
            f.write("%s %d\n" % (name, int(round(values[name]))))
    os.replace(path + ".tmp", path)


def save_state(work, state):
    path = os.path.join(work, "spsa.json")
    with open(path + ".tmp", "w") as f:
        json.dump(state, f, indent=1, sort_keys=True)
    os.replace(path + ".tmp", path)


def results_of(path):
    """(plus wins, minus wins, draws) of a match file: player A is plus."""
    plus = minus = draws = 0
    if not os.path.exists(path):
        return 0, 0, 0
    with open(path) as f:
        for block in f.read().split("\n\n"):
            tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]$', block, re.M))
            result = tags.get("Result")
            if result is None:
                continue
            if result == "1/2-1/2":
                draws += 1
            elif (result == "1-0") == (tags["White"] == "Player1"):
                plus += 1
            else:
                minus += 1
    return plus, minus, draws


def play(args, k):
    """Plays --games games of plus (A) against minus (B) on --jobs
    matches at once; (plus wins, minus wins, draws)."""
    procs, files = [], []
    for j in range(args.jobs):
        d = os.path.join(args.work, "play_%d" % j)
        os.makedirs(d, exist_ok=True)
        if args.book:
            shutil.copy(args.book, os.path.join(d, "vorn.opn"))
        path = os.path.join(d, "m.pgn")
        if os.path.exists(path):
            os.remove(path)
        files.append(path)
        procs.append(subprocess.Popen(
            [args.engine, "-nolog", "-match", "m.pgn", "-params_a", os.path.join(args.work, "plus.params"),
             "-params", os.path.join(args.work, "minus.params")],
            cwd=d, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL))
        time.sleep(0.05)  # each match draws its node limit and openings from the clock
    while sum(sum(results_of(f)) for f in files) < args.games:
        if all(p.poll() is not None for p in procs):
            break
        time.sleep(0.2)
    for p in procs:
        try:
            p.stdin.write(b"quit\n")
            p.stdin.flush()
        except OSError:
            pass
    for p in procs:
        p.wait(timeout=120)
    totals = [0, 0, 0]
    for f in files:
        for i, n in enumerate(results_of(f)):
            totals[i] += n
    return tuple(totals)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True)
    ap.add_argument("--work", default=os.path.join(ROOT, "build-spsa"))
    ap.add_argument("--iterations", type=int, default=2000)
    ap.add_argument("--games", type=int, default=8, help="games per iteration (all matches together)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--book", help="an opening book (vorn.opn) for the matches")
    ap.add_argument("--params", default=",".join(DEFAULT_PARAMS), help="the settings to tune, by name")
    ap.add_argument("--a", type=float, default=0.25, help="learning rate: a setting moves by about a*c times the plus side's net score per game")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--base", help="a parameter file both sides play over (an evaluation set, say); "
                                   "its lines head every file written")
    args = ap.parse_args()
    args.engine = os.path.abspath(args.engine)
    args.work = os.path.abspath(args.work)
    if args.book:
        args.book = os.path.abspath(args.book)
    if args.base:
        args.base = os.path.abspath(args.base)
    os.makedirs(args.work, exist_ok=True)

    state_path = os.path.join(args.work, "spsa.json")
    if os.path.exists(state_path):
        with open(state_path) as f:
            state = json.load(f)
        print("resuming at iteration %d" % state["iteration"], flush=True)
    else:
        listed = tunables(args.engine, args.base)
        names = args.params.split(",")
        unknown = [n for n in names if n not in listed]
        if unknown:
            sys.exit("not settings of the engine: %s" % ", ".join(unknown))
        state = {"iteration": 0, "names": names, "start": {n: listed[n] for n in names},
                 "theta": {n: float(listed[n]) for n in names},
                 "bounds": {n: setting(n, listed[n]) for n in names},
                 "games": [0, 0, 0], "seed": args.seed}
        save_state(args.work, state)

    names = state["names"]
    rng = random.Random(state["seed"] * 1000003 + state["iteration"])
    big_a = max(1.0, args.iterations / 10)
    while state["iteration"] < args.iterations:
        k = state["iteration"]
        ck = 1.0 / (1 + k) ** 0.101
        ak = args.a / (1 + k / big_a) ** 0.602
        delta = {n: rng.choice((-1, 1)) for n in names}
        plus, minus = {}, {}
        for n in names:
            b = state["bounds"][n]
            step = b["c"] * ck
            plus[n] = min(max(state["theta"][n] + step * delta[n], b["low"]), b["high"])
            minus[n] = min(max(state["theta"][n] - step * delta[n], b["low"]), b["high"])
        write_params(os.path.join(args.work, "plus.params"), names, plus, "SPSA iteration %d, plus" % k, args.base)
        write_params(os.path.join(args.work, "minus.params"), names, minus, "SPSA iteration %d, minus" % k, args.base)
        p, m, d = play(args, k)
        n_games = p + m + d
        if n_games == 0:
            sys.exit("no game was played: is the engine working?")
        result = (p - m) / n_games
        for n in names:
            b = state["bounds"][n]
            theta = state["theta"][n] + ak * b["c"] * ck * result * delta[n]
            state["theta"][n] = min(max(theta, b["low"]), b["high"])
        state["games"] = [state["games"][0] + p, state["games"][1] + m, state["games"][2] + d]
        state["iteration"] = k + 1
        save_state(args.work, state)
        write_params(os.path.join(args.work, "spsa.params"), names, state["theta"],
                     "SPSA after %d iterations, %d games" % (k + 1, sum(state["games"])), args.base)
        print("iteration %d: plus %d, minus %d, draws %d; %s" % (
            k + 1, p, m, d, " ".join("%s=%.1f" % (n, state["theta"][n]) for n in names[:6])), flush=True)
        rng = random.Random(state["seed"] * 1000003 + state["iteration"])


if __name__ == "__main__":
    main()
