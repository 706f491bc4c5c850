"""The network trainer as a user runs it: "-train_nnue" on a file of
positions writes a net file of the format's size and a net after every
pass, prints a line per pass, and refuses bad words or files with one line
and status 1 before anything is written."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

FIXTURE = os.path.join(engines.DATA, "nnue_positions.txt")


def fastest():
    found = engines.programs()
    return "engine64-popcnt" if "engine64-popcnt" in found else found[0]


def net_bytes(n):
    return 24 + 2 * 768 * n + 2 * n + 4 * n + 4


class TrainNnue(engines.ProgramTest):
    def test_a_run_writes_the_nets_and_a_line_per_pass(self):
        cwd = self.workdir()
        status, lines = engines.run(fastest(), "", cwd=cwd, timeout=120, args=[
            "-train_nnue", "out.nnue", FIXTURE, "hidden", "16", "passes", "3", "batch", "256",
            "threads", "2", "holdout", "0.1"])
        self.assertEqual(status, 0, lines)
        passes = [l for l in lines if l.startswith("pass ") and "train" in l]
        self.assertEqual(len(passes), 3, lines)
        self.assertIn("positions/s", passes[0])
        for name in ["out.nnue", "out.pass1.nnue", "out.pass2.nnue"]:
            self.assertEqual(os.path.getsize(os.path.join(cwd, name)), net_bytes(16), name)
        self.assertTrue(os.path.exists(os.path.join(cwd, "out.nnue.ckpt")))
        self.assertFalse(os.path.exists(os.path.join(cwd, "out.pass3.nnue")))

    def test_bad_words_and_files_are_refused(self):
        cwd = self.workdir()
        cases = [
            (["out.nnue"], "DATA"),
            (["out.nnue", FIXTURE, "hidden", "20"], "multiple of 16"),
            (["out.nnue", FIXTURE, "lambda", "2"], "range"),
            (["out.nnue", "missing.txt"], "missing.txt cannot be opened"),
        ]
        for words, said in cases:
            status, lines = engines.run(fastest(), "", cwd=cwd, args=["-train_nnue"] + words)
            self.assertEqual(status, 1, words)
            self.assertTrue(any(said in l for l in lines), (words, lines))
            self.assertFalse(os.path.exists(os.path.join(cwd, "out.nnue")), words)


if __name__ == "__main__":
    unittest.main()
