"""A weaker level to play against: the options UCI_LimitStrength and
UCI_Elo. At a low level the engine still answers legal moves, spends a
small and bounded number of nodes (fewer the lower the level, far fewer
than at full strength on the same clock), shows no more lines than MultiPV
asks for, and does not always play the same move; with the limit off again
it searches exactly as a program that never had it on. The budget the
option's reply names is what the whole search spends, with one thread or
four; on a clock a level takes some of the move's time, off a clock it
answers once the budget is spent; a mate search is a full one.

How strong each level plays is measured in games (docs/record.md),
not here.
"""
import os
import re
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
from test_uci import UciTest  # noqa: E402

PROGRAMS = engines.programs()
FAST = [p for p in PROGRAMS if p != "engine32"] or PROGRAMS

INFO_NODES = re.compile(r"^info (?:multipv \d+ )?depth \d+ .* nodes (\d+) .* pv (\S+)")
CLOCK = "go wtime 60000 btime 60000 winc 1000 binc 1000"
ELO_REPLY = re.compile(r"^info string UCI_Elo set to (\d+): (\d+) nodes a move(, with the net)?$")
POSITIONS = [
    "position startpos",
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1",
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "position fen 8/5pk1/6p1/3R4/8/6P1/r4PK1/8 w - - 0 40",
]


