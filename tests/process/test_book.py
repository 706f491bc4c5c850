"""The opening book through the programs: "mkbook" compared byte for byte
with a book made independently from pgn-extract's reading of the same games
(book_reference.py), the reader's rules on a small game file, the capped
counters, failures that must keep the old book, and the book in play:
"book" in the console and OwnBook in UCI.
"""
import os
import re
import shutil
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import book_reference as ref  # noqa: E402
import engines  # noqa: E402

PROGRAMS = engines.programs()
DATA = os.path.join(os.path.dirname(HERE), "data")
TWIC = os.path.join(DATA, "twic1256.pgn")
CARLSEN = os.path.join(DATA, "carlsen_pgnmentor.pgn")
CONSOLE = ("-c", "-nolog", "-hash", "1")
CANDIDATE = re.compile(r"^(\S+)\s+(\d+) -\s+(\d+) -\s+(\d+)\s+(\d+\.\d{3})\s+(-?\d+\.\d{3})$")

_books = {}


def reference(*paths):
    """The reference book of the game files (bytes), made once."""
    if paths not in _books:
        counts, _ = ref.count(paths)
        _books[paths] = ref.pack(ref.kept(counts))
    return _books[paths]


def fen_key(fen):
    return ref.fen_keys(fen)


def records_by_key(data):
    return {(r[0], r[1]): r[2:5] for r in ref.read_book(data)}


def console(program, lines, cwd, timeout=120.0):
    status, out = engines.run_bytes(program, ("\n".join(lines) + "\nquit\n").encode(), CONSOLE,
                                    cwd=cwd, timeout=timeout)
    assert status == 0, "%s ended with status %d" % (program, status)
    return engines.output_lines(out)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, content):
    """Writes text (line ends as they are) or bytes."""
    with open(path, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode())


def game(moves, result="1/2-1/2", tags=()):
    head = ['[Event "t"]', '[Result "%s"]' % result] + list(tags)
    return "\n".join(head) + "\n\n" + moves + "\n\n"


# Positions after a few moves from the initial position.
AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"
AFTER_D4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3"
AFTER_C4 = "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq c3"
AFTER_NF3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -"
AFTER_NF3_D5 = "rnbqkbnr/ppp1pppp/8/3p4/8/5N2/PPPPPPPP/RNBQKB1R w KQkq d6"
AFTER_B3_B6 = "rnbqkbnr/p1pppppp/1p6/8/8/1P6/P1PPPPPP/RNBQKBNR w KQkq -"

SHUFFLE = " ".join("%d. %s" % (i + 1, ["Nf3 Nf6", "Ng1 Ng8", "Nc3 Nc6", "Nb1 Nb8"][i % 4]) for i in range(30))
CUT = SHUFFLE.index(" ", 200)
LONG_COMMENT = "{" + " ".join(["a long remark with Nf3 and e4 in it"] * 10) + "}"
NO_A_PAWN = '[FEN "rnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq - 0 1"]'


def reader_fixture():
    """Games that exercise the reader, each often enough to survive the
    pruning; the first game has no tags at all."""
    parts = ["1. d4 d5 2. c4 *\n\n"]
    parts += [game("1. d4 d5 2. c4 1/2-1/2")] * 5
    parts += [game("1. e4 { a comment with Nf3 and 1-0 in it that\n"
                   "[goes on over a line that starts like a tag] } e5 (1... c5 2. Nf3 (2. c3 d5)\n"
                   "d6) 2. Nf3 $1 Nc6 $14\n"
                   "3. Bb5!? a6?! 1/2-1/2")] * 6
    parts += [game("1.c4 e5 2.Nc3 Nf6 3.g3 d5 4.cxd5 Nxd5 5.Bg2 Nb6 1/2-1/2").replace("\n", "\r\n")] * 6
    # 4. Ne2: the knight on c3 is pinned, so the file leaves the qualifier out.
    parts += [game("1. e4 e5 2. d4 Bb4+ 3. Nc3 exd4 4. Ne2 dxc3 5. bxc3 Ba5 1-0", "1-0")] * 6
    parts += [game("1. f3 e5 2. g4?? Qh4# 0-1", "0-1")] * 6
    parts += [game(SHUFFLE[:CUT] + " " + LONG_COMMENT + SHUFFLE[CUT:] + " 1/2-1/2")] * 6
    # Set up from a position: skipped, although its moves are legal from the
    # initial position too; the tag may come after or before the result.
    parts += [game("1. e4 e5 2. Nf3 1/2-1/2", tags=['[SetUp "1"]', NO_A_PAWN])] * 6
    parts += ['[Event "t"]\n%s\n[Result "1/2-1/2"]\n\n1. e4 e5 2. Nf3 1/2-1/2\n\n' % NO_A_PAWN] * 6
    return "".join(parts)


