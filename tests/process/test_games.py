"""A handful of complete fast games against stockfish with
engine64-popcnt: Ponder off and on, one and two search threads, clocks of
2 s + 0.05 s a move kept by the harness; and two Chess960 games from one
start position, one with each colour. No illegal move, no time loss, no
crash. The longer runs are the same harness with more games:

    python3 tests/games/play_games.py --engine build/engine64-popcnt --games 50
    python3 tests/games/play_games.py --engine build/engine64-popcnt --games 40 --chess960
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

HARNESS = os.path.join(engines.ROOT, "tests", "games", "play_games.py")


class Games(unittest.TestCase):
    def test_four_fast_games(self):
        program = os.path.join(engines.BUILD, "engine64-popcnt")
        if not os.path.exists(program):
            self.skipTest("engine64-popcnt not built")
        if not engines.find_stockfish():
            self.skipTest("stockfish is not installed")
        r = subprocess.run([sys.executable, HARNESS, "--engine", program, "--games", "4",
                            "--time", "2", "--inc", "0.05", "--ponder", "both", "--threads", "both"],
                           capture_output=True, text=True, timeout=600)
        out = r.stdout
        print(out)
        self.assertEqual(r.returncode, 0, out + r.stderr)
        games = re.findall(r"^game \d+: engine (white|black), ponder (on|off), threads (\d): "
                           r"(1-0|0-1|1/2-1/2) \(.+\), (\d+) plies", out, re.M)
        self.assertEqual(len(games), 4, out)
        self.assertEqual({(g[1], g[2]) for g in games}, {("off", "1"), ("off", "2"), ("on", "1"), ("on", "2")})
        self.assertEqual({g[0] for g in games}, {"white", "black"})
        self.assertIn("illegal moves: 0, time losses: 0, crashes: 0", out)
        ponder = re.search(r"ponder searches: (\d+) ended by ponderhit, (\d+) by stop", out)
        self.assertGreater(int(ponder.group(1)) + int(ponder.group(2)), 0, "no ponder search")

    def test_two_chess960_games(self):
        program = os.path.join(engines.BUILD, "engine64-popcnt")
        if not os.path.exists(program):
            self.skipTest("engine64-popcnt not built")
        if not engines.find_stockfish():
            self.skipTest("stockfish is not installed")
        r = subprocess.run([sys.executable, HARNESS, "--engine", program, "--games", "2", "--chess960",
                            "--time", "2", "--inc", "0.05", "--ponder", "on", "--threads", "1"],
                           capture_output=True, text=True, timeout=600)
        out = r.stdout
        print(out)
        self.assertEqual(r.returncode, 0, out + r.stderr)
        games = re.findall(r"^game \d+: engine (white|black), ponder on, threads 1: "
                           r"(1-0|0-1|1/2-1/2) \(.+\), (\d+) plies", out, re.M)
        self.assertEqual({g[0] for g in games}, {"white", "black"}, out)
        self.assertIn("illegal moves: 0, time losses: 0, crashes: 0", out)
        self.assertRegex(out, r"castlings: engine \d+ king side, \d+ queen side; opponent \d+ king side")


if __name__ == "__main__":
    unittest.main(verbosity=2)
