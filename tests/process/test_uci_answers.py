"""One answer to every "go", as a chess interface needs it: mates in one at
depth 1, no ponder word from an earlier search, limits that last for one
"go" only, infinite and ponder searches that wait for their "stop" or
"ponderhit", the hash table back after a size of 0, and moves in game
positions past the fifty-move point.

A hang shows as the time-out of a read (the harness gives up), never as a
timing assertion.
"""
import os
import random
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
                    e.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - -\ngo depth 3\n")  # stalemate
                    got, _, _ = self.bestmove(e)
                    self.assertEqual(got[-1], "bestmove null")
                    e.send(self.POS + "\ngo depth 4\n")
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


def long_game(plies):
    """A legal game of plies plies from the initial position: the g-knights
    go to and fro, and every 76 plies each side pushes a pawn, so that the
    fifty-move point is never reached."""
    white = ["a2a3", "a3a4", "b2b3", "b3b4", "c2c3", "c3c4", "d2d3", "d3d4", "e2e3", "e3e4", "h2h3", "h3h4"]
    black = ["a7a6", "a6a5", "b7b6", "b6b5", "c7c6", "c6c5", "d7d6", "d6d5", "e7e6", "e6e5", "h7h6", "h6h5"]
    moves = []
    for pushes in range(plies // 78 + 1):
        moves += [("g1f3", "g8f6", "f3g1", "f6g8")[i % 4] for i in range(76)]
        if pushes < len(white):
            moves += [white[pushes], black[pushes]]
    return moves[:plies]


class ScriptedSessions(UciTest):
    """Whole sessions piped in, as a one-line script sends them: the input
    ends after the last line. (input, position whose side must answer,
    number of bestmove lines)."""
    LONG = "position startpos moves " + " ".join(long_game(1001))
    CASES = [
        # A game longer than the undo stack is played to its end: black
        # answers after 1001 plies.
        (LONG + "\ngo depth 4\n", LONG, 1),
        ("position startpos moves " + " ".join(long_game(721)) + "\ngo depth 3\n",
         "position startpos moves " + " ".join(long_game(721)), 1),
        # Depth 0 or less searches one ply: a move, not "null".
        ("position startpos moves e2e4\ngo depth 0\n", "position startpos moves e2e4", 1),
        ("position startpos\ngo depth -3\n", "position startpos", 1),
        # The end of input comes while the search runs: it finishes and
        # answers; one that waits for "stop" is stopped and answers.
        ("position startpos\ngo depth 5\n", "position startpos", 1),
        ("position startpos\ngo movetime 700\n", "position startpos", 1),
        ("position startpos moves d2d4\ngo infinite\n", "position startpos moves d2d4", 1),
        ("position startpos moves d2d4\ngo ponder wtime 9000 btime 9000\n", "position startpos moves d2d4", 1),
        # A stop with no search running answers nothing, also when it
        # crosses the answer of a search that has just ended.
        ("stop\n", None, 0),
        ("position startpos\ngo depth 1\nstop\n", "position startpos", 1),
        ("position startpos\ngo depth 1\nisready\nstop\nstop\n", "position startpos", 1),
    ]

    def test_every_session_gets_its_answers_and_no_more(self):
        for program in FAST:
            for text, position, count in self.CASES:
                with self.subTest(program=program, input=text[:60]):
                    status, lines = engines.run(program, text, args=["-nolog"], timeout=60)
                    self.assertEqual(status, 0)
                    answers = [BESTMOVE.match(l) for l in lines if l.startswith("bestmove")]
                    self.assertEqual(len(answers), count, lines[-3:])
                    if count == 0:
                        self.assertEqual(lines, [])
                    for m in answers:
                        self.assertTrue(m, lines[-1])
                        self.assert_legal(position, m.group(1), m.group(2))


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

    def quiet_walk(self, plies):
        """plies moves of queen and king against king from FEN in which no
        position comes twice (so no repetition shortens a line) and the
        queen stays, chosen by a seeded draw among the legal moves that
        stockfish lists."""
        ref, draw = self.referee(), random.Random(41)
        where, moves, seen = self.FEN.strip(), [], set()
        while len(moves) < plies:
            options = ref.legal_moves(where)
            draw.shuffle(options)
            for move in options:
                after = where + " " + move
                fen = " ".join(ref.fen(after)[0].split()[:4])
                if fen not in seen and "Q" in fen and ref.legal_moves(after):
                    seen.add(fen)
                    moves.append(move)
                    where = after
                    break
            else:
                self.fail("the walk is stuck after %r" % moves)
        return where

    def test_lines_end_at_the_fifty_move_point(self):
        # Queen and king against king: every move is quiet, so 95 plies
        # after the set-up a line holds 5 moves at most (the fifth reaches
        # the point), and 101 plies in only the move itself.
        walks = [(self.quiet_walk(95), 5), (self.quiet_walk(101), 1)]
        for program in FAST:
            e = self.start(program)
            with e:
                for position, longest in walks:
                    with self.subTest(program=program, longest=longest):
                        e.send(position + "\ngo depth 9\n")
                        got, _, ponder = self.bestmove(e)
                        lines = [l.split(" pv ")[1].split() for l in got if " pv " in l]
                        self.assertTrue(lines, got)
                        self.assertLessEqual(max(map(len, lines)), longest, got[-3:])
                        if longest == 1:
                            self.assertIsNone(ponder)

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
