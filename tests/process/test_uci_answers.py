"""One answer to every "go", as a chess interface needs it: mates in one at
depth 1, no ponder word from an earlier search, limits that last for one
"go" only, infinite and ponder searches that wait for their "stop" or
"ponderhit", the hash table back after a size of 0, and moves in game
positions past the fifty-move point.

A hang shows as the time-out of a read (the harness gives up), never as a
timing assertion.
"""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
from test_uci import BESTMOVE, UciTest  # noqa: E402

PROGRAMS = engines.programs()
FAST = [p for p in PROGRAMS if p != "engine32"] or PROGRAMS

# Mates in one for either colour: (position, mating move). Captures are
# generated before quiet moves, so a capturing mate comes first and a quiet
# mate next to a capture comes later.
MATES_IN_ONE = [
    ("6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8"),
    ("r5k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8"),            # mate by capture, generated first
    ("6k1/5ppp/8/8/8/8/8/R2n2K1 w - -", "a1a8"),           # Rxd1 is generated before it
    ("r2N2k1/8/8/8/8/8/5PPP/6K1 b - -", "a8a1"),           # black; Rxd8 is generated before it
    ("r5k1/8/8/8/8/8/5PPP/6K1 b - -", "a8a1"),
    ("7k/8/6K1/8/8/8/8/1Q6 w - -", "b1b8"),
]

INFO_SCORE = re.compile(r"^info depth (\d+) .*score cp (-?\d+)")


