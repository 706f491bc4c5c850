"""Start-up, switches, the log file and the line input of the three
programs, driven through pipes. Every run gets a fresh working directory."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

PROGRAMS = engines.programs()

UCI_ID = engines.UCI_ID

START_FEN = engines.START_EPD

# A move list of knights going out and back: legal for as long as it runs.
SHUFFLE = ["g1f3", "g8f6", "f3g1", "f6g8"]


# A small hash table for a quick start where the table plays no part.
FAST = ("-hash", "1")


def shuffle_game(plies):
    return " ".join(SHUFFLE[i % 4] for i in range(plies))


def refused(word):
    """A matcher for the one line that refuses a move word of "position"."""
    pattern = re.compile(r"^info string move %s refused: \S.*$" % re.escape(word))
    return lambda line: bool(pattern.match(line))


class ProgramTest(engines.ProgramTest):
    def run_text(self, program, text, args=FAST):
        """Runs with text as the whole input; (status, lines, log lines)."""
        cwd = self.workdir()
        status, out = engines.run_bytes(program, text.encode(), args, cwd=cwd)
        return status, engines.output_lines(out), engines.log_lines(cwd)


class StartUpAndLog(ProgramTest):
    def test_uci_start_is_silent_and_logs_to_a_fresh_file(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                with open(os.path.join(cwd, engines.LOG_FILE), "w") as f:
                    f.write("left over from an earlier run\n")
                with engines.Engine(program, cwd=cwd) as e:
                    self.assertIsNone(e.line_within(1.0), "output before any command")
                    self.assertIsNone(e.proc.poll(), "ended before any command")
                    self.assertEqual(engines.log_lines(cwd), [], "log not recreated empty at start")
                    e.send("isready\n")
                    self.assertEqual(e.until("readyok"), ["CMD: isready", "readyok"])
                    e.send("quit\n")
                    self.assertEqual(e.wait(5), 0)
                    self.assertEqual(e.line(), "CMD: quit")
                    self.assertIsNone(e.line(timeout=1))  # end of output
                self.assertEqual(engines.log_lines(cwd), ["CMD: isready", "readyok", "CMD: quit"])

    def test_log_switches(self):
        # The log is opened before the switches are read, so it exists (and
        # stays empty) when they turn the copy off.
        text = "isready\nposition startpos moves e2e4 zz\n"
        for args, echo in [((), True), (("-uci",), True), (("-nolog",), False),
                           (("-quiet",), False), (("-nolog", "-uci"), False)]:
            for program in PROGRAMS:
                with self.subTest(program=program, args=args):
                    status, lines, log = self.run_text(program, text, FAST + args)
                    self.assertEqual(status, 0)
                    self.assertEqual(len(lines), 4 if echo else 2, lines)
                    if echo:
                        self.assertEqual(lines[0:2], ["CMD: isready", "readyok"])
                        self.assertEqual(lines[2], "CMD: position startpos moves e2e4 zz")
                        self.assertEqual(log, lines)
                    else:
                        self.assertEqual(lines[0], "readyok")
                        self.assertEqual(log, [], "log file missing or written with logging off")
                    self.assertTrue(refused("zz")(lines[-1]), lines)

    def test_uci_command_turns_logging_off_before_uciok(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                status, lines, log = self.run_text(program, "isready\nuci\nisready\n")
                self.assertEqual(status, 0)
                head = ["CMD: isready", "readyok", "CMD: uci"] + UCI_ID
                self.assertEqual(lines, head + ["uciok", "readyok"])
                self.assertEqual(log, head)

    def test_switches_choose_the_language(self):
        # In the console the board is shown at start; in UCI nothing is, and
        # the quit line is echoed while logging is on.
        uci, console = "uci", "console"
        cases = [
            ((), uci),
            (("-c",), console),
            (("-c", "-uci"), uci),
            (("-uci", "-c"), console),
            (("-C",), uci),                  # switches are case-sensitive
            (("-bogus", "-c", "x"), console),  # unknown arguments are ignored
            (("-d", "-c"), uci),             # "-c" is the value of "-d"
            (("-hash", "-c"), uci),
            (("-noise", "-c"), uci),
            (("-threads", "-c"), uci),
            (("-t", "5", "-c"), console),
            (("-c", "-t"), console),         # a value switch given last is ignored
            (("-c", "-hash"), console),
        ]
        for args, language in cases:
            for program in PROGRAMS:
                with self.subTest(program=program, args=args):
                    status, lines, _ = self.run_text(program, "quit\n", FAST + args)
                    self.assertEqual(status, 0)
                    if language == uci:
                        self.assertEqual(lines, ["CMD: quit"])
                    else:
                        self.assertEqual(lines[0], START_FEN)
                        self.assertEqual(lines[-2:], ["white", ""])
                        self.assertEqual(len(lines), 11)

    def test_out_of_range_switch_values_start_normally(self):
        cases = [("-threads", "0"), ("-threads", "100"), ("-threads", "300"), ("-threads", "-7"),
                 ("-hash", "-5"), ("-hash", "0"), ("-d", "80"), ("-d", "-3"), ("-d", "x"),
                 ("-t", "-1"), ("-noise", "abc"), ("-hash", "9000")]
        for args in cases:
            for program in PROGRAMS:
                if args == ("-hash", "9000") and program != "engine32":
                    continue  # 8192 MB really allocated and cleared: too costly here
                with self.subTest(program=program, args=args):
                    status, lines, _ = self.run_text(program, "isready\nquit\n", FAST + args)
                    if args == ("-hash", "9000") and status == 1:
                        # 8192 MB may not be there to allocate (never for the
                        # 32-bit program): the program ends, saying why.
                        self.assertEqual(lines, ["a hash table of 8192 MB cannot be allocated"])
                        continue
                    self.assertEqual(status, 0)
                    self.assertEqual(lines, ["CMD: isready", "readyok", "CMD: quit"])


class LineInput(ProgramTest):
    def test_commands_of_one_write_run_in_order(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                with engines.Engine(program, FAST, cwd=self.workdir()) as e:
                    e.send("isready\nposition startpos moves e2e4 zz\nisready\n"
                           "position startpos moves d2d4 yy\nisready\n")
                    got = e.until(refused("yy")) + e.until("readyok")
                    self.assertEqual(got[0:4], ["CMD: isready", "readyok",
                                                "CMD: position startpos moves e2e4 zz", got[3]])
                    self.assertTrue(refused("zz")(got[3]), got)
                    self.assertEqual(got[4:7], ["CMD: isready", "readyok",
                                                "CMD: position startpos moves d2d4 yy"])
                    self.assertTrue(refused("yy")(got[7]), got)
                    self.assertEqual(got[8:], ["CMD: isready", "readyok"])

    def test_quit_ends_the_program_and_later_lines_are_not_run(self):
        for args, expected in [((), ["CMD: isready", "readyok", "CMD: quit"]),
                               (("-c", "-nolog"), None)]:
            for program in PROGRAMS:
                with self.subTest(program=program, args=args):
                    with engines.Engine(program, FAST + args, cwd=self.workdir()) as e:
                        # Input stays open: only "quit" can end the program.
                        e.send("isready\nquit\nisready\nbd\n")
                        self.assertEqual(e.wait(5), 0)
                        lines = []
                        while (line := e.line(timeout=1)) is not None:
                            lines.append(line)
                        if expected is not None:
                            self.assertEqual(lines, expected)
                        else:
                            # The console shows the board at start only.
                            self.assertEqual(lines.count(START_FEN), 1, lines)

    def test_a_line_split_over_writes_is_joined(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                with engines.Engine(program, FAST, cwd=self.workdir()) as e:
                    for part in ["posi", "tion startpos mo", "ves e2e4 z"]:
                        e.send(part)
                        self.assertIsNone(e.line_within(0.3), "ran part of a line: %r" % part)
                    e.send("z\nisre")
                    got = e.until(refused("zz"))
                    self.assertEqual(got[0], "CMD: position startpos moves e2e4 zz")
                    self.assertEqual(len(got), 2, got)
                    e.send("ady\r")
                    self.assertIsNone(e.line_within(0.3))
                    e.send("\n")
                    self.assertEqual(e.until("readyok"), ["CMD: isready", "readyok"])

    def test_carriage_returns_and_empty_lines(self):
        uci = b"\r\n\n\nisready\r\n\r\n\n\nposition startpos moves e2e4 zz\r\n\n"
        console = b"\n\r\nbd\r\n\r\n\n"
        for program in PROGRAMS:
            with self.subTest(program=program, language="uci"):
                cwd = self.workdir()
                status, out = engines.run_bytes(program, uci, FAST, cwd=cwd)
                self.assertEqual(status, 0)
                self.assertNotIn(b"\r", out)
                lines = engines.output_lines(out)
                self.assertEqual(lines[:3], ["CMD: isready", "readyok",
                                             "CMD: position startpos moves e2e4 zz"])
                self.assertEqual(len(lines), 4, lines)
                self.assertTrue(refused("zz")(lines[3]), lines)
                self.assertEqual(engines.log_lines(cwd), lines)
            with self.subTest(program=program, language="console"):
                status, out = engines.run_bytes(program, console, FAST + ("-c", "-nolog"), cwd=self.workdir())
                self.assertEqual(status, 0)
                lines = engines.output_lines(out)
                # The start board, then "bd" shows it again.
                self.assertEqual(len(lines), 22, lines)
                self.assertEqual(lines[:11], lines[11:])
                self.assertEqual(lines[0], START_FEN)

    def test_long_position_line_is_one_command(self):
        # 2000 plies, over 10,000 characters: far more than the undo stack
        # holds, and still one command played to its end (the word after
        # the moves is reached).
        line = "position startpos moves " + shuffle_game(2000) + " zz"
        self.assertGreater(len(line), 10000)
        for program in PROGRAMS:
            with self.subTest(program=program):
                status, lines, log = self.run_text(program, line + "\nisready\n")
                self.assertEqual(status, 0)
                self.assertEqual(len(lines), 4, [l[:60] for l in lines])
                self.assertTrue(lines[0].startswith("CMD: position startpos moves g1f3 g8f6"))
                self.assertTrue(refused("zz")(lines[1]), lines[1])
                self.assertEqual(lines[2:], ["CMD: isready", "readyok"])
                self.assertEqual(len(log), 4)

    def test_long_line_is_echoed_whole(self):
        line = "position startpos moves " + shuffle_game(2000)
        for program in PROGRAMS:
            with self.subTest(program=program):
                status, lines, log = self.run_text(program, line + "\n")
                self.assertEqual(status, 0)
                self.assertEqual(len(lines[0]), len("CMD: " + line), "echo cut short")
                self.assertEqual(lines[0], "CMD: " + line)
                self.assertEqual(log[0], "CMD: " + line)

    def test_a_game_at_the_undo_stack_size_is_played_whole(self):
        # The undo stack holds 720 game plies; at 721 its oldest entries go.
        # The word after the moves shows that every move before it was
        # played (all of them legal).
        for program in PROGRAMS:
            for plies in (720, 721):
                with self.subTest(program=program, plies=plies):
                    status, lines, _ = self.run_text(
                        program, "position startpos moves %s zz\n" % shuffle_game(plies), FAST + ("-nolog",))
                    self.assertEqual(status, 0)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(refused("zz")(lines[0]), lines)

    def test_an_oversized_line_never_runs_as_pieces(self):
        # Two megabytes in one line: whatever becomes of it, no piece of it
        # may run as a command of its own, and the next line still runs.
        line = "position startpos moves " + shuffle_game(2 * 1024 * 1024 // 5)
        for program in PROGRAMS:
            with self.subTest(program=program):
                with engines.Engine(program, FAST, cwd=self.workdir()) as e:
                    e.send(line + "\nisready\n")
                    got = e.until("readyok", timeout=30)
                    self.assertEqual(got[-2:], ["CMD: isready", "readyok"])
                    for l in got[:-2]:
                        if l.startswith("CMD:"):
                            self.assertTrue(l.startswith("CMD: position startpos moves g1f3"), l[:60])
                    self.assertLessEqual(len([l for l in got if l.startswith("CMD:")]), 2)
                    e.close_input()
                    self.assertEqual(e.wait(5), 0)

    def test_end_of_input_ends_the_program(self):
        # The program is up and idle (it has answered) before its input
        # closes; then it must end at once, after running what it received.
        zz = refused("zz")
        cases = [
            ((), b"", []),
            ((), b"isready\n", ["CMD: isready", "readyok"]),
            ((), b"isready", ["CMD: isready", "readyok"]),
            ((), b"isready\r", ["CMD: isready", "readyok"]),
            (("-nolog",), b"position startpos moves e2e4 zz", [zz]),
            (("-nolog",), b"isready\n" * 30, ["readyok"] * 30),
            (("-c", "-nolog"), b"e4", None),
        ]
        for args, data, expected in cases:
            for program in PROGRAMS:
                with self.subTest(program=program, args=args, input=data[:20]):
                    with engines.Engine(program, args, cwd=self.workdir()) as e:
                        if "-c" in args:
                            e.until("white")  # the start board
                            self.assertEqual(e.line(), "")
                        else:
                            e.send("isready\n")
                            e.until("readyok")
                        if data:
                            e.send(data)
                        e.close_input()
                        began = time.time()
                        status = e.wait(1.0)
                        self.assertEqual(status, 0, "not ended %.1f s after end of input"
                                         % (time.time() - began))
                        lines = []
                        while (line := e.line(timeout=1)) is not None:
                            lines.append(line)
                        if expected is None:
                            # The last console line still ran: 1. e4 and its board.
                            self.assertEqual(lines[0], "1. move e4")
                            self.assertEqual(lines[-2], "black")
                            continue
                        self.assertEqual(len(lines), len(expected), lines)
                        for got, want in zip(lines, expected):
                            if callable(want):
                                self.assertTrue(want(got), got)
                            else:
                                self.assertEqual(got, want)


if __name__ == "__main__":
    unittest.main(verbosity=2)
