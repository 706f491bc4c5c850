"""Perft: the leaf counts of every position of tests/data/perft.epd and of
the Chess960 suite tests/data/perft960.epd, from each built program, and
agreement with stockfish on fresh random positions where stockfish is
installed.

The suite's counts come from stockfish and the published perft tables
(tests/data/make/make_perft_suite.py), so no oracle is needed here. Each program
gets the whole suite in one process: a "fen" line, then one "perft" line
per depth checked. Every depth whose count is within the program's leaf
budget is checked, and at least depth 1 of every position; the emulated
32-bit program gets a smaller budget.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

SUITE = os.path.join(engines.ROOT, "tests", "data", "perft.epd")
SUITE960 = os.path.join(engines.ROOT, "tests", "data", "perft960.epd")

# Largest leaf count of one checked perft: (suite positions, the standard
# positions of the published tables), for native and emulated programs.
BUDGET = {False: (10_000_000, 200_000_000), True: (1_000_000, 5_000_000)}

VISITED = re.compile(r"visited (\d+) nodes")


class Position:
    def __init__(self, name, fen, counts):
        self.name, self.fen, self.counts = name, fen, counts

    def __repr__(self):
        return "%s (%s)" % (self.name, self.fen)


def load_suite(path=SUITE):
    """Positions of the data file: FEN ;id name ;D1 n ;D2 n ..."""
    positions = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [part.strip() for part in line.split(";")]
            name, counts = "line %d" % number, {}
            for field in fields[1:]:
                key, value = field.split(None, 1)
                if key == "id":
                    name = value
                elif re.fullmatch(r"D\d+", key):
                    counts[int(key[1:])] = int(value)
                else:
                    raise ValueError("%s:%d: unknown field %r" % (path, number, key))
            positions.append(Position(name, fields[0], counts))
    return positions


def emulated(program):
    return engines.slowdown(program) > 1


def plan(positions, budget, standard_budget):
    """(position, depths to check) for each position."""
    out = []
    for p in positions:
        limit = standard_budget if p.name.startswith("standard.") else budget
        depths = [d for d, n in sorted(p.counts.items()) if n <= limit] or [min(p.counts)]
        out.append((p, depths))
    return out


def run_perfts(program, work, timeout):
    """Runs every (position, depths) of work in one process; returns
    ({(position index, depth): count}, [position indexes refused], problem
    text or None)."""
    text = []
    for p, depths in work:
        text.append("fen " + p.fen)
        text.extend("perft %d" % d for d in depths)
    text.append("quit")
    proc = subprocess.Popen(engines.command(program, ["-c", "-nolog"]),
                            cwd=tempfile.mkdtemp(prefix="vorn-perft-"),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    problem = None
    try:
        out, _ = proc.communicate(("\n".join(text) + "\n").encode(), timeout=timeout)
        if proc.returncode != 0:
            problem = "exit status %d" % proc.returncode
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        problem = "no end within %.0f s" % timeout
    events = []
    for line in out.decode("utf-8", "replace").splitlines():
        m = VISITED.search(line)
        if m:
            events.append(int(m.group(1)))
        elif line.startswith("position refused"):
            events.append(line)
    got, refused = {}, []
    at = 0
    for i, (p, depths) in enumerate(work):
        if at < len(events) and isinstance(events[at], str):
            refused.append((i, events[at]))
            at += 1
        for d in depths:
            if at < len(events) and not isinstance(events[at], str):
                got[(i, d)] = events[at]
                at += 1
    return got, refused, problem


def check_counts(test, program, positions, budget, standard_budget):
    work = plan(positions, budget, standard_budget)
    leaves = sum(p.counts[d] for p, depths in work for d in depths)
    # A guard against a hang, far above the expected time (the emulated
    # program's time is scaled up by its slowdown).
    timeout = 60 + leaves / 5_000_000
    started = time.time()
    got, refused, problem = run_perfts(program, work, timeout * engines.slowdown(program))
    errors = []
    refused_at = {i for i, _ in refused}
    for i, why in refused:
        errors.append("%r: %s" % (work[i][0], why))
    missing = 0
    for i, (p, depths) in enumerate(work):
        for d in depths:
            if i in refused_at:
                continue
            if (i, d) not in got:
                missing += 1
                if missing == 1:
                    errors.append("%r depth %d: expected %d, got no count (%s)"
                                  % (p, d, p.counts[d], problem or "output ended"))
            elif got[(i, d)] != p.counts[d]:
                errors.append("%r depth %d: expected %d, got %d"
                              % (p, d, p.counts[d], got[(i, d)]))
    if missing > 1:
        errors.append("and %d more depths without a count" % (missing - 1))
    if problem and not errors:
        errors.append(problem)
    print("%s: %d positions, %d perft runs, %d leaves, %.1f s"
          % (program, len(work), sum(len(d) for _, d in work), leaves, time.time() - started),
          file=sys.stderr)
    if errors:
        shown = errors[:40] + (["... %d more" % (len(errors) - 40)] if len(errors) > 40 else [])
        test.fail("%s (%s): perft counts wrong or missing:\n  %s"
                  % (program, "emulated" if emulated(program) else "native",
                     "\n  ".join(shown)))


class PerftSuite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.positions = load_suite()

    def test_suite_is_whole(self):
        # A suite that fails to parse must not pass as "nothing wrong".
        self.assertGreaterEqual(len(self.positions), 150)
        for p in self.positions:
            self.assertEqual(sorted(p.counts), list(range(1, len(p.counts) + 1)), p)
        names = {p.name for p in self.positions}
        for name in ("standard.start", "standard.kiwipete", "standard.position3",
                     "standard.position4", "standard.position5", "standard.position6"):
            self.assertIn(name, names)

    def counts_of(self, program):
        if program not in engines.programs():
            self.skipTest("%s not built in %s" % (program, engines.BUILD))
        check_counts(self, program, self.positions, *BUDGET[emulated(program)])

    def test_engine32(self):
        self.counts_of("engine32")

    def test_engine64(self):
        self.counts_of("engine64")

    def test_engine64_popcnt(self):
        self.counts_of("engine64-popcnt")


class Chess960Suite(unittest.TestCase):
    """The Chess960 positions (tests/data/make/make_perft960_suite.py), set up with
    the console's "fen", which plays them by the Chess960 rules because of
    where their kings and rooks stand. The emulated program counts the
    smaller depths only."""

    BUDGET = {False: (10_000_000, 10_000_000), True: (20_000, 20_000)}

    @classmethod
    def setUpClass(cls):
        cls.positions = load_suite(SUITE960)

    def test_suite_is_whole(self):
        self.assertGreaterEqual(len(self.positions), 1000)
        for p in self.positions:
            self.assertEqual(sorted(p.counts), list(range(1, len(p.counts) + 1)), p)
        names = [p.name for p in self.positions]
        self.assertEqual(sum(n.startswith("start.") for n in names), 960)
        self.assertGreaterEqual(sum(n.startswith("hand.") for n in names), 20)
        self.assertGreaterEqual(sum(n.startswith("game.") for n in names), 50)

    def counts_of(self, program):
        if program not in engines.programs():
            self.skipTest("%s not built in %s" % (program, engines.BUILD))
        check_counts(self, program, self.positions, *self.BUDGET[emulated(program)])

    def test_engine32(self):
        self.counts_of("engine32")

    def test_engine64(self):
        self.counts_of("engine64")

    def test_engine64_popcnt(self):
        self.counts_of("engine64-popcnt")


class AgainstStockfish(unittest.TestCase):
    """Fresh positions from random games, counted by stockfish now. The
    seed is printed in a failure and can be set with VORN_PERFT_SEED."""

    GAMES = 6

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, os.path.join(engines.ROOT, "tests", "data", "make"))
        import make_perft_suite as maker
        if not engines.find_stockfish():
            raise unittest.SkipTest("stockfish is not installed")
        cls.seed = int(os.environ.get("VORN_PERFT_SEED", int(time.time())))
        known = {" ".join(p.fen.split()[:4]) for p in load_suite()}
        sf = engines.Stockfish()
        try:
            rng = random.Random(cls.seed)
            cls.positions = []
            for name, fen in maker.random_positions(sf, rng, cls.GAMES):
                if " ".join(fen.split()[:4]) in known:
                    continue
                counts = {}
                for depth in range(1, 7):
                    n = sf.perft(fen, depth)
                    if n > 2_000_000:
                        break
                    counts[depth] = n
                    if n == 0:
                        break
                cls.positions.append(Position("seed %d %s" % (cls.seed, name), fen, counts))
        finally:
            sf.close()

    def agree(self, program):
        if program not in engines.programs():
            self.skipTest("%s not built" % program)
        self.assertTrue(self.positions)
        budget = 200_000 if emulated(program) else 2_000_000
        check_counts(self, program, self.positions, budget, budget)

    def test_engine32(self):
        self.agree("engine32")

    def test_engine64(self):
        self.agree("engine64")

    def test_engine64_popcnt(self):
        self.agree("engine64-popcnt")


if __name__ == "__main__":
    unittest.main(verbosity=2)
