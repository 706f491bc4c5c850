"""The evaluation tuner: "-tune FILE" lowers the error and logs every pass
to "tune.log", a typed quit drops the pass in progress, and the console
"tune NAME RANGE" tries values of one weight and leaves it as it was."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

DATA = os.path.join(engines.ROOT, "tests", "data")
TUNE_TIMEOUT = 300

# One side a knight up, labelled as a win for it (from the side to move's
# point of view): the knight values can only help by rising.
KNIGHT_UP = [
    "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; tune 1.000;",
    "r1bqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - bm e5; tune 0.000;",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - bm e4; tune 0.000;",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/R1BQKBNR b KQkq - bm e5; tune 1.000;",
    "r1bqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm d4; tune 1.000;",
    "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/R1BQKB1R b KQkq - bm d5; tune 1.000;",
    "4k3/pppp1ppp/8/8/8/8/PPPP1PPP/4K1N1 w - - bm Nf3; tune 1.000;",
    "4k1n1/pppp1ppp/8/8/8/8/PPPP1PPP/4K3 w - - bm Kd2; tune 0.000;",
    "4k1n1/pppp1ppp/8/8/8/8/PPPP1PPP/4K3 b - - bm Nf6; tune 1.000;",
    "4k3/pppp1ppp/8/8/8/8/PPPP1PPP/4K1N1 b - - bm Kd7; tune 0.000;",
]


def log_blocks(path):
    """tune.log as a list of (weights, error) blocks, and its last line."""
    with open(path) as f:
        text = f.read()
    blocks, weights = [], []
    for line in text.split("\n"):
        m = re.match(r"^\*\* param_(\d+), value= (-?\d+)$", line)
        if m:
            weights.append(int(m.group(2)))
        m = re.match(r"^err= (\d\.\d{5})$", line)
        if m:
            blocks.append((weights, float(m.group(1))))
            weights = []
    lines = [l for l in text.split("\n") if l]
    return blocks, lines[-1]


def fastest():
    found = engines.programs()
    return "engine64-popcnt" if "engine64-popcnt" in found else found[0]


class Tuner(engines.ProgramTest):
    def write(self, cwd, name, lines):
        with open(os.path.join(cwd, name), "w") as f:
            f.write("".join(l + "\n" for l in lines))

    def scored_positions(self, cwd, count=2000):
        """About 2,000 training positions that "-scan_pgn2" makes from the
        scored match games, as "train.epd"."""
        r = subprocess.run(engines.command(fastest(), ["-scan_pgn2",
                                                       os.path.join(DATA, "cutechess_fastchess_vs_feeks.pgn")]),
                           cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(r.returncode, 0)
        with open(os.path.join(cwd, "tmp.epd")) as f:
            lines = [l for l in f.read().split("\n") if l][:count]
        self.assertEqual(len(lines), count)
        self.write(cwd, "train.epd", lines)

    def test_knight_values_rise_where_knights_win(self):
        for program in engines.programs():
            with self.subTest(program=program):
                cwd = self.workdir()
                self.write(cwd, "knights.epd", KNIGHT_UP)
                status, _ = engines.run(program, "", args=["-tune", "knights.epd"], cwd=cwd,
                                        timeout=TUNE_TIMEOUT)
                self.assertEqual(status, 0)
                blocks, _ = log_blocks(os.path.join(cwd, "tune.log"))
                self.assertEqual(len(blocks), 31)
                (start, e_start), (first, e_first) = blocks[0], blocks[1]
                self.assertEqual(start[2:4], [335, 325])
                self.assertGreater(first[2], start[2])   # knight_value_op
                self.assertGreater(first[3], start[3])   # knight_value_en
                self.assertLess(e_first, e_start)

    def test_error_goes_down_on_scored_games(self):
        cwd = self.workdir()
        self.scored_positions(cwd)
        r = subprocess.run(engines.command(fastest(), ["-tune", "train.epd"]), cwd=cwd,
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=TUNE_TIMEOUT)
        self.assertEqual(r.returncode, 0)
        printed = r.stdout.decode().split("\n")
        errors = [float(l[5:]) for l in printed if l.startswith("err= ")]
        self.assertEqual(len(errors), 31)
        self.assertLess(errors[-1], errors[0])
        self.assertEqual(len([l for l in printed if l.startswith("pass= ")]), 30)
        self.assertEqual(len([l for l in printed if l.startswith("p0=")]), 30 * 45)
        blocks, last = log_blocks(os.path.join(cwd, "tune.log"))
        self.assertEqual([len(w) for w, _ in blocks], [45] * 31)
        self.assertEqual([e for _, e in blocks], errors)
        self.assertRegex(last, r"^err= ")

        # The result beside the log: the last pass's weights by name, a
        # file "-params" loads as it stands.
        with open(os.path.join(cwd, "tune.params")) as f:
            result = [l for l in f.read().split("\n") if l and not l.startswith("#")]
        self.assertEqual([int(l.split()[1]) for l in result], blocks[-1][0])
        self.assertEqual(result[2].split()[0], "knight_value_op")
        self.assertFalse(os.path.exists(os.path.join(cwd, "tune.params.tmp")))
        for name in ("tune.params", "tune.log"):
            status, lines = engines.run(fastest(), "params\nquit\n", args=["-c", "-nolog", "-params", name],
                                        cwd=cwd)
            self.assertEqual(status, 0, lines)
            names = [r.split()[0] for r in result]
            self.assertEqual([int(l.split()[1]) for l in lines if l.split() and l.split()[0] in names],
                             blocks[-1][0])

        # Two threads share each pass and log the very same run.
        with open(os.path.join(cwd, "tune.log"), "rb") as f:
            one_thread = f.read()
        r2 = subprocess.run(engines.command(fastest(), ["-tune", "train.epd", "-threads", "2"]), cwd=cwd,
                            capture_output=True, stdin=subprocess.DEVNULL, timeout=TUNE_TIMEOUT)
        self.assertEqual(r2.returncode, 0)
        with open(os.path.join(cwd, "tune.log"), "rb") as f:
            self.assertEqual(f.read(), one_thread)
        self.assertEqual(r2.stdout, r.stdout)

    def test_squared_error_tuner_fits_k_keeps_the_best_held_out_set(self):
        cwd = self.workdir()
        self.scored_positions(cwd)
        runs = {}
        for threads in ("1", "2"):
            r = subprocess.run(engines.command(fastest(), ["-tune_mse", "train.epd", "-threads", threads]),
                               cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL, timeout=TUNE_TIMEOUT)
            self.assertEqual(r.returncode, 0, r.stdout[-500:])
            with open(os.path.join(cwd, "tune.log"), "rb") as f:
                runs[threads] = (f.read(), r.stdout)
        # Two threads share each pass and give the very same run.
        self.assertEqual(runs["1"], runs["2"])
        log = runs["1"][0].decode()
        m = re.match(r"K= (\d+\.\d{4}), fitted on 1808 positions, 192 held out\n", log)
        self.assertTrue(m, log[:200])
        self.assertTrue(0.1 < float(m.group(1)) < 4.0)
        held = [float(x) for x in re.findall(r"^train= \d\.\d+, held-out= (\d\.\d+)", log, re.M)]
        self.assertGreater(len(held), 1)
        best = re.search(r"^best pass= (\d+), held-out= (\d\.\d+)$", log, re.M)
        self.assertTrue(best)
        self.assertEqual(float(best.group(2)), min(held))
        self.assertLess(min(held), held[0])
        # The run stopped on the held-out error: the last passes found no
        # better one (or it ran out of passes).
        self.assertTrue(len(held) - 1 - int(best.group(1)) == 4 or len(held) == 201, held)

        # tune.params holds the best pass's weights and loads; so does the
        # log, whose last block is that set.
        with open(os.path.join(cwd, "tune.params")) as f:
            result = [l for l in f.read().split("\n") if l and not l.startswith("#")]
        names = [r.split()[0] for r in result]
        self.assertEqual(len(result), 45)
        weights = [int(r.split()[1]) for r in result]
        for name in ("tune.params", "tune.log"):
            status, lines = engines.run(fastest(), "params\nquit\n", args=["-c", "-nolog", "-params", name],
                                        cwd=cwd)
            self.assertEqual(status, 0, lines)
            self.assertEqual([int(l.split()[1]) for l in lines if l.split() and l.split()[0] in names], weights)

    def test_squared_error_tuner_holds_a_tenth_of_a_small_set_out(self):
        # Sets of fewer than ten runs of 64 hold out a tenth of themselves:
        # the held-out error is measured, and the run keeps its best pass.
        cwd = self.workdir()
        self.scored_positions(cwd, count=2000)
        for count, held in ((10, 1), (300, 30), (576, 57)):
            with self.subTest(count=count):
                with open(os.path.join(cwd, "train.epd")) as f:
                    lines = f.read().split("\n")[:count]
                self.write(cwd, "small.epd", lines)
                for name in ("tune.params", "tune.log"):
                    if os.path.exists(os.path.join(cwd, name)):
                        os.remove(os.path.join(cwd, name))
                status, out = engines.run(fastest(), "", args=["-tune_mse", "small.epd", "-nolog"], cwd=cwd,
                                          timeout=TUNE_TIMEOUT)
                self.assertEqual(status, 0, out[-5:])
                self.assertEqual(out[0], "K= %s, fitted on %d positions, %d held out"
                                 % (out[0].split()[1].rstrip(","), count - held, held))
                passes = [re.match(r"^pass= (\d+), train= (\d\.\d+), held-out= (\d\.\d+)", l) for l in out]
                held_errors = [float(m.group(3)) for m in passes if m]
                self.assertGreater(min(held_errors), 0.0)
                best = re.match(r"^best pass= (\d+), held-out= (\d\.\d+)$", out[-1])
                self.assertTrue(best, out[-1])
                self.assertEqual(float(best.group(2)), min(held_errors))
                # tune.params is written when a pass beat the start.
                self.assertEqual(os.path.exists(os.path.join(cwd, "tune.params")), best.group(1) != "0")

    def test_squared_error_tuner_refuses_too_few_positions(self):
        cwd = self.workdir()
        self.write(cwd, "few.epd", KNIGHT_UP[:5])
        status, lines = engines.run(fastest(), "", args=["-tune_mse", "few.epd", "-nolog"], cwd=cwd)
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["few.epd: 5 positions, too few to hold every 10th out"])
        self.assertFalse(os.path.exists(os.path.join(cwd, "tune.log")))

    def test_quit_during_a_pass_keeps_the_last_whole_pass(self):
        cwd = self.workdir()
        self.scored_positions(cwd)
        with engines.Engine(fastest(), ["-tune", "train.epd"], cwd=cwd) as e:
            e.until("pass= 1, k0=", timeout=TUNE_TIMEOUT)
            e.send("quit\n")
            e.until("quit: pass 1 dropped", timeout=60)
            self.assertEqual(e.wait(timeout=60), 0)
        blocks, last = log_blocks(os.path.join(cwd, "tune.log"))
        self.assertEqual([len(w) for w, _ in blocks], [45, 45])
        self.assertEqual(last, "quit: pass 1 dropped, the weights of the last whole pass stay")

    def test_console_tune_tries_values_and_keeps_the_weight(self):
        for program in engines.programs():
            with self.subTest(program=program):
                cwd = self.workdir()
                self.write(cwd, "tune.epd", KNIGHT_UP)
                # The last position of the file is where the command leaves
                # the board; the breakdown there is looked at before and after.
                last = KNIGHT_UP[-1].split(" bm ")[0]
                # Lines typed while the tuner runs are refused, so the next
                # command waits for its "done!".
                with engines.Engine(program, ["-c", "-nolog"], cwd=cwd) as e:
                    e.send("fen %s\nev\ntune knight_value_op 12\n" % last)
                    lines = e.until("done!", timeout=TUNE_TIMEOUT)
                    e.send("ev\nquit\n")
                    self.assertEqual(e.wait(timeout=60), 0)
                    lines += list(iter(lambda: e.line(5), None))
                done = lines.index("done!")
                first = next(i for i, l in enumerate(lines) if l.startswith("best= "))
                self.assertRegex(lines[first], r"^best= 335, err= \d\.\d{5}e-\d\d, min= 323, max= 347$")
                trials = [int(m.group(1)) for m in (re.match(r"^knight_value_op= (\d+), err= \d\.\d{5}e-\d\d$", l)
                                                    for l in lines[first:done]) if m]
                self.assertGreaterEqual(len(trials), 2)
                self.assertTrue(all(323 <= t <= 347 for t in trials), trials)
                # The breakdown after the command is the one before it.
                breakdowns = [i for i, l in enumerate(lines) if l.startswith("eval= ")]
                self.assertEqual(len(breakdowns), 2)
                before = lines[breakdowns[0]:first]
                after = lines[breakdowns[1]:]
                self.assertIn("mtl=        1033      707      326   (N :: )", before)
                self.assertEqual(after[:len(before)], before)

    def test_lines_typed_while_the_tuner_runs_change_nothing(self):
        # Input is read every 16 positions: twice per pass over this file.
        # The typed lines arrive with the command that starts the tuner, so
        # they are waiting at its first look; each is refused in one line and
        # the tuner's output is that of a run without them.
        refusal = "only quit is read while the tuner runs"
        program = fastest()
        cwd = self.workdir()
        self.write(cwd, "tune.epd", KNIGHT_UP * 2)
        self.write(cwd, "knights.epd", KNIGHT_UP * 2)

        def console(typed):
            with engines.Engine(program, ["-c", "-nolog"], cwd=cwd) as e:
                e.send("".join(l + "\n" for l in ["tune knight_value_op 24"] + typed))
                lines = e.until("done!", timeout=TUNE_TIMEOUT)
                e.send("quit\n")
                self.assertEqual(e.wait(30), 0)
            return lines[lines.index("white") + 2:]

        def batch(typed):
            r = subprocess.run(engines.command(program, ["-tune", "knights.epd", "-nolog"]), cwd=cwd,
                               input="".join(l + "\n" for l in typed).encode(), capture_output=True,
                               timeout=TUNE_TIMEOUT)
            self.assertEqual(r.returncode, 0)
            with open(os.path.join(cwd, "tune.log")) as f:
                return r.stdout.decode().split("\n") + ["tune.log:"] + f.read().split("\n")

        for name, run, typed in (("tune", console, ["perft 1", "tune knight_value_op 12"]),
                                 ("-tune", batch, ["go depth 2", "position startpos moves e2e4", "perft 1"])):
            with self.subTest(run=name):
                clean, disturbed = run([]), run(typed)
                self.assertNotIn(refusal, clean)
                self.assertEqual([l for l in disturbed if l != refusal], clean)
                self.assertEqual([l for l in disturbed if l == refusal], [refusal] * len(typed))
                self.assertTrue([l for l in clean if l.startswith("knight_value_op= ") or l.startswith("p0=")])


if __name__ == "__main__":
    unittest.main()
