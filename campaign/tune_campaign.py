#!/usr/bin/env python3
"""A tuning campaign from start to end, with the engine's own tools:

1. book:    "mkbook" on the real game collections of tests/data, as vorn.opn;
2. games:   self-play games from "-match" (built-in against built-in) for
            scored training games;
3. scan:    "-scan_pgn2" over those games and the scored collections of
            --scored, into train.epd;
4. tune:    "-tune_mse train.epd" (or with --tuner abs "-tune" for
            --passes passes) on --jobs threads; the result is tune.params;
5. match:   "-match" built-in (A) against tuned (B, "-params tune.params"),
            --jobs matches at once, scored together with the engine's
            error bar and mark;
6. toga:    each set against each --opponents engine (toga2 by default;
            ethereal-chess too with --opponents toga2,ethereal-chess)
            at --tc through campaign/gauntlet.py (Hash 16, one thread,
            Ponder off, --jobs games at once), the same openings with
            colours reversed; both scores, error bars and the Elo
            difference.

Every step writes into --work and is skipped when its product is there,
so a campaign that was stopped goes on where it stopped. The summary goes
to standard output and to WORK/campaign.txt.

usage: campaign/tune_campaign.py --engine PATH [--work DIR] [--games N]
           [--scored DIR] [--passes N] [--match-games N] [--toga-games N]
           [--tc BASE+INC] [--jobs N] [--steps LIST] [--tuner mse|abs]
           [--opponents toga2,ethereal-chess] [--openings FILE]
"""
import argparse
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
STEPS = ["book", "games", "scan", "tune", "match", "toga"]


def say(args, text):
    print(text, flush=True)
    with open(os.path.join(args.work, "campaign.txt"), "a") as f:
        f.write(text + "\n")


