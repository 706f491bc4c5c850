"""UCI sessions with the three programs, as a chess interface holds them:
the handshake, every option, positions, every limit of "go", pondering,
"isready" during a search, ending during a search, and input that is not
what an interface should send.

Moves and positions are judged by stockfish ("go perft 1" lists the legal
moves, "d" prints the position), never by the engine itself. The position
the engine searched is read back from its log ("info string fen"), and the
target time it computed from "info string ply= %d, trg_time= %0.3f sec".
"""
import os
import re
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "games"))
import engines  # noqa: E402
import referee  # noqa: E402

PROGRAMS = engines.programs()

UCI_ID = engines.UCI_ID
# The net built into the programs: its name and hidden width.
EMBEDDED_NET, EMBEDDED_WIDTH = engines.embedded_net()

BESTMOVE = re.compile(r"^bestmove (\S+)(?: ponder (\S+))?$")
TARGET = re.compile(r"^info string ply= (\d+), trg_time= (\d+\.\d{3}) sec$")


class UciTest(unittest.TestCase):
    ref = None

    @classmethod
    def setUpClass(cls):
        if referee.find_stockfish():
            cls.ref = referee.Referee()

    @classmethod
    def tearDownClass(cls):
        if cls.ref:
            cls.ref.close()

    def setUp(self):
        self.assertTrue(PROGRAMS, "no program built in %s" % engines.BUILD)

    def start(self, program, log=False, args=()):
        """A program after the handshake; with log, logging is turned on
        again, so commands are echoed and the log file is written."""
        e = engines.Engine(program, args)
        e.send("uci\n")
        e.until("uciok", timeout=20)
        if log:
            e.send("setoption name Log value true\n")
            e.until("info string Log set to 1")
        return e

    def referee(self):
        if not self.ref:
            self.skipTest("stockfish is not installed")
        return self.ref

    def reply(self, e, line):
        """The lines a command prints, read up to the answer of an isready
        sent after it."""
        e.send(line + "\nisready\n")
        got = e.until("readyok")[:-1]
        return got[:-1] if got[-1:] == ["CMD: isready"] else got

    def bestmove(self, e, timeout=30.0):
        """Lines up to the bestmove line; then checks with isready that no
        second bestmove follows. (lines, move, ponder move)."""
        try:
            got = e.until("bestmove", timeout=timeout)
        except AssertionError:
            status = e.wait(1.0)
            if status is not None:
                self.fail("%s ended with status %d; last lines %r" % (e.program, status, e.seen[-3:]))
            raise
        m = BESTMOVE.match(got[-1])
        self.assertTrue(m, got[-1])
        after = self.reply(e, "")
        self.assertFalse([l for l in after if l.startswith("bestmove")], "a second bestmove")
        return got, m.group(1), m.group(2)

    def no_bestmove_for(self, e, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            line = e.line_within(max(deadline - time.time(), 0.01))
            self.assertFalse(line is not None and line.startswith("bestmove"), "search ended by itself")

    def assert_legal(self, position, move, ponder=None):
        ref = self.referee()
        legal = ref.legal_moves(position)
        self.assertIn(move, legal, "%s after %s" % (move, position))
        if ponder is not None:
            after = position + (" " if " moves " in position else " moves ") + move
            self.assertIn(ponder, ref.legal_moves(after), "ponder %s after %s" % (ponder, after))

    def targets(self, e):
        """The target times logged so far: [(ply, seconds text)]."""
        lines = engines.log_lines(e.cwd) or []
        return [TARGET.match(l).groups() for l in lines if TARGET.match(l)]

    def searched_positions(self, e):
        lines = engines.log_lines(e.cwd) or []
        return [l[len("info string fen "):] for l in lines if l.startswith("info string fen ")]

    def wait_for_target(self, e, count):
        """Waits until the log holds count target lines (the search has
        started); returns the last one."""
        deadline = time.time() + 20 * engines.slowdown(e.program)
        while time.time() < deadline:
            found = self.targets(e)
            if len(found) >= count:
                return found[count - 1]
            time.sleep(0.02)
        self.fail("no search started")


class Handshake(UciTest):
    def test_handshake_and_the_reply_of_every_option(self):
        # Before "uci" logging is on, so the command itself is echoed.
        cases = [
            ("setoption name Hash value 16", ["info string Hash size set to 16M bytes"]),
            ("setoption name Hash value -5", ["info string Hash size set to 0M bytes"]),
            ("setoption name  Hash   value 32 more words", ["info string Hash size set to 32M bytes"]),
            ("setoption name Clear Hash", ["Hash table cleared"]),
            ("setoption name Clear Hash value", ["Hash table cleared"]),
            ("setoption name Threads value 0", ["info string Threads set to 1"]),
            ("setoption name Threads value 100", ["info string Threads set to 64"]),
            ("setoption name Threads value 1", ["info string Threads set to 1"]),
            ("setoption name MultiPV value 0", ["info string MultiPV set to 1"]),
            ("setoption name MultiPV value 25", ["info string MultiPV set to 20"]),
            ("setoption name MultiPV value 1", ["info string MultiPV set to 1"]),
            ("setoption name Communication Overhead value 6000",
             ["info string Communication Overhead set to 5000"]),
            ("setoption name Communication Overhead value -1",
             ["info string Communication Overhead set to 0"]),
            ("setoption name Communication Overhead value 25",
             ["info string Communication Overhead set to 25"]),
            ("setoption name Ponder value true", []),
            ("setoption name Ponder value false", []),
            # A value that is not a number keeps the option as it was.
            ("setoption name Hash value abc", ['info string Hash: "abc" is not a number, the value in force stays']),
            ("setoption name Threads value", ['info string Threads: "" is not a number, the value in force stays']),
            ("setoption name MultiPV value x2", ['info string MultiPV: "x2" is not a number, the value in force stays']),
            ("setoption name Communication Overhead value -",
             ['info string Communication Overhead: "-" is not a number, the value in force stays']),
            # Check options: true or false in any case; anything else keeps
            # the option as it was.
            ("setoption name OwnBook value true", ["info string OwnBook set to 1"]),
            ("setoption name OwnBook value FALSE", ["info string OwnBook set to 0"]),
            ("setoption name OwnBook value True", ["info string OwnBook set to 1"]),
            ("setoption name OwnBook value trueish",
             ['info string OwnBook: "trueish" is neither true nor false, the value in force stays']),
            ("setoption name OwnBook value false", ["info string OwnBook set to 0"]),
            ("setoption name Use NNUE value FALSE", ["info string Use NNUE set to 0"]),
            ("setoption name Use NNUE value on",
             ['info string Use NNUE: "on" is neither true nor false, the value in force stays']),
            ("setoption name Ponder value maybe",
             ['info string Ponder: "maybe" is neither true nor false, the value in force stays']),
            ("setoption name Use NNUE value maybe",
             ['info string Use NNUE: "maybe" is neither true nor false, the value in force stays']),
            ("setoption name Use NNUE value TRUE",
             ["info string Use NNUE set to 1, net %s, width %d" % (EMBEDDED_NET, EMBEDDED_WIDTH)]),
            ("setoption name Use NNUE value False", ["info string Use NNUE set to 0"]),
            ("setoption name Log value untrue",
             ['info string Log: "untrue" is neither true nor false, the value in force stays']),
            # Echoes come back with the log on.
            ("setoption name Log value TRUE", ["info string Log set to 1"]),
            ("ucinewgame", ["CMD: ucinewgame"]),
            ("setoption name Log", ["CMD: setoption name Log",
                                    'info string Log: "" is neither true nor false, the value in force stays']),
            ("setoption name Log value False",
             ["CMD: setoption name Log value False", "info string Log set to 0"]),
            ("ucinewgame", []),
        ]
        for program in PROGRAMS:
            with self.subTest(program=program):
                with engines.Engine(program) as e:
                    e.send("uci\n")
                    self.assertEqual(e.until("uciok", timeout=20), ["CMD: uci"] + UCI_ID + ["uciok"])
                    for line, expected in cases:
                        self.assertEqual(self.reply(e, line), expected, line)
                    # After the handshake nothing but the commands' own
                    # lines reached the log.
                    log = engines.log_lines(e.cwd)
                    self.assertEqual(log[:1], ["CMD: uci"])
                    self.assertEqual(log[1:1 + len(UCI_ID)], UCI_ID)
                    self.assertIn("CMD: ucinewgame", log)
                    e.send("quit\n")
                    self.assertEqual(e.wait(10), 0)

    def test_threads_set_twice_creates_the_pool_once(self):
        def tasks(e):
            return set(os.listdir("/proc/%d/task" % e.proc.pid))

        def settle(e, count):
            deadline = time.time() + 10
            while len(tasks(e)) != count and time.time() < deadline:
                time.sleep(0.05)
            return tasks(e)

        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program)
                with e:
                    one = tasks(e)
                    self.assertEqual(self.reply(e, "setoption name Threads value 4"),
                                     ["info string Threads set to 4"])
                    four = settle(e, len(one) + 3)
                    self.assertEqual(len(four), len(one) + 3, "not four search threads")
                    self.assertEqual(self.reply(e, "setoption name Threads value 4"),
                                     ["info string Threads set to 4"])
                    self.assertEqual(tasks(e), four, "threads were created again")
                    self.assertEqual(self.reply(e, "setoption name Threads value 2"),
                                     ["info string Threads set to 2"])
                    two = settle(e, len(one) + 1)
                    self.assertEqual(len(two), len(one) + 1)
                    # The pool was made anew: no search thread of the old one is left.
                    self.assertEqual(two & four, two & one)
                    e.send("position startpos moves e2e4\ngo depth 5\n")
                    _, move, ponder = self.bestmove(e)
                    self.assert_legal("position startpos moves e2e4", move, ponder)

    def test_hash_of_9000_megabytes_on_the_32_bit_program(self):
        # 8192 MB do not fit in a 32-bit address space: the program must say
        # so and keep its table, or really have the table. (On the 64-bit
        # programs allocating and filling 8 GB takes over a minute here, too
        # long for this suite.)
        if "engine32" not in PROGRAMS:
            self.skipTest("engine32 not built")
        e = self.start("engine32")
        with e:
            e.send("setoption name Hash value 9000\n")
            line = e.line(timeout=60)
            self.assertIn(line, ["info string Hash size set to 8192M bytes",
                                 "info string Hash 8192 MB cannot be allocated, the table stays at 64 MB"])
            e.send("position startpos\ngo depth 5\n")
            _, move, _ = self.bestmove(e, timeout=60)
            self.assert_legal("position startpos", move)