def shuffle(count, white, black):
    """count plies in which each side moves one piece to and fro."""
    return [(white if i % 2 == 0 else black)[(i // 2) % 2] for i in range(count)]


def quiet_plies(count):
    """count quiet plies from 8/8/4k3/8/8/4K3/4Q3/8 w: the queen and the
    black king shuffle."""
    return shuffle(count, ("e2d2", "d2e2"), ("e6f6", "f6e6"))


class DepthOneMates(UciTest):
    def test_go_depth_1_plays_the_mate_with_its_score(self):
        for program in PROGRAMS:
            e = self.start(program)
            with e:
                for fen, mate in MATES_IN_ONE:
                    with self.subTest(program=program, fen=fen):
                        got, move, _ = self.bestmove_of(e, "position fen " + fen, "go depth 1")
                        self.assertEqual(move, mate, got)
                        scores = [INFO_SCORE.match(l) for l in got if INFO_SCORE.match(l)]
                        self.assertEqual(scores[-1].group(2), "9998", got)

    def test_epd_run_at_depth_1_solves_every_mate(self):
        for program in FAST:
            with self.subTest(program=program):
                cwd = engines.scratch_dir()
                with open(os.path.join(cwd, "mates.epd"), "w") as f:
                    for fen, mate in MATES_IN_ONE:
                        f.write("%s bm %s;\n" % (fen, mate))
                status, out = engines.run(program, "", args=["-d", "1", "-anepd", "mates.epd"], cwd=cwd,
                                          timeout=60)
                self.assertEqual(status, 0)
                self.assertIn("%d / %d correct best moves" % (len(MATES_IN_ONE), len(MATES_IN_ONE)), out)

    def bestmove_of(self, e, position, go):
        e.send(position + "\n" + go + "\n")
        return self.bestmove(e, timeout=20)


class OneSearchOneAnswer(UciTest):
    POS = "position startpos moves e2e4 e7e5 g1f3"

    def test_a_search_without_a_move_names_no_ponder_move(self):
        for program in FAST:
            with self.subTest(program=program):
                e = self.start(program)
                with e:
                    e.send(self.POS + "\ngo depth 3\n")
                    _, _, ponder = self.bestmove(e)
                    self.assertIsNotNone(ponder)
                    e.send("go depth 0\n")
                    got, _, _ = self.bestmove(e)
                    self.assertEqual(got[-1], "bestmove null")
                    e.send("go depth 4\n")
                    _, move, ponder = self.bestmove(e)
                    self.assertIsNotNone(ponder)
                    self.assert_legal(self.POS, move, ponder)

    def test_limits_last_for_their_own_go_line(self):
        for program in FAST:
            with self.subTest(program=program):
                e = self.start(program)
                with e:
                    e.send(self.POS + "\ngo depth 5\n")
                    self.bestmove(e)
                    e.send("position startpos\ngo wtime 20000 btime 20000\n")
                    got, move, ponder = self.bestmove(e)
                    depths = [int(m.group(1)) for m in map(INFO_SCORE.match, got) if m]
                    self.assertGreater(max(depths), 5, got)
                    self.assert_legal("position startpos", move, ponder)

                    e.send(self.POS + "\ngo nodes 5000\n")
                    self.bestmove(e)
                    e.send("go movetime 500\n")
                    got, _, _ = self.bestmove(e)
                    nodes = [int(l.split(" nodes ")[1].split()[0]) for l in got if " nodes " in l]
                    self.assertGreater(nodes[-1], 50000, got)

    def test_infinite_and_ponder_searches_wait_for_their_end(self):
        # Positions whose search ends by itself at once: a mate in one, and
        # a single legal move.
        positions = ["position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -",
                     "position fen k7/8/1K6/8/8/8/8/7R b - -"]
        for program in FAST:
            e = self.start(program)
            with e:
                for position in positions:
                    for go, end in (("go infinite", "stop"), ("go ponder wtime 60000 btime 60000", "ponderhit"),
                                    ("go ponder wtime 60000 btime 60000", "stop")):
                        with self.subTest(program=program, position=position, go=go, end=end):
                            e.send(position + "\n" + go + "\n")
                            self.no_bestmove_for(e, 2.0)
                            self.assertEqual(self.reply(e, ""), [])  # isready answered meanwhile
                            e.send(end + "\n")
                            _, move, ponder = self.bestmove(e)
                            self.assert_legal(position, move, ponder)

    def test_hash_table_back_after_a_size_of_zero(self):
        program = FAST[-1]
        e = self.start(program)
        with e:
            for line in ("setoption name Hash value 0", "position startpos", "go depth 5"):
                e.send(line + "\n")
            self.bestmove(e)
            self.assertEqual(self.reply(e, "setoption name Clear Hash"), [])
            self.assertEqual(self.reply(e, "setoption name Hash value 64"),
                             ["info string Hash size set to 64M bytes"])
            # Progress lines with the fill come after 3.5 s of searching.
            e.send("position startpos moves d2d4\ngo infinite\n")
            got = e.until(lambda l: " hashfull " in l, timeout=30)
            fill = int(got[-1].split(" hashfull ")[1].split()[0])
            self.assertGreater(fill, 0, got[-1])
            e.send("stop\n")
            self.bestmove(e)
            self.assertEqual(self.reply(e, "setoption name Clear Hash"), ["Hash table cleared"])


class PastTheFiftyMovePoint(UciTest):
    FEN = "position fen 8/8/4k3/8/8/4K3/4Q3/8 w - - 0 1 moves "

    def test_a_move_whenever_one_is_legal(self):
        # After 110 plies of 7k/8/6K1/8/8/8/8/1Q6 the queen stands on c1 and
        # the black king on g8: Qc8 mates.
        mating = ("position fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1 moves " +
                  " ".join(shuffle(110, ("b1c1", "c1b1"), ("h8g8", "g8h8"))))
        cases = [(self.FEN + " ".join(quiet_plies(101)), None), (mating, "c1c8")]
        for program in FAST:
            e = self.start(program)
            with e:
                for position, mate in cases:
                    with self.subTest(program=program, mate=mate):
                        e.send(position + "\ngo movetime 300\n")
                        got, move, ponder = self.bestmove(e)
                        self.assertNotEqual(move, "null")
                        self.assert_legal(position, move, ponder)
                        if mate:
                            self.assertEqual(move, mate)

    def test_long_quiet_games_still_score_as_draws(self):
        # With the counter wrapping at 256 plies these games looked fresh:
        # a queen up, the engine saw a win instead of the draw.
        for program in FAST:
            e = self.start(program)
            with e:
                for plies in (256, 300):
                    with self.subTest(program=program, plies=plies):
                        position = self.FEN + " ".join(quiet_plies(plies))
                        e.send(position + "\ngo depth 6\n")
                        got, move, ponder = self.bestmove(e)
                        self.assert_legal(position, move, ponder)
                        scores = [int(m.group(2)) for m in map(INFO_SCORE.match, got) if m]
                        self.assertEqual(scores[-1], 0, got[-3:])

    def test_no_move_without_a_legal_one(self):
        for program in FAST:
            e = self.start(program)
            with e:
                for fen in ("7k/5Q2/6K1/8/8/8/8/8 b - -", "7k/6Q1/6K1/8/8/8/8/8 b - -"):
                    with self.subTest(program=program, fen=fen):
                        e.send("position fen %s\ngo movetime 200\n" % fen)
                        got, move, _ = self.bestmove(e)
                        self.assertEqual(got[-1], "bestmove null")

    def test_the_console_leaves_the_claim_to_its_operator(self):
        program = FAST[-1]
        moves = quiet_plies(101)
        text = "fen 8/8/4k3/8/8/4K3/4Q3/8 w - -\n" + "\n".join(moves) + "\nsd 4\nmv\nquit\n"
        status, out = engines.run(program, text, args=["-c"], timeout=60)
        self.assertEqual(status, 0)
        self.assertTrue([l for l in out if l.startswith("move= null,")], out[-8:])


if __name__ == "__main__":
    unittest.main()