def results_in(path):
    """The Result tags of the finished games of a match file."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return re.findall(r'^\[Result "([^"]+)"\]', f.read(), re.M)


def run_matches(args, name, count, extra):
    """--jobs "-match" runs in directories name_K, each with the book,
    until they have count games together; the match files."""
    procs, files = [], []
    for k in range(args.jobs):
        d = os.path.join(args.work, "%s_%d" % (name, k))
        os.makedirs(d, exist_ok=True)
        shutil.copy(os.path.join(args.work, "vorn.opn"), d)
        path = os.path.join(d, "m.pgn")
        files.append(path)
        if os.path.exists(path) and os.path.exists(path + ".done"):
            continue
        # Each run continues a file left by an earlier one under a new name.
        if os.path.exists(path):
            os.rename(path, path.replace("m.pgn", "m%d.pgn" % int(time.time())))
        procs.append(subprocess.Popen([args.engine, "-match", "m.pgn", "-nolog"] + extra, cwd=d,
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL))
        time.sleep(0.1)  # each run seeds its games from the clock
    everything = lambda: [f for k in range(args.jobs)
                          for f in glob.glob(os.path.join(args.work, "%s_%d" % (name, k), "m*.pgn"))]
    while procs and sum(len(results_in(f)) for f in everything()) < count:
        if all(p.poll() is not None for p in procs):
            break
        time.sleep(5)
    for p in procs:
        try:
            p.stdin.write(b"quit\n")
            p.stdin.flush()
        except OSError:
            pass
    for p in procs:
        p.wait(timeout=300)
    for f in files:
        open(f + ".done", "w").close()
    return everything()


def step_book(args):
    book = os.path.join(args.work, "vorn.opn")
    if os.path.exists(book):
        return
    d = os.path.join(args.work, "book")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "book.pgn"), "wb") as out:
        for name in ("twic1256.pgn", "carlsen_pgnmentor.pgn"):
            with open(os.path.join(DATA, name), "rb") as f:
                out.write(f.read())
    subprocess.run([args.engine, "-c", "-nolog"], input=b"mkbook\nquit\n", cwd=d, check=True,
                   stdout=subprocess.DEVNULL)
    os.rename(os.path.join(d, "book.opn"), book)
    say(args, "book: %d bytes from twic1256.pgn and carlsen_pgnmentor.pgn" % os.path.getsize(book))


def step_games(args):
    files = run_matches(args, "selfplay", args.games, [])
    say(args, "games: %d self-play games (built-in against built-in)" % sum(len(results_in(f)) for f in files))


def step_scan(args):
    train = os.path.join(args.work, "train.epd")
    if os.path.exists(train):
        return
    d = os.path.join(args.work, "scan")
    os.makedirs(d, exist_ok=True)
    sources = sorted(glob.glob(os.path.join(args.work, "selfplay_*", "m*.pgn")))
    sources += sorted(glob.glob(os.path.join(args.scored, "*.pgn")))
    total = 0
    with open(train + ".part", "w") as out:
        for source in sources:
            r = subprocess.run([args.engine, "-scan_pgn2", source, "-nolog"], cwd=d, capture_output=True,
                               check=True)
            m = re.search(r"games= (\d+), positions= (\d+)", r.stdout.decode())
            with open(os.path.join(d, "tmp.epd")) as f:
                out.write(f.read())
            total += int(m.group(2))
            say(args, "scan: %s: %s games, %s positions" % (os.path.relpath(source, args.work),
                                                             m.group(1), m.group(2)))
    os.rename(train + ".part", train)
    say(args, "scan: %d training positions in train.epd" % total)


def step_tune(args):
    d = os.path.join(args.work, "tune")
    result = os.path.join(d, "tune.params")
    if os.path.exists(result + ".done"):
        return
    os.makedirs(d, exist_ok=True)
    shutil.copy(os.path.join(args.work, "train.epd"), d)
    began = time.time()
    switch = "-tune_mse" if args.tuner == "mse" else "-tune"
    p = subprocess.Popen([args.engine, switch, "train.epd", "-threads", str(args.jobs), "-nolog"], cwd=d,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    errors, held = [], []
    for raw in p.stdout:
        line = raw.decode()
        if line.startswith("err= "):
            errors.append(float(line[5:]))
            if len(errors) == args.passes + 1:
                p.stdin.write(b"quit\n")
                p.stdin.flush()
        # The squared-error tuner stops by itself on its held-out error.
        m = re.match(r"pass= (\d+), train= ([\d.]+), held-out= ([\d.]+)", line)
        if m:
            errors.append(float(m.group(2)))
            held.append(float(m.group(3)))
        if line.startswith("K= "):
            say(args, "tune: " + line.strip())
    p.wait()
    open(result + ".done", "w").close()
    say(args, "tune: %d passes on %d threads in %.0f s; error %s" % (
        len(errors) - 1, args.jobs, time.time() - began, " -> ".join("%.5f" % e for e in errors)))
    if held:
        say(args, "tune: held-out error %.6f -> best %.6f" % (held[0], min(held)))


def match_line(a, b, draws):
    n = a + b + draws
    score = (a + 0.5 * draws) / n
    error = 1.5 * math.sqrt(n + 10) / (n + 1)
    mark = "*" if n > 200 and (score > 0.5 + error or score < 0.5 - error) else " "
    return "%4d games,  %3d %3d %3d  %0.3f (+/- %0.3f) %s" % (n, a, b, draws, score, error, mark)


def step_match(args):
    params = os.path.join(args.work, "tune", "tune.params")
    files = run_matches(args, "match", args.match_games, ["-params", params])
    a = b = draws = 0
    for f in files:
        with open(f) as text:
            for block in text.read().split("\n\n"):
                tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]$', block, re.M))
                if "Result" not in tags:
                    continue
                if tags["Result"] == "1/2-1/2":
                    draws += 1
                elif (tags["Result"] == "1-0") == (tags["White"] == "Player1"):
                    a += 1
                else:
                    b += 1
    say(args, "match: built-in (A) against tuned (B): " + match_line(a, b, draws))


def step_toga(args):
    """Both sets against every --opponents engine through campaign/gauntlet.py,
    from balanced openings of the book's games (campaign/make_openings.py)."""
    openings = args.openings or os.path.join(args.work, "openings.fen")
    if not os.path.exists(openings):
        subprocess.run([sys.executable, os.path.join(ROOT, "campaign", "make_openings.py"), "--engine", args.engine,
                        "--out", openings, os.path.join(DATA, "twic1256.pgn"),
                        os.path.join(DATA, "carlsen_pgnmentor.pgn")], check=True)
    r = subprocess.run([sys.executable, os.path.join(ROOT, "campaign", "gauntlet.py"), "--engine", args.engine,
                        "--work", os.path.join(args.work, "gauntlet"), "--openings", openings,
                        "--set", "built-in", "--set", "tuned=ParamFile=" + os.path.join(args.work, "tune",
                                                                                        "tune.params"),
                        "--opponents", args.opponents, "--games", str(args.toga_games), "--tc", args.tc,
                        "--jobs", str(args.jobs)], capture_output=True, text=True, check=True)
    for line in r.stdout.splitlines():
        say(args, "gauntlet: " + line)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True, help="the program (an absolute path is best)")
    ap.add_argument("--work", default=os.path.join(ROOT, "build-campaign"))
    ap.add_argument("--games", type=int, default=2600, help="self-play games for training positions")
    ap.add_argument("--scored", default=os.path.join(os.path.dirname(ROOT), "shared", "data", "pgn"),
                    help="a folder of scored game collections (every *.pgn is scanned)")
    ap.add_argument("--passes", type=int, default=30)
    ap.add_argument("--match-games", type=int, default=2000)
    ap.add_argument("--toga-games", type=int, default=100, help="games per set and outside engine")
    ap.add_argument("--opponents", default="toga2", help="outside engines, by program name, comma-separated")
    ap.add_argument("--tuner", choices=("mse", "abs"), default="mse",
                    help="-tune_mse (squared error, stops on its held-out error) or -tune")
    ap.add_argument("--tc", default="10+0.1")
    ap.add_argument("--openings", help="start positions for the games against other engines (one FEN a line; "
                                       "made from the book's games when not given)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--steps", default=",".join(STEPS))
    args = ap.parse_args()
    args.engine = os.path.abspath(args.engine)
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    for step in args.steps.split(","):
        if step not in STEPS:
            sys.exit("unknown step %s; the steps are %s" % (step, ",".join(STEPS)))
        globals()["step_" + step](args)


if __name__ == "__main__":
    main()