class Refusals(UciTest):
    """What the machine refuses, asked for under a limit of 1.5 GB of
    address space (ulimit -v), as on a machine with little free memory: a
    table of 4096 MB, 64 search threads with their stacks and blocks."""

    LIMIT_KB = 1500000

    def limited(self, program):
        return ["sh", "-c", 'ulimit -v %d && exec "$@"' % self.LIMIT_KB, "sh", *engines.command(program)]

    def test_options_the_machine_refuses_keep_the_engine_playing(self):
        cases = [
            ("setoption name Hash value 4096", r"^info string Hash 4096 MB cannot be allocated, "
                                               r"the table stays at 64 MB$"),
            ("setoption name Threads value 64", r"^info string 64 search threads cannot be started, "
                                                r"([1-9]|[1-5]\d|6[0-3]) run$"),
        ]
        for program in [p for p in PROGRAMS if p != "engine32"]:
            for option, reply in cases:
                with self.subTest(program=program, option=option):
                    e = engines.Engine(self.limited(program), ["-nolog"])
                    with e:
                        e.send("uci\n")
                        e.until("uciok", timeout=20)
                        got = self.reply(e, option)
                        self.assertEqual(len(got), 1, got)
                        self.assertRegex(got[0], reply)
                        e.send("position startpos moves e2e4\ngo depth 6\n")
                        _, move, ponder = self.bestmove(e)
                        self.assert_legal("position startpos moves e2e4", move, ponder)
                        e.send("quit\n")
                        self.assertEqual(e.wait(10), 0)

    def test_switches_the_machine_refuses_end_the_program_in_one_line(self):
        for program in [p for p in PROGRAMS if p != "engine32"]:
            for args, line in ((["-hash", "4096"], "a hash table of 4096 MB cannot be allocated"),
                               (["-threads", "64"], "64 search threads cannot be started")):
                with self.subTest(program=program, args=args):
                    r = subprocess.run(self.limited(program) + args + ["-nolog"], input=b"uci\n",
                                       capture_output=True, cwd=engines.scratch_dir(), timeout=60)
                    self.assertEqual((r.returncode, r.stdout.decode().splitlines()), (1, [line]))


