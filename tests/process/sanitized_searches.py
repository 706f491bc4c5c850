"""Searches on several threads through engine64 of a sanitizer build
(cmake -DVORN_SANITIZE=thread or address; ctest runs this file only in
such a build): a fixed-depth search, a timed one stopped by the clock,
one stopped by "stop", one ended by the next "go", a change of the thread count between searches,
searches with the network evaluation on four threads, and "quit". Each command waits for what the one before asked for, so the
commands reach the program while searches run, as an interface sends them.

Fails when the sanitizer reports anything (a data race, a bad memory
access, undefined behaviour), when a search gives no best move, or when
the program does not end cleanly.
"""
import glob
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402


class SanitizedSearches(unittest.TestCase):
    def test_searches_on_four_and_two_threads(self):
        self.assertIn("engine64", engines.programs(), "engine64 not built in %s" % engines.BUILD)
        cwd = engines.scratch_dir()
        report = os.path.join(cwd, "sanitizer")
        env = dict(os.environ)
        for tool in ("TSAN", "ASAN", "UBSAN"):
            env[tool + "_OPTIONS"] = "log_path=%s print_stacktrace=1 second_deadlock_stack=1" % report
        e = engines.Engine("engine64", ["-nolog"], cwd=cwd, env=env, timeout=600)
        self.addCleanup(e.kill)

        def best():
            move = e.until("bestmove")[-1].split()[1]
            self.assertNotIn(move, ("null", "0000"))

        e.tell("setoption name Threads value 4")
        e.until("info string Threads set to 4")
        e.tell("position startpos")
        e.tell("go depth 10")
        best()
        e.tell("position startpos moves e2e4 e7e5 g1f3 b8c6")
        e.tell("go movetime 3000")
        best()
        e.tell("go infinite")
        time.sleep(2)
        e.tell("stop")
        best()
        # A go while a search runs: the running one is reported first, and
        # the new limits are set only once its threads have stopped.
        e.tell("go infinite")
        time.sleep(1)
        e.tell("go wtime 3000 btime 3000 winc 0 binc 0")
        best()
        best()
        e.tell("setoption name Threads value 2")
        e.until("info string Threads set to 2")
        e.tell("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3")
        e.tell("go depth 9")
        best()
        # The net's sums are each thread's own; the net is read by all.
        e.tell("setoption name Threads value 4")
        e.until("info string Threads set to 4")
        e.tell("setoption name Use NNUE value true")
        e.until("info string Use NNUE set to 1")
        e.tell("position startpos moves e2e4 c7c5")
        e.tell("go depth 10")
        best()
        e.tell("go movetime 2000")
        best()
        status = e.quit(timeout=60)
        reports = "".join(open(path).read() for path in sorted(glob.glob(report + ".*")))
        self.assertEqual(reports, "", "the sanitizer reported")
        self.assertEqual(status, 0, "exit status after quit")


if __name__ == "__main__":
    unittest.main(verbosity=2)
