"""The EPD test-suite run ("-anepd FILE"): which lines are read, which
best moves count as found, the summary, and "unsolved.epd"."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

PROGRAMS = engines.programs()

# (line, whether its best move is found at depth 4); SKIPPED for lines
# that are not read as positions.
SOLVED, MISSED, SKIPPED = "solved", "missed", None
LINES = [
    ("# a comment", SKIPPED),
    ("", SKIPPED),
    (" 4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rxd5;", SKIPPED),      # starts with a blank
    ("; another comment", SKIPPED),
    ("short", SKIPPED),                                          # under 10 characters
    ('6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id "mate in one";', SOLVED),
    ("4k3/8/8/3q4/8/8/3R4/4K3 w - - bm d2d5; tune 1.000;\r", SOLVED),   # coordinates, CR LF
    ('r6k/1P6/8/8/8/8/8/K7 w - - bm bxa8=Q+; id "promotion";', SOLVED),
    ('4k3/3r4/8/3Q4/8/8/8/4K3 b - - bm Rxd5; tune 0.25; id "black";', SOLVED),
    ('4k3/8/8/8/8/8/3q4/4K3 w - - bm Kxd2; id "in check";', SOLVED),
    # The move text is trimmed, and a mate sign reads as the check it is.
    ("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#;", SOLVED),
    ('4k3/8/8/3q4/8/8/3R4/4K3 w - - bm   Rxd5  ; id "blanks";', SOLVED),
    ('6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8+; id "check sign";', SOLVED),
    # Missed: a move that loses the rook, no best move at all, and a "bm"
    # inside the id, which is where the best-move text starts.
    ('4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rd4; id "unsolvable";', MISSED),
    ('4k3/8/8/8/8/8/4P3/4K3 w - - id "no best move";', MISSED),
    ('4k3/8/8/3q4/8/8/3R4/4K3 w - - id "submarine"; bm Rxd5;', MISSED),
]

SUMMARY = [
    r"(\d+) / (\d+) correct best moves",
    r"total nodes= (\d+)",
    r"total time= (\d+\.\d\d) seconds",
    r"avg depth= (\d+\.\d)",
    r"avg nodes= (\d+\.\d)",
    r"node_rate= (\d+)",
    r"avg bf= (\d+\.\d\d)",
    r"avg error= (\d+\.\d{5})",
]


def predicted(score):
    return 1 / (1 + 10 ** (-1.05 * score / 400))


def stored_result(line):
    m = re.search(r"tune (\S{1,7})", line)
    return float(m.group(1).rstrip(";")) if m else 0.5


class EpdRun(unittest.TestCase):
    def setUp(self):
        self.assertTrue(PROGRAMS, "no program built in %s" % engines.BUILD)
        self._dir = tempfile.TemporaryDirectory(prefix="vorn-")
        self.cwd = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def write_suite(self, lines, name="suite.epd"):
        with open(os.path.join(self.cwd, name), "wb") as f:
            f.write("".join(l + "\n" for l in lines).encode())
        return name

    def run_suite(self, program, args, stdin=subprocess.DEVNULL):
        r = subprocess.run(engines.command(program, args), cwd=self.cwd, stdin=stdin,
                           capture_output=True, timeout=120 * engines.slowdown(program))
        return r.returncode, r.stdout.decode("utf-8", "replace").split("\n")

    def summary(self, out):
        """The eight summary lines as numbers, checked for their form; the
        last one is followed by an empty line."""
        for i, line in enumerate(out):
            if re.fullmatch(SUMMARY[0], line):
                break
        else:
            self.fail("no summary in %r" % out[-12:])
        values = []
        for pattern, line in zip(SUMMARY, out[i:i + 8]):
            m = re.fullmatch(pattern, line)
            self.assertTrue(m, "%r is not %r" % (line, pattern))
            values.append([float(g) for g in m.groups()])
        rest = out[i + 8:]
        self.assertTrue(rest and all(l == "" for l in rest), "after the summary: %r" % rest)
        return values

    def unsolved(self):
        path = os.path.join(self.cwd, "unsolved.epd")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode().split("\n")

    def test_suite_at_depth_4(self):
        name = self.write_suite([l for l, _ in LINES])
        used = [l.rstrip("\r") for l, kind in LINES if kind is not SKIPPED]
        missed = [l.rstrip("\r") for l, kind in LINES if kind is MISSED]
        for program in PROGRAMS:
            with self.subTest(program=program):
                status, out = self.run_suite(program, ["-anepd", name, "-d", "4", "-nolog"])
                self.assertEqual(status, 0)
                self.assertEqual(out[0], "Analyzing %s..." % name)
                # Every usable line is shown, numbered, with its board.
                shown = [(int(out[i][5:]), out[i + 1]) for i in range(len(out) - 1)
                         if out[i].startswith("pos= ")]
                self.assertEqual(shown, list(enumerate(used, 1)))
                moves = [re.fullmatch(r"move= (\S+), time= (\d+\.\d{3}), score= (-?\d+), nodes= (\d+), "
                                      r"(\d+)K nps", l) for l in out if l.startswith("move= ")]
                self.assertTrue(all(moves), [l for l in out if l.startswith("move= ")])
                self.assertEqual(len(moves), len(used))
                finals = [out[i - 1] for i, l in enumerate(out) if l.startswith("move= ")]
                depths = [int(l.split()[2]) for l in finals]
                self.assertTrue(all(l.startswith("info depth") for l in finals), finals)
                self.assertTrue(all(1 <= d <= 4 for d in depths), depths)

                (solved, n), (nodes,), (total_time,), (depth,), (avg_nodes,), (rate,), (bf,), (error,) = \
                    self.summary(out)
                self.assertEqual((solved, n), (len(used) - len(missed), len(used)))
                counted = [int(m.group(4)) for m in moves]
                self.assertEqual(nodes, sum(counted))
                self.assertEqual(avg_nodes, sum(counted) // n)
                self.assertAlmostEqual(total_time, sum(float(m.group(2)) for m in moves), delta=0.01 + 0.0005 * n)
                self.assertAlmostEqual(depth, sum(depths) / n, delta=0.051)
                # The total time is printed rounded to hundredths.
                self.assertLessEqual(rate, nodes / (total_time - 0.005 + 0.01) + 1)
                self.assertGreaterEqual(rate, nodes / (total_time + 0.005 + 0.01) - 1)
                self.assertEqual(bf, 2.0)   # no search of 6 iterations
                expected = sum(abs(stored_result(l) - predicted(int(m.group(3))))
                               for l, m in zip(used, moves)) / n
                self.assertAlmostEqual(error, expected, delta=0.000006)
                self.assertEqual(self.unsolved(), missed + [""])

    def test_searched_by_the_search_threads(self):
        # Deeper than 5 plies (and under a time limit) the positions are
        # searched by the search threads; one and two of them.
        name = self.write_suite([l for l, _ in LINES])
        used = [l for l, kind in LINES if kind is not SKIPPED]
        missed = [l.rstrip("\r") for l, kind in LINES if kind is MISSED]
        for program in PROGRAMS:
            for args in (["-d", "7"], ["-t", "0.2", "-threads", "2"]):
                with self.subTest(program=program, args=args):
                    status, out = self.run_suite(program, ["-anepd", name, "-quiet"] + args)
                    self.assertEqual(status, 0)
                    self.assertEqual(out[0], "Analyzing %s..." % name)
                    values = self.summary(out)
                    self.assertEqual(len(out), 1 + 8 + 2, "more than the summary with -quiet: %r" % out)
                    self.assertEqual(values[0], [len(used) - len(missed), len(used)])
                    self.assertEqual(self.unsolved(), missed + [""])
                    if args[0] == "-d":
                        self.assertGreater(values[3][0], 4.0)  # average depth

    def test_quiescence_only_at_depth_0(self):
        # No move is chosen, so nothing counts as found and no
        # unsolved.epd is written; a side in check scores -10000.
        name = self.write_suite([l for l, _ in LINES])
        used = [l for l, kind in LINES if kind is not SKIPPED]
        for program in PROGRAMS:
            with self.subTest(program=program):
                status, out = self.run_suite(program, ["-anepd", name, "-d", "0", "-nolog"])
                self.assertEqual(status, 0)
                values = self.summary(out)
                self.assertEqual(values[0], [0, len(used)])
                self.assertEqual(values[3], [0.0])
                moves = [l for l in out if l.startswith("move= ")]
                self.assertEqual(len(moves), len(used))
                self.assertTrue(all(l.startswith("move= null, ") for l in moves), moves)
                in_check = used.index('4k3/8/8/8/8/8/3q4/4K3 w - - bm Kxd2; id "in check";')
                self.assertIn(", score= -10000, ", moves[in_check])
                self.assertIsNone(self.unsolved())

    def test_files_that_cannot_be_read(self):
        cases = [
            # An empty file and one with no usable line: averages of 0.
            ([], 0),
            (["# only", "", "   a blank", ";"], 0),
        ]
        for program in PROGRAMS:
            for lines, usable in cases:
                with self.subTest(program=program, lines=[l[:20] for l in lines]):
                    name = self.write_suite(lines)
                    status, out = self.run_suite(program, ["-anepd", name, "-d", "3", "-quiet"])
                    self.assertEqual(status, 0)
                    values = self.summary(out)
                    self.assertEqual(values[0], [usable, usable])
                    self.assertEqual([v[0] for v in values[1:]], [0] * 7)
                    self.assertEqual(out[:2], ["Analyzing %s..." % name, "0 / 0 correct best moves"])
                    self.assertEqual(self.unsolved(), [""])
            with self.subTest(program=program, file="missing"):
                os.remove(os.path.join(self.cwd, "unsolved.epd"))
                status, out = self.run_suite(program, ["-anepd", "missing.epd", "-d", "3", "-quiet"])
                self.assertEqual(status, 1)
                self.assertEqual(out, ["Analyzing missing.epd...", "cannot open missing.epd", ""])
                self.assertIsNone(self.unsolved())

    def test_long_lines_are_one_record(self):
        # Lines are read whole: a "bm" or "tune" far past the 253rd
        # character still belongs to its position, and the text after it
        # is never read as a position of its own.
        long_id = "x" * 260
        found = '4k3/3r4/8/3Q4/8/8/8/4K3 b - - id "%s"; bm Rxd5;' % long_id
        missed = '4k3/8/8/3q4/8/8/3R4/4K3 w - - id "%s"; bm Rd4;' % ("y" * 100000)
        self.assertGreater(found.index("bm"), 253)
        program = PROGRAMS[0]
        name = self.write_suite([found, missed])
        status, out = self.run_suite(program, ["-anepd", name, "-d", "3", "-quiet"])
        self.assertEqual(status, 0)
        self.assertEqual(out[:2], ["Analyzing %s..." % name, "1 / 2 correct best moves"])
        self.assertEqual(self.unsolved(), [missed, ""])
        # The tuner reads the same records: the result at the end of a
        # long line counts, and the set has exactly its two positions.
        won = '4k3/8/8/8/8/8/8/R3K3 w - - id "%s"; tune 1.000;' % ("z" * 400)
        name = self.write_suite([won] * 12, "long.epd")
        r = subprocess.run(engines.command(program, ["-tune_mse", name, "-nolog"]), cwd=self.cwd,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout[-300:])
        self.assertRegex(r.stdout.decode().split("\n")[0], r"^K= \d+\.\d{4}, fitted on 11 positions, 1 held out$")

    def test_quit_ends_the_run_but_the_end_of_input_does_not(self):
        lines = ['6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;'] + \
                ["r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5;"] * 4
        name = self.write_suite(lines)
        for program in PROGRAMS:
            for ending, positions in (("quit", 2), ("end of input", 5)):
                with self.subTest(program=program, ending=ending):
                    args = ["-anepd", name, "-t", "1", "-nolog"]
                    with engines.Engine(program, args, cwd=self.cwd) as e:
                        e.until("pos= 2", timeout=30)
                        if ending == "quit":
                            e.send("quit\n")
                        else:
                            e.close_input()
                        began = time.time()
                        self.assertEqual(e.wait(20), 0)
                        out = [l for l in iter(lambda: e.line(timeout=2), None)]
                        took = time.time() - began
                        # The position being searched is finished and counted;
                        # after the end of input every position is searched in full.
                        values = self.summary(out)
                        self.assertEqual(values[0][1], positions)
                        moves = [l for l in e.seen if l.startswith("move= ")]
                        self.assertEqual(len(moves), positions)
                        if ending == "quit":
                            self.assertLess(took, 1.0 * engines.slowdown(program))
                        else:
                            times = [float(re.search(r"time= (\d+\.\d+)", l).group(1)) for l in moves[1:]]
                            self.assertTrue(all(t >= 0.95 for t in times), moves)

    def test_epd_analysis_wins_over_the_other_batch_switches(self):
        name = self.write_suite([l for l, _ in LINES[5:8]])
        for program in PROGRAMS:
            with self.subTest(program=program):
                status, out = self.run_suite(program, ["-tune", name, "-anepd", name, "-d", "2", "-quiet"])
                self.assertEqual(status, 0)
                self.assertEqual(self.summary(out)[0], [3, 3])


if __name__ == "__main__":
    unittest.main(verbosity=2)