class Positions(UciTest):
    # Each line, and how many of its move words are played (None: all).
    CASES = [
        ("position startpos", None),
        ("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 e8g8", None),
        ("position startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8", None),
        ("position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8c8 e1g1", None),
        ("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves a1a8 e8d7", None),  # rights lost to a capture
        ("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6", None),
        ("position startpos moves e2e4 g8f6 e4e5 d7d5", None),  # en passant possible, not taken
        ("position fen 4k3/8/8/8/2pP4/8/8/4K3 b - d3 0 1 moves c4d3", None),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8q", None),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8r", None),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8b", None),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8n", None),
        ("position fen 4k3/8/8/8/8/8/p7/1N2K3 b - - 0 1 moves a2b1n", None),
        ("position fen 4k3/8/8/8/8/8/p7/1N2K3 b - - 0 1 moves a2b1q", None),
        ("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 moves e7e5", None),
        # Refused: the list stops at the word, which is reported once.
        ("position startpos moves e2e4 e7e5 e1g1 b8c6", 2),
        ("position startpos moves e2e4 e7e5 e2e4", 2),
        ("position startpos moves e2e4 e7e5 g1f3 xyzzy g8f6", 3),
        ("position startpos moves e2e4 e7e5 e7e8q", 2),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8k", 0),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8", 0),
        ("position fen 4k3/8/8/8/8/8/8/r3K3 w - - 0 1 moves e1d1", 0),  # into check
    ]

    def test_searched_position_is_the_one_sent(self):
        ref = self.referee()
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program, log=True)
                with e:
                    for number, (line, played) in enumerate(self.CASES, 1):
                        head, _, moves = line.partition(" moves ")
                        words = moves.split()
                        kept = words if played is None else words[:played]
                        expected = head + (" moves " + " ".join(kept) if kept else "")
                        e.send(line + "\ngo depth 3\n")
                        got, move, ponder = self.bestmove(e)
                        refusals = [l for l in got if l.startswith("info string")]
                        if played is None:
                            self.assertEqual(refusals, [], line)
                        else:
                            self.assertEqual(len(refusals), 1, (line, refusals))
                            self.assertIn(words[played][:16], refusals[0])
                        fen, _ = ref.fen(expected)
                        searched = self.searched_positions(e)
                        self.assertEqual(len(searched), number)
                        self.assertEqual(referee.normal_epd(searched[-1]), referee.normal_epd(fen), line)
                        self.assert_legal(expected, move, ponder)



