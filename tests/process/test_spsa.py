"""The self-play tuner of the search settings (campaign/spsa.py): an
iteration plays the two perturbed sets against each other with "-match",
moves the settings, and leaves its state and a parameter file the engine
loads; a stopped run goes on where it stopped."""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

SCRIPT = os.path.join(engines.ROOT, "campaign", "spsa.py")


def fastest():
    found = engines.programs()
    return "engine64-popcnt" if "engine64-popcnt" in found else found[0]


class Spsa(engines.ProgramTest):
    def run_script(self, work, iterations, params, extra=()):
        program = engines.command(fastest(), [])[0]
        return subprocess.run([sys.executable, SCRIPT, "--engine", program, "--work", work, "--iterations",
                               str(iterations), "--games", "2", "--jobs", "1", "--params", params] + list(extra),
                              capture_output=True, timeout=600)

    def test_iterations_move_the_settings_and_a_stopped_run_resumes(self):
        work = os.path.join(self.workdir(), "spsa")
        names = "RP_margin[2],LMR_slope,NMP_depth"
        r = self.run_script(work, 1, names)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(work, "spsa.json")) as f:
            state = json.load(f)
        self.assertEqual(state["iteration"], 1)
        self.assertEqual(sum(state["games"]), 2)
        self.assertEqual(state["start"], {"RP_margin[2]": 250, "LMR_slope": 55, "NMP_depth": 3})
        for name, value in state["theta"].items():
            bounds = state["bounds"][name]
            self.assertTrue(bounds["low"] <= value <= bounds["high"], (name, value))

        # Started again with more iterations, it goes on from the state.
        r = self.run_script(work, 2, names)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"resuming at iteration 1", r.stdout)
        with open(os.path.join(work, "spsa.json")) as f:
            state = json.load(f)
        self.assertEqual(state["iteration"], 2)
        self.assertEqual(sum(state["games"]), 4)

        # The result is a parameter file the engine loads as it stands.
        status, lines = engines.run(fastest(), "params\nquit\n",
                                    args=["-c", "-nolog", "-params", os.path.join(work, "spsa.params")])
        self.assertEqual(status, 0, lines)
        printed = dict(l.split(None, 1) for l in lines if l.startswith(("LMR_slope ", "NMP_depth ")))
        self.assertEqual(int(printed["LMR_slope"]), round(state["theta"]["LMR_slope"]))
        self.assertEqual(int(printed["NMP_depth"]), round(state["theta"]["NMP_depth"]))

    def test_settings_tuned_over_a_base_set(self):
        # Both sides play over the base (knights at 200 and a changed margin
        # that is also tuned): the start is the base's value, and every file
        # written holds the base and the tuned value.
        cwd = self.workdir()
        base = os.path.join(cwd, "base.txt")
        with open(base, "w") as f:
            f.write("# an evaluation set\nknight_value_op 200\nLMR_slope 70\n")
        work = os.path.join(cwd, "spsa")
        r = self.run_script(work, 1, "LMR_slope,NMP_depth", ["--base", base])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(work, "spsa.json")) as f:
            state = json.load(f)
        self.assertEqual(state["start"], {"LMR_slope": 70, "NMP_depth": 3})
        for name in ("plus.params", "minus.params", "spsa.params"):
            status, lines = engines.run(fastest(), "params\nquit\n",
                                        args=["-c", "-nolog", "-params", os.path.join(work, name)])
            self.assertEqual(status, 0, lines)
            self.assertIn("knight_value_op 200", lines, name)
        status, lines = engines.run(fastest(), "params\nquit\n",
                                    args=["-c", "-nolog", "-params", os.path.join(work, "spsa.params")])
        self.assertIn("LMR_slope %d" % round(state["theta"]["LMR_slope"]), lines)

    def test_unknown_setting_is_refused(self):
        r = self.run_script(os.path.join(self.workdir(), "spsa"), 1, "RP_margin[2],no_such_margin")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"not settings of the engine: no_such_margin", r.stderr)


if __name__ == "__main__":
    unittest.main()