class Strength(UciTest):
    def level(self, e, elo):
        """Puts the level in force; its node budget."""
        self.assertEqual(self.reply(e, "setoption name UCI_LimitStrength value true"),
                         ["info string UCI_LimitStrength set to 1"])
        got = self.reply(e, "setoption name UCI_Elo value %d" % elo)
        m = ELO_REPLY.match(got[0]) if len(got) == 1 else None
        self.assertTrue(m and int(m.group(1)) == elo, got)
        return int(m.group(2))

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
        # (line, the reply's start or level); a value that is not a number
        # keeps the level in force.
        cases = [
            ("setoption name UCI_LimitStrength value true", ["info string UCI_LimitStrength set to 1"]),
            ("setoption name UCI_LimitStrength value FALSE", ["info string UCI_LimitStrength set to 0"]),
            ("setoption name UCI_LimitStrength value True", ["info string UCI_LimitStrength set to 1"]),
            ("setoption name UCI_LimitStrength value yes",
             ['info string UCI_LimitStrength: "yes" is neither true nor false, the value in force stays']),
            ("setoption name UCI_Elo value 1800", 1800),
            ("setoption name UCI_Elo value 900", 1350),
            ("setoption name UCI_Elo value 3200", 2400),
            ("setoption name UCI_Elo value 1700", 1700),
            ("setoption name UCI_Elo value many",
             ['info string UCI_Elo: "many" is not a number, the value in force stays']),
            ("setoption name UCI_Elo value",
             ['info string UCI_Elo: "" is not a number, the value in force stays']),
        ]
        e = self.start(FAST[0])
        with e:
            budgets = {}
            for line, expected in cases:
                got = self.reply(e, line)
                if isinstance(expected, int):
                    m = ELO_REPLY.match(got[0]) if len(got) == 1 else None
                    self.assertTrue(m and int(m.group(1)) == expected, got)
                    budgets[expected] = int(m.group(2))
                else:
                    self.assertEqual(got, expected, line)
            self.assertLess(budgets[1350], budgets[1700])
            self.assertLess(budgets[1700], budgets[1800])
            # The level kept is 1700's: its search spends 1700's budget.
            _, _, _, nodes = self.search(e, POSITIONS[1], "go depth 40")
            self.assertGreaterEqual(nodes, budgets[1700])
            self.assertLess(nodes, budgets[1800])

    def test_the_budget_is_the_whole_search_s_with_one_thread_or_four(self):
        # Off a clock ("go movetime", "go depth") a level answers once its
        # budget is spent, by all threads together.
        e = self.start(FAST[0])
        with e:
            for elo in (1500, 2000):
                budget = self.level(e, elo)
                for threads in (1, 4):
                    self.assertEqual(self.reply(e, "setoption name Threads value %d" % threads),
                                     ["info string Threads set to %d" % threads])
                    for position in POSITIONS[1:3]:
                        with self.subTest(elo=elo, threads=threads, position=position):
                            began = time.time()
                            _, _, _, nodes = self.search(e, position, "go movetime 30000")
                            self.assertLess(time.time() - began, 15)
                            self.assertGreaterEqual(nodes, budget)
                            # Each thread looks at the budget after each of
                            # its root moves: a few of them past it at most.
                            self.assertLess(nodes, 1.5 * budget + 1000)

    def test_on_a_clock_a_level_takes_some_of_the_move_s_time(self):
        # The clock gives the move about two seconds; the budget of 1350
        # is spent in a few milliseconds, the answer comes after at least a
        # quarter of them (half the target at least, 1.4 s). "stop" answers
        # at once.
        e = self.start(FAST[0])
        with e:
            self.level(e, 1350)
            for position in POSITIONS[:2]:
                began = time.time()
                got, move, ponder, _ = self.search(e, position)
                self.assertGreater(time.time() - began, 0.5)
                self.assert_legal(position, move, ponder)
            e.send(POSITIONS[2] + "\n" + CLOCK + "\n")
            time.sleep(0.1)
            began = time.time()
            e.send("stop\n")
            move = e.until("bestmove")[-1].split()[1]
            self.assertLess(time.time() - began, 1.0)
            self.assert_legal(POSITIONS[2], move)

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
        # Mates in two (stockfish's verdict), the first an ending where
        # other moves still win: a mate search is the full one, so the
        # weakest level finds each mate every time.
        mates = [
            ("position fen 7k/8/5K2/8/8/8/8/6R1 w - - 0 1", "f6f7"),
            ("position fen 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", "g3g6"),
            ("position fen r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", "h6h7"),
            ("position fen 5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", "c6c4"),
        ]
        e = self.start(FAST[0])
        with e:
            self.level(e, 1350)
            for position, mating in mates:
                for _ in range(3):
                    got, move, _, _ = self.search(e, position, "go mate 2")
                    self.assertEqual(move, mating, got)
                    self.assertIn(" score mate 2 ", [l for l in got if l.startswith("info depth")][-1])

    def test_multipv_still_shows_the_lines_asked_for(self):
        e = self.start(FAST[0])
        with e:
            self.level(e, 1500)
            self.assertEqual(self.reply(e, "setoption name MultiPV value 2"), ["info string MultiPV set to 2"])
            got, move, ponder, _ = self.search(e, POSITIONS[1])
            self.assert_legal(POSITIONS[1], move, ponder)
            numbers = {l.split()[2] for l in got if l.startswith("info multipv")}
            self.assertEqual(numbers, {"1", "2"}, got)

    def test_a_level_plays_with_the_evaluation_it_was_measured_with(self):
        # Up to 2200 the built-in evaluation, above it the net, whatever
        # "Use NNUE" says: a depth-6 search (far inside both budgets, same
        # margin and lines) counts the same nodes with the option on or
        # off, and other nodes at 2200 than at 2201.
        position, go = POSITIONS[2], "go depth 6"
        nodes = {}
        for elo in (2200, 2201):
            for use in ("false", "true"):
                e = self.start(FAST[0])
                with e:
                    self.assertEqual(self.reply(e, "setoption name Use NNUE value " + use)[0][:25],
                                     "info string Use NNUE set ")
                    self.assertEqual(self.reply(e, "setoption name UCI_LimitStrength value true"),
                                     ["info string UCI_LimitStrength set to 1"])
                    got = self.reply(e, "setoption name UCI_Elo value %d" % elo)
                    m = ELO_REPLY.match(got[0])
                    self.assertTrue(m and bool(m.group(3)) == (elo > 2200), got)
                    nodes[elo, use] = self.search(e, position, go)[3]
        self.assertEqual(nodes[2200, "false"], nodes[2200, "true"], nodes)
        self.assertEqual(nodes[2201, "false"], nodes[2201, "true"], nodes)
        self.assertNotEqual(nodes[2200, "false"], nodes[2201, "false"], nodes)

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