class Chess960(UciTest):
    """UCI_Chess960: castling sent and read as the king taking its own rook,
    in Chess960 positions and in standard ones; with the option off a
    Chess960 position still reads the king's step to its destination."""

    # (option, position line, the position it must reach: placement and
    # side to move; and the line as stockfish's Chess960 rules read it when
    # it differs).
    POSITIONS = [
        (True, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1 g8f6 d2d3 e8h8",
         "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w - -", None),
        (True, "position startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1a1",
         "r3kbnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/2KR1BNR b kq -", None),
        # The standard step is understood too.
        (True, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1",
         "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -",
         "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1"),
        (True, "position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1 "
               "moves f1g1 f8g8",
         "bqnbrrkn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRRKN w - -", None),
        (True, "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1h1 e8d8",
         "3k4/8/8/8/8/8/8/R4RK1 w - -", None),
        (False, "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1c1",
         "4k3/8/8/8/8/8/8/2KR3R b - -", "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1a1"),
        (False, "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1a1",
         "4k3/8/8/8/8/8/8/2KR3R b - -", None),
    ]

    def test_castling_moves_read_and_written(self):
        ref = referee.Referee(chess960=True) if referee.find_stockfish() else None
        if not ref:
            self.skipTest("stockfish is not installed")
        try:
            for program in PROGRAMS:
                with self.subTest(program=program):
                    e = self.start(program, log=True)
                    with e:
                        for number, (on, line, reached, as_read) in enumerate(self.POSITIONS, 1):
                            e.send("setoption name UCI_Chess960 value %s\n" % ("true" if on else "false"))
                            e.send(line + "\ngo depth 3\n")
                            got, move, ponder = self.bestmove(e)
                            self.assertEqual([l for l in got if l.startswith("info string")], [], line)
                            searched = self.searched_positions(e)
                            self.assertEqual(len(searched), number)
                            self.assertEqual(searched[-1].split()[:2], reached.split()[:2], line)
                            if on:
                                self.assertIn(move, ref.legal_moves(as_read or line), line)
                        # Mates by long castling, the king on b1 (b8) stepping
                        # to c1 (c8) and its rook from a1 to d1: written as
                        # the king taking the rook, and the only mate.
                        e.send("setoption name UCI_Chess960 value true\n")
                        for fen, mate in (("2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "b1a1"),
                                          ("rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1", "b8a8")):
                            e.send("position fen %s\ngo depth 3\n" % fen)
                            self.assertEqual(self.bestmove(e)[1], mate, fen)
                            self.assertIn(mate, ref.legal_moves(fen))
        finally:
            ref.close()


class GoLimits(UciTest):
    POS = "position startpos moves e2e4 c7c5 g1f3 d7d6"      # white to move
    BLACK = "position startpos moves e2e4 c7c5 g1f3"         # black to move

    def search(self, e, position, go, then=None, timeout=30.0):
        """A position and a go line; with then, that line is sent once the
        first search line is out. The single bestmove must be legal.
        (lines, seconds from the go line to the bestmove)."""
        began = time.time()
        e.send(position + "\n" + go + "\n")
        if then:
            e.until("info depth", timeout=timeout)
            e.send(then + "\n")
        got, move, ponder = self.bestmove(e, timeout=timeout)
        took = time.time() - began
        self.assert_legal(position, move, ponder)
        return got, took

    def test_every_limit_ends_in_one_legal_bestmove(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                slow = engines.slowdown(program)
                e = self.start(program)
                with e:
                    _, took = self.search(e, self.POS, "go movetime 300")
                    self.assertGreater(took, 0.25)
                    self.assertLess(took, 0.3 * 1.15 + 0.5 * slow)
                    _, took = self.search(e, self.BLACK, "go wtime 2000 btime 1500 winc 100 binc 100")
                    self.assertLess(took, 0.65 * 1.5)
                    _, took = self.search(e, self.POS, "go wtime 3000 btime 3000 movestogo 5")
                    self.assertLess(took, 0.65 * 3)
                    _, took = self.search(e, self.POS, "go wtime 80 btime 80")
                    self.assertLess(took, 1.0 * slow)
                    got, _ = self.search(e, self.BLACK, "go nodes 3000")
                    last = [l.split() for l in got if l.startswith("info depth")][-1]
                    self.assertLess(int(last[9]), 30000, "node limit far exceeded: %s" % last)
                    got, _ = self.search(e, self.POS, "go depth 4")
                    depths = [int(l.split()[2]) for l in got if l.startswith("info depth")]
                    self.assertEqual(max(depths), 4, got)

                    # Searches without a limit: isready is answered at once
                    # and the search goes on until stop.
                    e.send(self.POS + "\ngo infinite\n")
                    e.until("info depth")
                    e.send("isready\n")
                    got = e.until("readyok", timeout=1.0)
                    self.assertFalse([l for l in got if l.startswith("bestmove")])
                    self.no_bestmove_for(e, 1.5)
                    e.send("stop\n")
                    began = time.time()
                    _, move, ponder = self.bestmove(e)
                    self.assertLess(time.time() - began, 0.5 * slow)
                    self.assert_legal(self.POS, move, ponder)

                    # Pondering never ends on time; ponderhit makes it a
                    # timed search whose time ran from the go line.
                    e.send(self.POS + "\ngo ponder wtime 2000 btime 2000\n")
                    e.until("info depth")
                    self.no_bestmove_for(e, 1.5)
                    e.send("ponderhit\n")
                    began = time.time()
                    _, move, ponder = self.bestmove(e)
                    self.assertLess(time.time() - began, 0.5 * slow)
                    self.assert_legal(self.POS, move, ponder)
                    # ... and stop ends it with its result.
                    self.search(e, self.BLACK, "go ponder wtime 2000 btime 2000", then="stop")
                    self.search(e, self.POS, "go ponder", then="stop")

                    # A go while a search runs: that search is reported
                    # first, then the new one.
                    e.send(self.POS + "\ngo infinite\n")
                    e.until("info depth")
                    e.send("go depth 3\n")
                    first = e.until("bestmove")
                    second = e.until("bestmove")
                    self.assertEqual(self.reply(e, ""), [])
                    for line in (first[-1], second[-1]):
                        m = BESTMOVE.match(line)
                        self.assert_legal(self.POS, m.group(1), m.group(2))
                    # stop with no search answers nothing: one go, one bestmove.
                    self.assertEqual(self.reply(e, "stop"), [])

    def test_stop_at_once_still_names_a_legal_move(self):
        # An interface may stop a search before its first iteration is
        # done: the answer must still be a move.
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program)
                with e:
                    for go in ("go infinite", "go ponder wtime 60000 btime 60000"):
                        e.send(self.POS + "\n" + go + "\nstop\n")
                        _, move, ponder = self.bestmove(e)
                        self.assert_legal(self.POS, move, ponder)

    def test_go_fields_set_the_target_time(self):
        # Sudden death, 60 s, game ply 0: 60 / 37 x 1.1 with Ponder on,
        # x 0.9 with it off. With black to move at ply 1, 50 s and a black
        # increment of 2 s: 50 / 37 x 1.1 + 2 x 50 / 54. Communication
        # Overhead 1000 ms and 2 s left: no increment, capped at 0.002 s.
        cases = [
            (["position startpos"], "go wtime 60000 btime 60000", ("0", "1.784")),
            (["setoption name Ponder value false"], "go wtime 60000 btime 60000", ("0", "1.459")),
            (["setoption name Ponder value True"], "go wtime 60000 btime 60000", ("0", "1.784")),
            (["setoption name Ponder value FALSE"], "go wtime 60000 btime 60000", ("0", "1.459")),
            (["setoption name Ponder value yes"], "go wtime 60000 btime 60000", ("0", "1.459")),
            (["setoption name Ponder value true"], "go wtime 60000 btime 60000", ("0", "1.784")),
            (["position startpos moves e2e4"], "go wtime 60000 btime 50000 winc 1000 binc 2000",
             ("1", "3.338")),
            ([], "go movetime 2500", ("1", "2.500")),
            (["position startpos"], "go btime 30000 wtime 30000 movestogo 10", ("0", "3.000")),
            ([], "go wtime 30000 btime 30000 movestogo 2", ("0", "9.000")),
            ([], "go depth 80", ("0", "600.000")),
            ([], "go nodes 900000000", ("0", "10000000.000")),
            ([], "go infinite", ("0", "10000000.000")),
            (["setoption name Communication Overhead value 1000"],
             "go wtime 2000 btime 2000 winc 1000 binc 1000", ("0", "0.002")),
            (["setoption name Communication Overhead value 25", "position startpos moves e2e4",
              "ucinewgame"], "go", ("0", "1.784")),
        ]
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program, log=True)
                with e:
                    for number, (setup, go, expected) in enumerate(cases, 1):
                        e.send("\n".join(setup + [go]) + "\n")
                        self.assertEqual(self.wait_for_target(e, number), expected, (setup, go))
                        if expected[1] != "0.002":
                            e.until("info depth")
                            e.send("stop\n")
                        _, move, _ = self.bestmove(e)
                        self.assertNotEqual(move, "null")


