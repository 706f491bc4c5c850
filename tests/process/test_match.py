"""Self-play matches ("-match FILE") as a user runs them: a book built from
real games, games written as PGN that Debian's pgn-extract reads with every
move legal, the running score checked against the file, "quit" ending the
run, and a run without input that plays on.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import engines  # noqa: E402
import harness  # noqa: E402

PROGRAM = "engine64-popcnt"
PGN_EXTRACT = harness.find_program("pgn-extract")
LINE = re.compile(r"^\s*(\d+) games,\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d\.\d{3}) \(\+/- (\d\.\d{3})\) ([ *])$")


def games_in(text):
    """The complete game blocks of a match file: (tags, move text, token)."""
    games = []
    for block in re.split(r"\n\n(?=\[Event )", text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]$', block, re.M))
        body = "\n".join(l for l in block.split("\n") if not l.startswith("["))
        m = re.search(r"(1-0|0-1|1/2-1/2)\s*$", body)
        if tags and m:
            games.append((tags, body[:m.start()], m.group(1)))
    return games


class MatchRun(engines.ProgramTest):
    def setUp(self):
        super().setUp()
        if PROGRAM not in engines.programs():
            self.skipTest(PROGRAM + " is not built")
        self.cwd = self.workdir()

    def make_book(self):
        shutil.copy(os.path.join(harness.DATA, "twic1256.pgn"), os.path.join(self.cwd, "book.pgn"))
        status, out = engines.run(PROGRAM, "mkbook\nquit\n", args=["-c"], cwd=self.cwd, timeout=120)
        self.assertEqual(status, 0)
        os.rename(os.path.join(self.cwd, "book.opn"), os.path.join(self.cwd, "vorn.opn"))

    def match_text(self):
        path = os.path.join(self.cwd, "m.pgn")
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def wait_for_games(self, e, count, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if len(games_in(self.match_text())) >= count:
                return
            self.assertIsNone(e.proc.poll(), "the match ended by itself")
            time.sleep(0.5)
        self.fail("fewer than %d games after %d s" % (count, seconds))

    def test_a_run_read_by_pgn_extract_and_scored_as_written(self):
        if not PGN_EXTRACT:
            self.skipTest("pgn-extract is not installed")
        self.make_book()
        e = harness.Engine(PROGRAM, ["-match", "m.pgn"], cwd=self.cwd)
        with e:
            self.wait_for_games(e, 20, 600)
            # A command that would change the game in progress is refused.
            e.send("position startpos moves e2e4\ngo depth 3\nquit\n")
            self.assertEqual(e.wait(30), 0, "quit did not end the match")
            out = []
            while True:
                line = e.line_within(1.0)
                if line is None:
                    break
                out.append(line)
        text = self.match_text()
        games = games_in(text)
        self.assertEqual(len(games), text.count("[Game "), "a game block is incomplete")
        self.assertGreaterEqual(len(games), 20)

        # pgn-extract reads every game with every move legal.
        log = os.path.join(self.cwd, "log.txt")
        subprocess.run([PGN_EXTRACT, "-s", "-l" + log, "-o" + os.path.join(self.cwd, "out.pgn"),
                        os.path.join(self.cwd, "m.pgn")], check=True, timeout=60)
        with open(log) as f:
            self.assertEqual(f.read(), "")
        with open(os.path.join(self.cwd, "out.pgn")) as f:
            self.assertEqual(f.read().count("[Event "), len(games))

        openings = set()
        a_wins = b_wins = draws = 0
        for number, (tags, moves, token) in enumerate(games, 1):
            self.assertEqual(tags["Game"], str(number))
            self.assertEqual(tags["Result"], token)
            self.assertEqual({tags["White"], tags["Black"]}, {"Player1", "Player2"})
            records = re.findall(r"(\S+) \{(-?\d+\.\d\d)/(\d+)\}", moves)
            self.assertEqual(records[0][1:], ("0.00", "0"), "the first move comes from the book")
            openings.add(" ".join(r[0] for r in records[:4]))
            if token == "1/2-1/2":
                draws += 1
            elif (token == "1-0") == (tags["White"] == "Player1"):
                a_wins += 1
            else:
                b_wins += 1
            # The statistics lines after games 9 and 19, from the file.
            if number in (9, 19):
                score = (a_wins + 0.5 * draws) / number
                error = 1.5 * ((number + 10) ** 0.5) / (number + 1)
                expected = "%4d games,  %3d %3d %3d  %0.3f (+/- %0.3f)  " % (
                    number, a_wins, b_wins, draws, score, error)
                self.assertIn(expected, out)
        self.assertGreater(len(openings), 1, "every game opened alike")

        # The engine's own PGN scan reads the match file back, game for game.
        status, scanned = engines.run(PROGRAM, "", args=["-scan_pgn1", "m.pgn"], cwd=self.cwd, timeout=120)
        self.assertEqual(status, 0)
        self.assertIn("games= %d" % len(games), [l.split(",")[0] for l in scanned])
        log2 = os.path.join(self.cwd, "log2.txt")
        subprocess.run([PGN_EXTRACT, "-s", "-l" + log2, "-o" + os.path.join(self.cwd, "back.pgn"),
                        os.path.join(self.cwd, "tmp.pgn")], check=True, timeout=60)
        with open(os.path.join(self.cwd, "back.pgn")) as f:
            back = f.read()
        self.assertEqual(back.count("[Event "), len(games))
        with open(os.path.join(self.cwd, "tmp.pgn")) as f:
            written = [re.findall(r"\b[a-h][1-8][a-h][1-8][qrbn]?\b", moves) for _, moves, _ in games_in(f.read())]
        self.assertEqual(written, [re.findall(r"(\S+) \{", moves) for _, moves, _ in games])
        self.assertTrue(out[0] == "Starting match...", out[:2])
        self.assertEqual(out.count("only quit is read during a match"), 2, out)
        self.assertFalse([l for l in out if l.startswith(("bestmove", "info"))], out)
        last = LINE.match(out[-2])
        self.assertTrue(last, out[-3:])
        self.assertEqual(int(last.group(1)), len(games), "the last score line counts the games played")
        # The very last line: how many games were not copies of an earlier
        # one (the same player as white, the same moves).
        distinct = {(tags["White"], tuple(re.findall(r"(\S+) \{", moves))) for tags, moves, _ in games}
        self.assertEqual(out[-1], "%d distinct games of %d" % (len(distinct), len(games)))

    def test_without_input_the_match_plays_on(self):
        self.make_book()
        e = harness.Engine(PROGRAM, ["-match", "m.pgn"], cwd=self.cwd)
        with e:
            e.close_input()
            time.sleep(30)
            self.assertIsNone(e.proc.poll(), "the end of input ended the match")
            text = self.match_text()
        games = games_in(text)
        self.assertTrue(games, "no game written in 30 s")
        self.assertEqual(len(games), text.count("[Game "), "a game block is incomplete")
        self.assertTrue(text.endswith("\n\n"))

    def test_a_file_that_cannot_be_opened(self):
        status, out = engines.run(PROGRAM, "", args=["-match", "no/such/dir/m.pgn"], cwd=self.cwd)
        self.assertEqual(status, 1)
        self.assertEqual(out, ["can't open no/such/dir/m.pgn"])

    def test_a_file_that_cannot_be_written_stops_the_match(self):
        # /dev/full takes the file open but fails every write: the first
        # game cannot be kept, so the match stops there with status 1.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        os.symlink("/dev/full", os.path.join(self.cwd, "m.pgn"))
        status, out = engines.run(PROGRAM, "", args=["-match", "m.pgn"], cwd=self.cwd, timeout=120)
        self.assertEqual((status, out), (1, ["Starting match...", "m.pgn: No space left on device"]))


if __name__ == "__main__":
    unittest.main()
