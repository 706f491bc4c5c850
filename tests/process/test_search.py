"""Whole searches driven through pipes on every built program: the console's
search commands and reports ("go", "an", ".", a move typed during a search,
"mv" on a clock, "self", "ev"), a UCI search under a fixed time, searches on
several threads, and the search signature (the node count of one fixed
search, which must not change by accident).

Move legality is checked against stockfish's move list ("go perft 1").

The signature: SIGNATURE_NODES below is the node count of a one-thread
"go SIGNATURE_DEPTH" from SIGNATURE_FEN in a fresh console process, the
same for every program and every run. When the search or the evaluation is
changed on purpose, print the new count with

    VORN_BUILD_DIR=build python3 tests/process/test_search.py --signature

and put it in SIGNATURE_NODES.
"""
import os
import re
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

SIGNATURE_FEN = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ -"
SIGNATURE_DEPTH = 9
SIGNATURE_NODES = 107645

PROGRAMS = engines.programs()
START_FEN = engines.START_EPD
AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"
MIDDLEGAME = "r2q1rk1/pp1bbppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQ1RK1 w - -"

# Console search lines: "%02d] %02d%c %5.1f %7.0fK %5d  %s".
SEARCH_LINE = re.compile(r"^(\d\d)\] (\d\d)([ .]) +(\d+\.\d) +(\d+)K +(-?\d+)  (\S.*)$")
MOVE_LINE = re.compile(r"^move= (\S+), time= (\d+\.\d{3}), score= (-?\d+), nodes= (\d+), "
                       r"nps= (\d+)K ebf= (\d+\.\d\d)$")
HASH_LINE = re.compile(r"^Hash fill= \d+\.\d%, Hash hits: main= \d+\.\d%, pawn= \d+\.\d%, "
                       r"eval= \d+\.\d%$")
TARGET_LINE = re.compile(r"^Ply= (\d+), Clock= (\d+\.\d\d)s  Target time= (\d+\.\d\d)s$")
CONTINUATION = re.compile(r"^ {30}\S")

_stockfish = None


def setUpModule():
    global _stockfish
    if not engines.find_stockfish():
        raise unittest.SkipTest("stockfish is not installed (it checks the moves)")
    _stockfish = engines.Stockfish()


def tearDownModule():
    if _stockfish:
        _stockfish.close()


def legal_moves(fen):
    return _stockfish.legal_moves(fen)


def after(fen, move):
    """The position after a move, as stockfish sets it up."""
    return _stockfish.play(fen, move)[0]


def same_position(a, b):
    """Placement, side to move and castling rights agree (en passant
    squares are written differently by different programs)."""
    return a.split()[:3] == b.split()[:3]


def finish(e):
    """Ends a program (if still running) and closes its pipes."""
    e.kill()
    e._reader.join(timeout=5)
    for stream in (e.proc.stdin, e.proc.stdout, e.proc.stderr):
        try:
            stream.close()
        except OSError:
            pass


class Report:
    """The console's report after a search: the final line of the search,
    the move line, the hash line and the empty line after them."""

    def __init__(self, final, pv, move_line):
        self.final, self.pv = final, pv
        m = MOVE_LINE.match(move_line)
        self.move, self.score, self.nodes = m.group(1), int(m.group(3)), int(m.group(4))
        self.time = float(m.group(2))


class SearchTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.assertTrue(PROGRAMS, "no program built in %s" % engines.BUILD)

    def console(self, program, args=()):
        """A console process, past its start board."""
        e = engines.Engine(program, ["-c", "-nolog", *args])
        self.addCleanup(finish, e)
        e.until(lambda l: l == "white")
        self.assertEqual(e.line(), "")
        return e

    def uci(self, program, args=()):
        e = engines.Engine(program, ["-nolog", *args])
        self.addCleanup(finish, e)
        return e

    def set_position(self, e, fen):
        e.send("fen %s\n" % fen)
        lines = e.until(lambda l: l in ("white", "black"))
        self.assertTrue(same_position(lines[0], fen), lines)
        self.assertEqual(e.line(), "")

    def report(self, e, timeout=60.0):
        """Reads a search's lines up to and including its report; returns
        (Report, the lines before the final search line)."""
        lines = e.until(lambda l: l.startswith("move= "), timeout=timeout)
        move_line = lines.pop()
        self.assertRegex(move_line, MOVE_LINE)
        self.assertRegex(e.line(), HASH_LINE)
        self.assertEqual(e.line(), "")
        # The final line is the last one from thread 0, perhaps with its
        # continuation lines after it; a search without a move has none.
        final, pv = None, []
        for i in range(len(lines) - 1, -1, -1):
            if lines[i].startswith("00] "):
                final = SEARCH_LINE.match(lines[i])
                self.assertIsNotNone(final, lines[i])
                pv = final.group(7).split()
                for cont in lines[i + 1:]:
                    self.assertRegex(cont, CONTINUATION)
                    pv += cont.split()
                self.assertLessEqual(len(pv), 32)
                lines = lines[:i]
                break
        r = Report(final, pv, move_line)
        if final:
            self.assertEqual(final.group(3), ".")
            self.assertEqual(int(final.group(6)), r.score)
            self.assertEqual(final.group(7).split()[0], r.move)
            self.assertLessEqual(abs(int(final.group(5)) - r.nodes / 1000), 1)
        return r, lines

    def assert_legal(self, fen, move):
        self.assertIn(move, legal_moves(fen), "%s is no legal move in %s" % (move, fen))

    def assert_legal_line(self, fen, moves):
        for move in moves:
            self.assert_legal(fen, move)
            fen = after(fen, move)

    def assert_search_lines(self, lines, depth_limit):
        """Lines of thread 1 while it searches: the format, depths in order,
        variations of legal coordinate moves (at most 8 in an interim line)."""
        depth = 0
        for line in lines:
            if CONTINUATION.match(line):
                continue
            m = SEARCH_LINE.match(line)
            self.assertIsNotNone(m, line)
            self.assertEqual(m.group(1), "01")
            d = int(m.group(2))
            self.assertGreaterEqual(d, depth, line)
            self.assertLessEqual(d, depth_limit, line)
            depth = d
            pv = m.group(7).split()
            self.assertLessEqual(len(pv), 8 if m.group(3) == " " else 32, line)
            for move in pv:
                self.assertRegex(move, r"^[a-h][1-8][a-h][1-8][qrbn]?$")