class BuildTest(engines.ProgramTest):
    maxDiff = None

    def build(self, program, pgn_text=None, pgn_path=None, before=(), cwd=None):
        """Runs "mkbook" on a game file in a fresh directory; (output lines,
        book bytes or None, directory)."""
        cwd = cwd or self.workdir()
        if pgn_path:
            shutil.copyfile(pgn_path, os.path.join(cwd, "book.pgn"))
        elif pgn_text is not None:
            write(os.path.join(cwd, "book.pgn"), pgn_text)
        out = console(program, list(before) + ["mkbook"], cwd)
        book = os.path.join(cwd, "book.opn")
        return out, read(book) if os.path.exists(book) else None, cwd

    def assert_no_temporaries(self, cwd):
        left = [n for n in ("tmp.opn", "tmp__0.opn", "tmp__1.opn") if os.path.exists(os.path.join(cwd, n))]
        self.assertEqual(left, [])

    def test_twic_is_byte_exact(self):
        expected = reference(TWIC)
        records = ref.read_book(expected)
        self.assertGreater(len(records), 1000)
        for program in PROGRAMS:
            with self.subTest(program=program):
                out, book, cwd = self.build(program, pgn_path=TWIC)
                # 3276 games: 16 batches of 200 and the rest, one merge.
                self.assertEqual(out[-4:], ["." * 17, "merging...", "pruning...", "done"])
                ref.read_book(book)
                self.assertEqual(book, expected)
                self.assert_no_temporaries(cwd)

    def test_twic_and_carlsen_through_the_merge(self):
        # 5792 games: the book is merged at game 5000 and at the end.
        expected = reference(TWIC, CARLSEN)
        both = os.path.join(self.workdir(), "both.pgn")
        with open(both, "wb") as f:
            f.write(read(TWIC) + read(CARLSEN))
        for program in PROGRAMS:
            with self.subTest(program=program):
                out, book, _ = self.build(program, pgn_path=both)
                self.assertEqual(out[-6:], ["." * 25, "merging...", "." * 4, "merging...", "pruning...", "done"])
                self.assertEqual(book, expected)

    def test_reader_rules_against_pgn_extract(self):
        # The console's position is not where the first (tagless) game
        # starts, and leftovers of an interrupted build are not merged in.
        text = reader_fixture()
        path = os.path.join(self.workdir(), "fixture.pgn")
        write(path, text)
        counts, _ = ref.count([path])
        expected = ref.pack(ref.kept(counts))
        kept = records_by_key(expected)
        self.assertIn(fen_key(AFTER_D4), kept)       # the tagless game counts
        self.assertGreater(len(kept), 20)
        junk = ref.pack([(0xFFFF, 0xFFFFFFFF - i, 50, 0, 50, 0) for i in range(10)])
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                for name in ("tmp.opn", "tmp__1.opn"):
                    write(os.path.join(cwd, name), junk)
                out, book, cwd = self.build(program, pgn_text=text, before=["e4"], cwd=cwd)
                self.assertEqual(out[-4:], [".", "merging...", "pruning...", "done"])
                self.assertEqual(book, expected)
                self.assert_no_temporaries(cwd)

    def test_counting_pruning_and_caps(self):
        text = (game("1. e4 0-1", "0-1") * 3            # 3 wins of the side to move: kept
                + game("1. d4 1/2-1/2") * 5              # 5 draws: dropped
                + game("1. c4 1-0", "1-0") * 100         # 100 losses of the side to move: dropped
                + game("1. Nf3 } ) d5 1/2-1/2") * 6      # stray closers do not open anything
                + game("1. b3 ; the rest of the line is a comment: Nf3\n; a comment line: Nf3\n1... b6 1-0", "1-0") * 6)
        program = PROGRAMS[0]
        _, book, _ = self.build(program, pgn_text=text)
        records = records_by_key(book)
        self.assertEqual(records, {fen_key(AFTER_E4): (3, 0, 0), fen_key(AFTER_NF3): (0, 0, 6),
                                   fen_key(AFTER_NF3_D5): (0, 0, 6), fen_key(AFTER_B3_B6): (6, 0, 0)})

        # 61000 wins of the side to move stop at 60000.
        _, book, _ = self.build(program, pgn_text=game("1. e4 0-1", "0-1") * 61000)
        self.assertEqual(records_by_key(book), {fen_key(AFTER_E4): (60000, 0, 0)})

    def test_failures_keep_the_old_book(self):
        old = ref.pack([(0x8001, 7, 9, 0, 0, 0)])
        for program in PROGRAMS:
            with self.subTest(program=program, case="no game file"):
                cwd = self.workdir()
                write(os.path.join(cwd, "book.opn"), old)
                out, book, _ = self.build(program, cwd=cwd)
                self.assertEqual(out[-1], "cannot open book.pgn")
                self.assertEqual(book, old)
            with self.subTest(program=program, case="merge output cannot be written"):
                cwd = self.workdir()
                write(os.path.join(cwd, "book.opn"), old)
                os.makedirs(os.path.join(cwd, "tmp__0.opn", "inside"))
                out, book, _ = self.build(program, pgn_text=game("1. e4 0-1", "0-1") * 3, cwd=cwd)
                self.assertEqual(out[-1], "cannot write tmp__0.opn")
                self.assertNotIn("done", out)
                self.assertEqual(book, old)
                self.assertFalse(os.path.exists(os.path.join(cwd, "tmp.opn")))

    def test_no_book_after_a_build_in_the_same_run(self):
        program = PROGRAMS[0]
        cwd = self.workdir()
        write(os.path.join(cwd, "vorn.opn"), reference(TWIC))
        write(os.path.join(cwd, "book.pgn"), game("1. e4 0-1", "0-1") * 3)
        out = console(program, ["book", "mkbook", "book"], cwd)
        first = out.index("done")
        self.assertTrue(any(CANDIDATE.match(l) for l in out[:first]))
        self.assertEqual(out[first + 1:], [""])


