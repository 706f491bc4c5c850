"""A weaker level to play against: the options UCI_LimitStrength and
UCI_Elo. At a low level the engine still answers legal moves, spends a
small and bounded number of nodes (fewer the lower the level, far fewer
than at full strength on the same clock), shows no more lines than MultiPV
asks for, and does not always play the same move; with the limit off again
it searches exactly as a program that never had it on.

How strong each level plays is measured in games (docs/record.md),
not here.
"""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
from test_uci import UciTest  # noqa: E402

PROGRAMS = engines.programs()
FAST = [p for p in PROGRAMS if p != "engine32"] or PROGRAMS

INFO_NODES = re.compile(r"^info (?:multipv \d+ )?depth \d+ .* nodes (\d+) .* pv (\S+)")
CLOCK = "go wtime 60000 btime 60000 winc 1000 binc 1000"
POSITIONS = [
    "position startpos",
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1",
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "position fen 8/5pk1/6p1/3R4/8/6P1/r4PK1/8 w - - 0 40",
]


class Strength(UciTest):
    def level(self, e, elo):
        self.assertEqual(self.reply(e, "setoption name UCI_LimitStrength value true"),
                         ["info string UCI_LimitStrength set to 1"])
        self.assertEqual(self.reply(e, "setoption name UCI_Elo value %d" % elo),
                         ["info string UCI_Elo set to %d" % elo])

    def search(self, e, position, go=CLOCK):
        """(lines, move, ponder, nodes of the final line) of one search."""
        e.send(position + "\n" + go + "\n")
        got, move, ponder = self.bestmove(e, timeout=60)
        finals = [INFO_NODES.match(l) for l in got if INFO_NODES.match(l)]
        self.assertTrue(finals, got)
        # The final line shows the move played.
        self.assertEqual(finals[-1].group(2), move, got)
        return got, move, ponder, int(finals[-1].group(1))

    def test_option_replies_and_ranges(self):
        cases = [
            ("setoption name UCI_LimitStrength value true", ["info string UCI_LimitStrength set to 1"]),
            ("setoption name UCI_LimitStrength value True", ["info string UCI_LimitStrength set to 0"]),
            ("setoption name UCI_LimitStrength value false", ["info string UCI_LimitStrength set to 0"]),
            ("setoption name UCI_Elo value 1800", ["info string UCI_Elo set to 1800"]),
            ("setoption name UCI_Elo value 900", ["info string UCI_Elo set to 1350"]),
            ("setoption name UCI_Elo value 3200", ["info string UCI_Elo set to 2400"]),
            ("setoption name UCI_Elo value many", ["info string UCI_Elo set to 1350"]),
        ]
        e = self.start(FAST[0])
        with e:
            for line, expected in cases:
                self.assertEqual(self.reply(e, line), expected, line)

    def test_a_low_level_answers_legal_moves_on_a_small_bounded_search(self):
        for program in FAST:
            with self.subTest(program=program):
                full, low, high = self.start(program), self.start(program), self.start(program)
                with full, low, high:
                    self.level(low, 1350)
                    self.level(high, 2000)
                    low_total = high_total = 0
                    for position in POSITIONS:
                        got, move, ponder, low_nodes = self.search(low, position)
                        self.assert_legal(position, move, ponder)
                        # MultiPV is 1: the lines compared inside are not shown.
                        self.assertFalse([l for l in got if l.startswith("info multipv")], got)
                        _, move, ponder, high_nodes = self.search(high, position)
                        self.assert_legal(position, move, ponder)
                        _, _, _, full_nodes = self.search(full, position)
                        self.assertLess(20 * low_nodes, full_nodes, position)
                        low_total += low_nodes
                        high_total += high_nodes
                    self.assertLess(4 * low_total, high_total)

    def test_a_low_level_does_not_always_play_the_same_move(self):
        e = self.start(FAST[0])
        with e:
            self.level(e, 1350)
            moves = set()
            for _ in range(12):
                _, move, ponder, _ = self.search(e, POSITIONS[0])
                self.assert_legal(POSITIONS[0], move, ponder)
                moves.add(move)
            self.assertGreater(len(moves), 1)

    def test_a_mate_search_plays_the_mate_at_any_level(self):
        # White mates in two (1. Kf7 Kh7 2. Rh1#); other moves still win.
        position = "position fen 7k/8/5K2/8/8/8/8/6R1 w - - 0 1"
        e = self.start(FAST[0])
        with e:
            self.level(e, 1350)
            for _ in range(6):
                got, move, _, _ = self.search(e, position, "go mate 2")
                self.assertEqual(move, "f6f7", got)

    def test_multipv_still_shows_the_lines_asked_for(self):
        e = self.start(FAST[0])
        with e:
            self.level(e, 1500)
            self.assertEqual(self.reply(e, "setoption name MultiPV value 2"), ["info string MultiPV set to 2"])
            got, move, ponder, _ = self.search(e, POSITIONS[1])
            self.assert_legal(POSITIONS[1], move, ponder)
            numbers = {l.split()[2] for l in got if l.startswith("info multipv")}
            self.assertEqual(numbers, {"1", "2"}, got)

    def test_with_the_limit_off_again_the_search_is_the_full_strength_one(self):
        position, go = POSITIONS[2], "go depth 9"
        for program in FAST:
            with self.subTest(program=program):
                fresh, used = self.start(program), self.start(program)
                with fresh, used:
                    _, move, ponder, nodes = self.search(fresh, position, go)
                    self.level(used, 1350)
                    self.search(used, position)
                    self.assertEqual(self.reply(used, "setoption name UCI_LimitStrength value false"),
                                     ["info string UCI_LimitStrength set to 0"])
                    used.send("ucinewgame\n")
                    self.assertEqual(self.search(used, position, go)[1:], (move, ponder, nodes))


if __name__ == "__main__":
    unittest.main()