class ConsoleSearch(SearchTest):
    def test_go_searches_to_its_depth_and_reports(self):
        for program in PROGRAMS:
            for fen in (START_FEN, MIDDLEGAME):
                with self.subTest(program=program, fen=fen):
                    e = self.console(program)
                    if fen != START_FEN:
                        self.set_position(e, fen)
                    e.send("go 8\n")
                    self.assertEqual(e.line(), "fen " + fen)
                    self.assertEqual(TARGET_LINE.match(e.line()).groups(), ("0", "99999.00", "99999.00"))
                    r, lines = self.report(e)
                    self.assertEqual(int(r.final.group(2)), 8)
                    self.assertEqual(int(r.final.group(1)), 0)
                    self.assert_legal(fen, r.move)
                    self.assert_legal_line(fen, r.pv)
                    self.assert_search_lines(lines, 8)
                    self.assertRegex(lines[0] if lines else "", r"^01\] 01\. ")
                    # The position stays as it was: the console does not play the move.
                    e.send("bd\n")
                    self.assertTrue(same_position(e.line(), fen))
                    e.send("quit\n")
                    self.assertEqual(e.wait(), 0)

    def test_an_runs_until_stopped(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.console(program)
                e.send("an\n")
                e.until(lambda l: (m := SEARCH_LINE.match(l)) and int(m.group(2)) >= 5, timeout=30)
                # No limit: still searching a second later.
                deadline = time.time() + 1.0
                while time.time() < deadline:
                    line = e.line_within(max(deadline - time.time(), 0.01))
                    self.assertFalse(line and line.startswith("move= "), line)
                sent = time.time()
                e.send(".\n")
                r, _ = self.report(e, timeout=5)
                self.assertLess(time.time() - sent, 3 * engines.slowdown(program))
                self.assertGreater(r.time, 1.0)
                self.assert_legal(START_FEN, r.move)
                # The next command finds the engine idle.
                e.send("go 3\n")
                r, _ = self.report(e)
                self.assertEqual(int(r.final.group(2)), 3)
                e.send("quit\n")
                self.assertEqual(e.wait(), 0)

    def test_a_move_typed_during_a_search_ends_it_first(self):
        # The stopped search is reported first, on the position it searched,
        # then the move is played and the position shown: the board, or
        # with "debug 1" the evaluation breakdown.
        for program in PROGRAMS:
            for debug in (0, 1):
                with self.subTest(program=program, debug=debug):
                    e = self.console(program)
                    e.send("debug %d\nan\n" % debug)
                    e.until(lambda l: (m := SEARCH_LINE.match(l)) and int(m.group(2)) >= 4, timeout=30)
                    e.send("e4\n")
                    r, _ = self.report(e, timeout=5)
                    self.assert_legal(START_FEN, r.move)
                    self.assertEqual(e.line(), "1. move e4")
                    if debug:
                        shown = e.until(lambda l: l.startswith("eval= "), timeout=5)
                        self.assertIn("fen " + AFTER_E4, shown)
                    else:
                        board = e.until(lambda l: l in ("white", "black"))
                        self.assertEqual(board[0], AFTER_E4)
                        self.assertEqual(board[-1], "black")
                    # No second report follows, and nothing starts by itself;
                    # the next search is black's.
                    while (line := e.line_within(0.5)) is not None:
                        self.assertFalse(line.startswith("move= "), line)
                    e.send("go 4\n")
                    r, _ = self.report(e)
                    self.assert_legal(AFTER_E4, r.move)
                    e.send("quit\n")
                    self.assertEqual(e.wait(), 0)

    def test_mv_moves_within_its_clock(self):
        # 2 s for the whole game at ply 0: 36 moves to go, so the target is
        # 2 / 37 x 1.1 (pondering is on) = 0.06 s.
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.console(program)
                e.send("level 0 0:02 0\n")
                self.assertEqual(e.line(), "set level to 0 moves in 2.00 seconds, inc 0.00")
                sent = time.time()
                e.send("mv\n")
                self.assertEqual(e.line(), "fen " + START_FEN)
                self.assertEqual(TARGET_LINE.match(e.line()).groups(), ("0", "2.00", "0.06"))
                r, _ = self.report(e, timeout=5)
                self.assertLess(time.time() - sent, 2.0 * engines.slowdown(program))
                self.assertLess(r.time, 2.0)
                self.assertGreaterEqual(int(r.final.group(2)), 2)
                self.assert_legal(START_FEN, r.move)
                e.send("quit\n")
                self.assertEqual(e.wait(), 0)

    def test_self_play_runs_to_the_end_of_the_game(self):
        # A mate in two (three moves to the end), and a side already
        # stalemated: self-play stops when the side to move has no move.
        cases = [("k7/8/8/2K5/8/8/8/6Q1 w - -", "mate", 3), ("7k/5Q2/6K1/8/8/8/8/8 b - -", "stalemate", 0)]
        for program in PROGRAMS:
            for start_fen, ending, plies in cases:
                with self.subTest(program=program, fen=start_fen):
                    e = self.console(program)
                    self.set_position(e, start_fen)
                    e.send("sd 8\nlevel 1 30 0\n")
                    self.assertEqual(e.line(), "set level to 1 moves in 30.00 seconds, inc 0.00")
                    e.send("self\n")
                    fen, played = start_fen, []
                    for _ in range(30):
                        r, _ = self.report(e)
                        if r.move == "null":
                            break
                        self.assert_legal(fen, r.move)
                        fen = after(fen, r.move)
                        played.append(r.move)
                        board = e.until(lambda l: l in ("white", "black"))
                        self.assertTrue(same_position(board[0], fen), (board[0], fen, played))
                        self.assertEqual(e.line(), "")
                    else:
                        self.fail("self-play did not end: %s" % played)
                    self.assertEqual(legal_moves(fen), [], played)
                    self.assertEqual(r.score, -9999 if ending == "mate" else 0)
                    self.assertIsNone(r.final)
                    self.assertEqual(len(played), plies, played)
                    # Self-play has stopped: nothing more comes.
                    self.assertIsNone(e.line_within(0.5))
                    e.send("quit\n")
                    self.assertEqual(e.wait(), 0)

    def test_ev_material_line(self):
        cases = [
            (START_FEN, "( :: )", 0),
            # White: a rook up for a bishop and a pawn.
            ("r1b1k3/ppp5/8/8/8/8/PP6/R3K2R w - -", "(R :: BP)", None),
        ]
        for program in PROGRAMS:
            for fen, letters, diff in cases:
                with self.subTest(program=program, fen=fen):
                    e = self.console(program)
                    if fen != START_FEN:
                        self.set_position(e, fen)
                    e.send("ev\n")
                    e.until(lambda l: l.startswith("eval= "))
                    lines = e.until(lambda l: l.startswith("mtl="))
                    m = re.match(r"^mtl= +(-?\d+) +(-?\d+) +(-?\d+)   (\(.*\))$", lines[-1])
                    self.assertIsNotNone(m, lines[-1])
                    self.assertEqual(m.group(4), letters)
                    self.assertEqual(int(m.group(1)) - int(m.group(2)), int(m.group(3)))
                    if diff is not None:
                        self.assertEqual(int(m.group(3)), diff)
                    e.send("quit\n")
                    self.assertEqual(e.wait(), 0)


class UciSearch(SearchTest):
    def test_movetime_stops_on_time(self):
        # Generous bounds: the engine's own clock reaches 1 s before it
        # stops, and the best move arrives within 0.3 s after that. The
        # second board is crowded with hanging pieces: its first iteration,
        # which the clock cannot cut short, once took minutes of quiescence
        # search.
        crowded = "3NqnR1/3RB1K1/knb1pnNn/1q2P2R/1r1RnnN1/6R1/3qr1R1/BB1b1N2 w - -"
        for program in PROGRAMS:
            for fen in (START_FEN, crowded):
                with self.subTest(program=program, fen=fen):
                    e = self.uci(program)
                    e.send("position fen %s 0 1\nisready\n" % fen)
                    e.until("readyok")
                    sent = time.time()
                    e.send("go movetime 1000\n")
                    lines = e.until("bestmove", timeout=5)
                    took = time.time() - sent
                    info = [l for l in lines if l.startswith("info depth")]
                    self.assertTrue(info, lines)
                    reported = int(re.search(r" time (\d+) ", info[-1]).group(1))
                    self.assertGreaterEqual(reported, 1000, info[-1])
                    self.assertGreaterEqual(took, 1.0)
                    self.assertLess(took, 1.3 if engines.slowdown(program) == 1 else 2.0, info[-1])
                    self.assert_legal(fen, lines[-1].split()[1])
                    e.send("quit\n")
                    self.assertEqual(e.wait(), 0)

    def test_searches_on_several_threads(self):
        # Each thread count from the switch or the option: a fixed-depth
        # search, a stopped infinite one, a second fixed-depth search once
        # the pool is idle again, and "quit" during a search.
        fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
        for program in PROGRAMS:
            emulated = engines.slowdown(program) > 1
            for threads, how in ((1, "switch"), (2, "switch"), (4, "option"), (64, "switch")):
                with self.subTest(program=program, threads=threads):
                    e = self.uci(program, ["-threads", str(threads)] if how == "switch" else [])
                    if how == "option":
                        e.send("setoption name Threads value %d\n" % threads)
                        self.assertEqual(e.line(), "info string Threads set to %d" % threads)
                    e.send("position fen %s\ngo depth %d\n" % (fen, 7 if emulated else 9))
                    line = e.until("bestmove", timeout=60)[-1]
                    self.assert_legal(fen, line.split()[1])
                    e.send("go infinite\n")
                    e.until("info depth 3")
                    e.send("stop\n")
                    line = e.until("bestmove", timeout=5)[-1]
                    self.assert_legal(fen, line.split()[1])
                    e.send("position startpos moves e2e4\ngo depth 6\n")
                    line = e.until("bestmove", timeout=30)[-1]
                    self.assert_legal(AFTER_E4, line.split()[1])
                    e.send("go infinite\n")
                    e.until("info depth 3")
                    sent = time.time()
                    e.send("quit\n")
                    self.assertEqual(e.wait(timeout=5), 0)
                    self.assertLess(time.time() - sent, 5 * engines.slowdown(program))


def signature_nodes(program):
    """Nodes of the signature search in a fresh process of program."""
    e = engines.Engine(program, ["-c", "-nolog"])
    try:
        e.send("fen %s\ngo %d\n" % (SIGNATURE_FEN, SIGNATURE_DEPTH))
        line = e.until(lambda l: l.startswith("move= "), timeout=120)[-1]
        e.send("quit\n")
        e.wait()
        return int(MOVE_LINE.match(line).group(4))
    finally:
        finish(e)


class Signature(unittest.TestCase):
    def test_one_thread_search_is_the_same_everywhere(self):
        self.assertTrue(PROGRAMS)
        for program in PROGRAMS:
            for run in (1, 2):
                with self.subTest(program=program, run=run):
                    self.assertEqual(signature_nodes(program), SIGNATURE_NODES,
                                     "the search signature changed; see the top of this file")


if __name__ == "__main__":
    if sys.argv[1:] == ["--signature"]:
        for program in PROGRAMS:
            print(program, signature_nodes(program))
        sys.exit(0)
    unittest.main(verbosity=2)