def expected_candidates(book, plies):
    """{move: (w, l, d)} of the book moves after the given opening moves, as
    the games show them: the moves the games play there whose position is
    kept, with the counts of that position (w = wins of the side moving)."""
    records = records_by_key(book)
    found = {}
    for tags, moves in ref.games(TWIC):
        if "FEN" in tags or len(moves) <= len(plies) or [m for m, _ in moves[:len(plies)]] != plies:
            continue
        move, fen = moves[len(plies)]
        key = fen_key(fen)
        if key in records:
            wins, losses, draws = records[key]
            found[move.lower()] = (losses, wins, draws)
    return found


class PlayTest(engines.ProgramTest):
    def test_console_book_lists_the_moves_of_the_games(self):
        book = reference(TWIC)
        for plies in ([], ["e2e4"]):
            expected = expected_candidates(book, plies)
            self.assertGreater(len(expected), 3)
            for program in PROGRAMS:
                with self.subTest(program=program, plies=plies):
                    cwd = self.workdir()
                    write(os.path.join(cwd, "vorn.opn"), book)
                    out = console(program, plies + ["book"], cwd)
                    listed = {m.group(1): tuple(int(g) for g in m.groups()[1:4])
                              for m in map(CANDIDATE.match, out) if m}
                    self.assertEqual(listed, expected)
                    weights = {m.group(1): float(m.group(6)) for m in map(CANDIDATE.match, out) if m}
                    chosen = [l for l in out if l.startswith("book move is ")]
                    self.assertEqual(len(chosen), 1)
                    best = max(weights.values())
                    self.assertEqual(weights[chosen[0][len("book move is "):]], best)
                    self.assertEqual(out[-1], "")

    def uci(self, program, cwd):
        e = engines.Engine(program, ("-hash", "1"), cwd=cwd)
        e.send("uci\nsetoption name OwnBook value true\n")
        e.until("info string OwnBook set to 1", timeout=20)
        return e

    def test_own_book_plays_without_a_search(self):
        book = reference(TWIC)
        playable = {m for m, (w, l, d) in expected_candidates(book, []).items() if w > 1 and w >= l // 2}
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                write(os.path.join(cwd, "vorn.opn"), book)
                with self.uci(program, cwd) as e:
                    e.send("position startpos\ngo wtime 60000 btime 60000\n")
                    got = e.until("bestmove")
                    self.assertEqual(got[:-1], ["info string book move"])
                    self.assertIn(got[-1].split()[1], playable)
                    self.assertEqual(len(got[-1].split()), 2)   # no ponder move

                    # Pondering: the book move waits for ponderhit, or stop.
                    for release in ("ponderhit", "stop"):
                        e.send("position startpos moves e2e4\ngo ponder wtime 60000 btime 60000\n")
                        self.assertEqual(e.line(), "info string book move")
                        self.assertIsNone(e.line_within(0.5))
                        e.send(release + "\n")
                        line = e.line()
                        self.assertTrue(line and line.startswith("bestmove "), line)
                        self.assertIsNone(e.line_within(0.3))

    def test_no_book_off_the_initial_position(self):
        # The position after 1.e4 has book moves when the game began at the
        # initial position (also given as its FEN), none when it was set up
        # (as a FEN, or as a Chess960 start); the console's "book" says why
        # it lists nothing.
        after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"
        book = reference(TWIC)
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                write(os.path.join(cwd, "vorn.opn"), book)
                with self.uci(program, cwd) as e:
                    for line in ("position startpos moves e2e4",
                                 "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4"):
                        e.send(line + "\ngo depth 2\n")
                        self.assertEqual(e.until("bestmove")[0], "info string book move", line)
                    for line in ("position fen " + after_e4,
                                 "position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1"):
                        e.send("setoption name UCI_Chess960 value %s\n" % ("true" if "GEge" in line else "false"))
                        e.send(line + "\ngo depth 2\n")
                        got = e.until("bestmove")
                        self.assertNotIn("info string book move", got, line)
                        self.assertTrue(any(l.startswith("info depth 2") for l in got), got)
                out = console(program, ["fen " + after_e4, "book"], cwd)
                self.assertIn("no book: the game did not begin at the initial position", out)
                self.assertFalse([l for l in out if CANDIDATE.match(l)], out)

    def test_no_book_from_the_36th_ply(self):
        # A book of three positions of one game: after its 35th, 36th and
        # 37th moves, each won by the side that moved into it.
        long_game = next(moves for tags, moves in ref.games(TWIC) if "FEN" not in tags and len(moves) >= 37)
        records = sorted(((*fen_key(fen), 0, 10, 0, 0) for _, fen in long_game[34:37]), reverse=True)
        line = [m.lower() for m, _ in long_game[:37]]
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                write(os.path.join(cwd, "vorn.opn"), ref.pack(records))
                with self.uci(program, cwd) as e:
                    e.send("position startpos moves %s\ngo depth 2\n" % " ".join(line[:35]))
                    got = e.until("bestmove")
                    self.assertEqual(got, ["info string book move", "bestmove " + line[35]])
                    e.send("position startpos moves %s\ngo depth 2\n" % " ".join(line[:36]))
                    got = e.until("bestmove")
                    self.assertNotIn("info string book move", got)
                    self.assertTrue(any(l.startswith("info depth 2") for l in got), got)
                    e.send("setoption name OwnBook value false\nposition startpos moves %s\ngo depth 1\n"
                           % " ".join(line[:35]))
                    got = e.until("bestmove")
                    self.assertNotIn("info string book move", got)


if __name__ == "__main__":
    unittest.main()