class Ending(UciTest):
    def test_quit_and_end_of_input_during_a_search(self):
        # quit ends at once. The end of input answers first: a search that
        # waits for "stop" stops now, a limited one runs to its limit.
        POS = "position startpos moves e2e4"
        for program in PROGRAMS:
            slow = engines.slowdown(program)
            for go in ("go infinite", "go ponder wtime 60000 btime 60000", "go depth 60", "go movetime 1500"):
                for ending in ("quit", "end of input"):
                    if (go == "go depth 60") != (ending == "quit"):
                        continue
                    with self.subTest(program=program, go=go, ending=ending):
                        e = self.start(program)
                        with e:
                            e.send(POS + "\n" + go + "\n")
                            e.until("info depth")
                            began = time.time()
                            if ending == "quit":
                                e.send("quit\n")
                            else:
                                e.close_input()
                                _, move, ponder = self.bestmove_before_end(e)
                                self.assert_legal(POS, move, ponder)
                            limit = 1.0 + (1.5 if "movetime" in go else 0)
                            status = e.wait(limit * slow)
                            self.assertEqual(status, 0, "still running %.1f s later" % (time.time() - began))

    def bestmove_before_end(self, e):
        got = e.until("bestmove", timeout=20)
        m = BESTMOVE.match(got[-1])
        self.assertTrue(m, got[-1])
        return got, m.group(1), m.group(2)


