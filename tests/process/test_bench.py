"""The "bench" command: fixed-depth searches of the built-in positions, one
line per position and "Bench: N nodes N nps" last. Its node count is a
signature of the search tree, so it must be the same for every program and
every run, whatever else runs on the machine, and whatever the folder
holds; a testing framework runs several copies at once and needs each done
well within 60 s.

Also a tool of the test command: with --compare it runs the default bench
of the programs given (paths) and fails unless their node counts agree:

    python3 tests/process/test_bench.py --compare build/engine64-popcnt build-fast/engine64-popcnt
"""
import os
import stat
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

PROGRAMS = engines.programs()
# All programs, engine32 emulated where it must be, agree at this depth
# (about 2 million nodes); the 64-bit ones at the default depth too.
CROSS_DEPTH = 9
# The built-in evaluation's count at the default depth, on every program.
BUILT_IN_NODES = 7320920
# Each run must end well within a framework's 60 s.
TIME_LIMIT = 40.0


def sixty_four_bit():
    return [p for p in PROGRAMS if p != "engine32"]


class BenchBase(engines.ProgramTest):

    def bench(self, program, depth=None, args=(), cwd=None):
        r = engines.run_bench(engines.bench_argv(program, depth, args), cwd=cwd,
                              timeout=300 * engines.slowdown(program))
        self.assertEqual(r.status, 0, r.lines[-3:])
        self.assertIsNone(r.parse_error, r.lines)
        self.assertEqual(r.stderr, "")
        return r


class BenchTest(BenchBase):

    def test_lines_and_totals_leaving_the_folder_as_it_was(self):
        # The folder holds a log, which bench must not touch, and a book
        # that is a pipe nobody writes to: opening it would hang the run.
        program = sixty_four_bit()[0]
        d = self.workdir()
        with open(os.path.join(d, engines.LOG_FILE), "w") as f:
            f.write("an earlier session\n")
        os.mkfifo(os.path.join(d, "vorn.opn"))
        before = {n: os.stat(os.path.join(d, n), follow_symlinks=False) for n in os.listdir(d)}

        r = self.bench(program, 6, cwd=d)
        self.assertEqual(r.depth, 6)
        self.assertEqual(len(r.positions), 40)
        self.assertTrue(all(n > 0 for n in r.positions), r.positions)
        self.assertEqual(r.nodes, sum(r.positions))
        self.assertAlmostEqual(r.nps, r.nodes / max(r.time, 0.001), delta=r.nps * 0.01 + 1)

        after = {n: os.stat(os.path.join(d, n), follow_symlinks=False) for n in os.listdir(d)}
        self.assertEqual(sorted(after), sorted(before))
        self.assertTrue(stat.S_ISFIFO(after["vorn.opn"].st_mode))
        self.assertEqual(after[engines.LOG_FILE].st_mtime_ns, before[engines.LOG_FILE].st_mtime_ns)
        self.assertEqual(engines.log_lines(d), ["an earlier session"])

    def test_depth_argument(self):
        program = sixty_four_bit()[0]
        five, six = self.bench(program, 5), self.bench(program, 6)
        self.assertEqual(five.depth, 5)
        self.assertLess(five.nodes, six.nodes)
        # Every position's search to 6 passes through its search to 5 (or
        # ends at the same point, on a mate found sooner).
        self.assertTrue(all(a <= b for a, b in zip(five.positions, six.positions)))
        # Out of range or not a number: the nearest depth allowed.
        for word, depth in (("0", 1), ("-3", 1), ("x", 1)):
            with self.subTest(word):
                self.assertEqual(self.bench(program, word).depth, depth)

    def test_other_switches_change_nothing(self):
        # Its settings are its own: a table size, threads, a depth, a book
        # or another language on the command line leave the count as it is.
        program = sixty_four_bit()[0]
        plain = self.bench(program, 7)
        other = self.bench(program, 7, ["-hash", "1", "-threads", "3", "-d", "2", "-c", "-t", "1"])
        self.assertEqual(other.depth, 7)
        self.assertEqual(other.positions, plain.positions)


class SameTreeEverywhere(BenchBase):

    def test_every_program_counts_the_same_nodes(self):
        # All programs at a depth that emulated engine32 manages, started
        # together.
        runs = {p: engines.start_bench(engines.bench_argv(p, CROSS_DEPTH)) for p in PROGRAMS}
        done = {p: engines.finish_bench(s, 300 * engines.slowdown(p)) for p, s in runs.items()}
        for program, r in done.items():
            with self.subTest(program):
                self.assertEqual(r.status, 0, r.lines[-3:])
                self.assertIsNone(r.parse_error)
                self.assertEqual(r.depth, CROSS_DEPTH)
                self.assertEqual(r.positions, done[PROGRAMS[0]].positions)

    def test_every_program_counts_the_same_nodes_with_the_net(self):
        # "bench [DEPTH] nnue" searches with the embedded net: integer
        # arithmetic, so the same tree on every program; at the default
        # depth another tree than the built-in evaluation's.
        runs = {p: engines.start_bench(engines.bench_argv(p, CROSS_DEPTH, ["nnue"])) for p in PROGRAMS}
        done = {p: engines.finish_bench(s, 300 * engines.slowdown(p)) for p, s in runs.items()}
        for program, r in done.items():
            with self.subTest(program):
                self.assertEqual(r.status, 0, r.lines[-3:])
                self.assertIsNone(r.parse_error)
                self.assertRegex(r.net or "", r"^vorn-[0-9a-f]{12}\.nnue$")
                self.assertEqual(r.positions, done[PROGRAMS[0]].positions)
        program = sixty_four_bit()[0]
        with_net, built_in = self.bench(program, None, ["nnue"]), self.bench(program)
        self.assertEqual(built_in.nodes, BUILT_IN_NODES)
        self.assertIsNone(built_in.net)
        self.assertNotEqual(with_net.nodes, BUILT_IN_NODES)

    def test_two_copies_at_once_at_the_default_depth(self):
        # As a framework runs it: one copy per core, the same count, each
        # done well within 60 s.
        programs = sixty_four_bit()
        if len(programs) == 1:
            programs = programs * 2
        runs = [engines.start_bench(engines.bench_argv(p)) for p in programs[:2]]
        done = [engines.finish_bench(s, 120) for s in runs]
        for program, r in zip(programs, done):
            with self.subTest(program):
                self.assertEqual(r.status, 0, r.lines[-3:])
                self.assertIsNone(r.parse_error)
                self.assertLess(r.seconds, TIME_LIMIT, r.describe())
                self.assertEqual(r.positions, done[0].positions)
        print("\n" + "\n".join("%s: %s" % (p, r.describe()) for p, r in zip(programs, done)),
              file=sys.stderr)


def compare(paths):
    """Runs the default bench of each program one after the other; 0 when
    all ran and counted the same nodes."""
    counts = set()
    for path in paths:
        r = engines.run_bench(engines.bench_argv([os.path.abspath(path)]))
        print("%s: %s" % (path, r.describe()))
        if r.status != 0 or r.parse_error:
            print("  failed: %s" % (r.parse_error or r.lines[-3:]))
            return 1
        counts.add(r.nodes)
    if len(counts) != 1:
        print("the node counts differ")
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--compare"]:
        sys.exit(compare(sys.argv[2:]))
    unittest.main(verbosity=2)