class BadInput(UciTest):
    # Lines and the replies they must give; none may change a setting it
    # does not name.
    LINES = [
        ("setoption", []),
        ("setoption name", []),
        ("setoption value 5", []),
        ("setoption name value 5", []),
        ("setoption name ponder value false", []),
        ("setoption name Ponderx value false", []),
        ("setoption name multipv value 3", []),
        ("setoption name MultiPV2 value 3", []),
        ("setoption name Threads2 value 3", []),
        ("setoption name " + "H" * 100000 + " value 1", []),
        ("setoption name Hash value abc", ['info string Hash: "abc" is not a number, the value in force stays']),
        ("setoption name Hash", ['info string Hash: "" is not a number, the value in force stays']),
        ("setoption name Hash value 64", ["info string Hash size set to 64M bytes"]),
        ("setoption name MultiPV value x", ['info string MultiPV: "x" is not a number, the value in force stays']),
        ("setoption name MultiPV value", ['info string MultiPV: "" is not a number, the value in force stays']),
        ("setoption name Communication Overhead value",
         ['info string Communication Overhead: "" is not a number, the value in force stays']),
        ("setoption name Communication Overhead value 1e9", ["info string Communication Overhead set to 1"]),
        ("setoption name Communication Overhead value 25", ["info string Communication Overhead set to 25"]),
        ("setoption name Threads value", ['info string Threads: "" is not a number, the value in force stays']),
        ("setoption name Threads value -9", ["info string Threads set to 1"]),
        ("foo bar", []),
        ("GO", []),
        ("Isready", []),
        ("uci2", []),
        ("stopp", []),
        ("ponderhit", []),
        ("\x01\x02 garbage \x7f", []),
        ("x" * 300000, []),
        ("position", []),
        ("position fen", "refused"),
        ("position fen xyz", "refused"),
        ("position fen 8/8/8/8 w - -", "refused"),
        ("position fen " + "K" * 5000, "refused"),
        ("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves", []),
        ("position fen 4k3/8/8/8/8/8/8/4K3 w - - moves " + "e1e2 e8e7 e2e1 e7e8 " * 20, []),
    ]

    def test_bad_lines_change_nothing_they_do_not_name(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program, log=True)
                with e:
                    threads = len(os.listdir("/proc/%d/task" % e.proc.pid))
                    for line, expected in self.LINES:
                        got = [l for l in self.reply(e, line) if not l.startswith("CMD:")]
                        self.assertTrue(e.proc.poll() is None, "ended by %r" % line[:60])
                        if expected == "refused":
                            self.assertEqual(len(got), 1, (line[:60], got))
                            self.assertTrue(got[0].startswith("info string position refused: "), got)
                        else:
                            self.assertEqual(got, expected, line[:60])
                    self.assertEqual(self.reply(e, "setoption name Hash value 64"),
                                     ["CMD: setoption name Hash value 64", "info string Hash size set to 64M bytes"])
                    # What was not named is as it was: one search thread,
                    # Ponder on, overhead 25 ms, one principal variation.
                    self.assertEqual(len(os.listdir("/proc/%d/task" % e.proc.pid)), threads)
                    before = len(self.targets(e))
                    e.send("position startpos\ngo wtime 60000 btime 60000\n")
                    self.assertEqual(self.wait_for_target(e, before + 1), ("0", "1.784"))
                    got = e.until("info depth")
                    e.send("stop\n")
                    got += self.bestmove(e)[0]
                    info = [l for l in got if l.startswith("info") and " pv " in l]
                    self.assertTrue(info)
                    self.assertTrue(all(l.startswith("info depth") for l in info), info)

    def test_go_lines_with_garbage_numbers(self):
        pos = "position startpos moves d2d4 g8f6"
        lines = [
            "go movetime abc",
            "go movetime",
            "go wtime abc btime -5 winc x binc",
            "go wtime -1000 btime -1000 winc -500 binc -500",
            "go movestogo -3 wtime 1000 btime 1000",
            "go movestogo 0 wtime 1000 btime 1000",
            "go wtime 1e3 btime 1e3",
            "go nodes abc",
            "go nodes -5",
            "go " + "9" * 100000,
            "go infinite",
            "go depth abc",
            "go depth -4",
        ]
        # Without a limit of their own these search on: a node limit of 0 is
        # none.
        unlimited = {"go nodes abc", "go nodes -5", "go infinite", "go " + "9" * 100000}
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program)
                with e:
                    for go in lines:
                        e.send(pos + "\n" + go + "\n")
                        got = []
                        if go in unlimited:
                            got = e.until(lambda l: l.startswith(("info depth", "bestmove")))
                            if not got[-1].startswith("bestmove"):
                                e.send("stop\n")
                        if not got or not got[-1].startswith("bestmove"):
                            got = e.until("bestmove")
                        m = BESTMOVE.match(got[-1])
                        self.assertTrue(m, got[-1])
                        self.assertEqual(self.reply(e, ""), [], go[:40])
                        if m.group(1) != "null":  # a depth of 0 searches no move
                            self.assert_legal(pos, m.group(1), m.group(2))
                        else:
                            self.assertRegex(go, r"depth (abc|-4)$")
                    e.send("quit\n")
                    self.assertEqual(e.wait(5), 0)

    def test_numbers_too_large_for_a_field_are_clamped(self):
        # The same on all three programs, whatever the width of their
        # whole numbers: as large as the field allows.
        huge = "99999999999999999999"
        pos = "position startpos moves d2d4 g8f6"
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program)
                with e:
                    self.assertEqual(self.reply(e, "setoption name Communication Overhead value " + huge),
                                     ["info string Communication Overhead set to 5000"])
                    self.assertEqual(self.reply(e, "setoption name MultiPV value " + huge),
                                     ["info string MultiPV set to 20"])
                    e.send(pos + "\ngo depth " + huge + "\n")
                    got = e.until(lambda l: l.startswith(("info depth", "bestmove")))
                    self.assertTrue(got[-1].startswith("info depth"), "no search: %r" % got)
                    e.send("stop\n")
                    _, move, ponder = self.bestmove(e)
                    self.assert_legal(pos, move, ponder)

    def test_a_refused_fen_plays_none_of_its_moves(self):
        # The position stays the one before the refused line: its moves
        # belong to a position that was never set up.
        for program in PROGRAMS:
            with self.subTest(program=program):
                e = self.start(program, log=True)
                with e:
                    e.send("position startpos moves e2e4\nposition fen garbage moves e7e5\ngo depth 2\n")
                    got, move, _ = self.bestmove(e)
                    self.assertEqual(len([l for l in got if l.startswith("info string")]), 1, got)
                    self.assertEqual(self.searched_positions(e)[-1].split()[:2],
                                     ["rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b"])
                    self.assert_legal("position startpos moves e2e4", move)


if __name__ == "__main__":
    unittest.main(verbosity=2)
