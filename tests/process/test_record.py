"""The console's game record and board editor: stepping through the game,
editing positions, loading games of real PGN files (checked against
Debian's pgn-extract as an independent reader) and saving them."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

PROGRAMS = engines.programs()
DATA = os.path.join(engines.ROOT, "tests", "data")
TWIC = os.path.join(DATA, "twic1256.pgn")
CARLSEN = os.path.join(DATA, "carlsen_pgnmentor.pgn")
PGN_EXTRACT = "/usr/games/pgn-extract"

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"
E4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"
E4E5NF3 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -"
KINGS = "4k3/8/8/8/8/8/8/4K3 w - -"
REFUSED = "position refused"


def run(program, lines, cwd, end="\n"):
    """Runs console lines, all in one pipe write; (status, output lines,
    standard error). The program ends at the end of its input."""
    text = "\n".join(lines) + end
    r = subprocess.run(engines.command(program, ("-c", "-nolog", "-hash", "1")), input=text.encode(),
                       capture_output=True, cwd=cwd, timeout=120 * engines.slowdown(program))
    return r.returncode, engines.output_lines(r.stdout), r.stderr.decode("utf-8", "replace")


def shown(lines):
    """What the output says, without the board pictures and the editor's
    help: FEN lines, move lines and messages."""
    kept = []
    for line in lines:
        if not line or line.startswith(" ") or line in ("white", "black") or re.match(r"^[.#wb] {2,}", line):
            continue
        kept.append(REFUSED if line.startswith(REFUSED + ": ") else line)
    return kept


def fields(fen):
    """Placement, side, castling and en-passant square of a FEN."""
    return " ".join(fen.split()[:4])


def game_texts(path):
    """The games of a PGN file, each from its "[Event " line on."""
    with open(path, encoding="latin-1", newline="") as f:
        text = f.read()
    starts = [m.start() for m in re.finditer(r"^.*\[Event ", text, re.M)]
    return [text[a:b] for a, b in zip(starts, starts[1:] + [len(text)])]


def pgn_extract_fens(text, cwd):
    """The FEN after every move of each game pgn-extract reads in a PGN
    text, a list per game with the set-up position first."""
    path = os.path.join(cwd, "game.pgn")
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)
    r = subprocess.run([PGN_EXTRACT, "-s", "--fencomments", "-w5000", path],
                       capture_output=True, text=True, encoding="latin-1")
    games = []
    for block in re.split(r"\n(?=\[Event )", r.stdout.strip()):
        if not block:
            continue
        setup = re.search(r'^\[FEN "([^"]*)"\]', block, re.M)
        games.append([fields(setup.group(1)) if setup else START] +
                     [fields(f) for f in re.findall(r"\{ ([^}]*) \}", block)])
    return games


class RecordTest(engines.ProgramTest):
    maxDiff = None

    def console(self, program, lines, cwd=None, end="\n"):
        """The shown output after the start board; the run must end cleanly
        and without a sanitizer report."""
        status, out, err = run(program, lines, cwd or self.workdir(), end)
        self.assertEqual((status, err), (0, ""))
        out = shown(out)
        self.assertEqual(out[0], START)
        return out[1:]


class Stepping(RecordTest):
    def test_undo_forward_and_jump(self):
        cases = [
            ("two undo go back to after e4",
             ["e4", "e5", "Nf3", "undo", "[", "bd"],
             ["1. move e4", E4, "1. move e5", E4E5, "2. move Nf3", E4E5NF3, E4E5, E4, E4]),
            ("] makes the recorded move again",
             ["e4", "e5", "Nf3", "undo", "undo", "]", "]", "]"],
             ["1. move e4", E4, "1. move e5", E4E5, "2. move Nf3", E4E5NF3, E4E5, E4,
              "1. move e7e5", E4E5, "2. move g1f3", E4E5NF3]),
            ("a new move drops the old line",
             ["e4", "e5", "undo", "c5", "]", "bd"],
             ["1. move e4", E4, "1. move e5", E4E5, E4, "1. move c5",
              "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6",
              "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6"]),
            ("jump 0, 999, -3 and 2 from a set-up position",
             ["fen " + KINGS, "Kd2", "Kd8", "Kc3", "jump 0", "jump 999", "jump -3", "jump 2"],
             [KINGS, "1. move Kd2", "4k3/8/8/8/8/8/3K4/8 b - -", "1. move Kd8", "3k4/8/8/8/8/8/3K4/8 w - -",
              "2. move Kc3", "3k4/8/8/8/8/2K5/8/8 b - -", KINGS, "3k4/8/8/8/8/2K5/8/8 b - -", KINGS,
              "3k4/8/8/8/8/8/3K4/8 w - -"]),
            ("nothing to undo or redo",
             ["undo", "]", "bd"],
             [START]),
            ("save keeps the line that was taken back",
             ["e4", "e5", "Nf3", "undo", "save", "]"],
             ["1. move e4", E4, "1. move e5", E4E5, "2. move Nf3", E4E5NF3, E4E5, "2. move g1f3", E4E5NF3]),
        ]
        for program in PROGRAMS:
            for name, lines, expected in cases:
                with self.subTest(program=program, case=name):
                    self.assertEqual(self.console(program, lines), expected)

    def test_perft_and_book_leave_the_moves_taken_back(self):
        # They make and take back moves on the game position for their own
        # ends; "]" afterwards still plays the recorded move.
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["e4", "e5", "Nf3", "undo", "perft 3", "book", "]"])
                self.assertTrue(any(l.startswith("visited ") for l in out), out)
                self.assertEqual(out[-2:], ["2. move g1f3", E4E5NF3])

    def test_self_play_stopped_by_new_leaves_the_new_position(self):
        # "new" arrives while self-play searches: the search is reported,
        # its move is not played on the initial position, self-play ends.
        for program in PROGRAMS:
            with self.subTest(program=program):
                with engines.Engine(program, ("-c", "-nolog", "-hash", "1"), cwd=self.workdir()) as e:
                    e.send("fen 4k3/8/8/8/8/8/3Q4/4K3 w - -\nself\nnew\n")
                    e.until(lambda l: l.startswith("4k3/8/8/8/8/8/3Q4/4K3 w"))
                    e.until(lambda l: l == START)
                    e.send("bd\nperft 3\n")
                    time.sleep(0.5)
                    e.send("bd\nquit\n")
                    self.assertEqual(e.wait(), 0)
                    rest = []
                    while (line := e.line()) is not None:
                        rest.append(line)
                    self.assertEqual({l for l in rest if l.count("/") == 7 and not l.startswith("fen ")}, {START})
                    self.assertEqual([re.sub(r" nodes in .*", "", l) for l in rest if l.startswith("visited")],
                                     ["visited 8902"])
                    self.assertFalse(any(l.startswith("move= ") for l in rest), "self-play has ended")
                    self.assertTrue(any(l.startswith("move= ") for l in e.seen), "the stopped search is reported")


class Editor(RecordTest):
    def test_edits(self):
        e4_fen = "fen " + E4
        cases = [
            ("clear and place", ["edit", "#", "w Ke1 Qd1", "b Ke8", "."],
             ["4k3/8/8/8/8/8/8/3QK3 b - -"]),
            ("replace a black piece, empty a square, either letter case",
             ["fen 4k3/8/8/8/8/8/8/1n2K3 w - -", "edit", "w Nb1 qd1", ".", "edit", "w xb1", "."],
             ["4k3/8/8/8/8/8/8/1n2K3 w - -", "4k3/8/8/8/8/8/8/1N1QK3 w - -", "4k3/8/8/8/8/8/8/3QK3 w - -"]),
            ("rights and en-passant square kept while they fit",
             [e4_fen, "edit", "b xb8 Nc6", ".", "edit", "b xh1", ".", "edit", "b xe4", "."],
             [E4, "r1bqkbnr/pppppppp/2n5/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
              "r1bqkbnr/pppppppp/2n5/8/4P3/8/PPPP1PPP/RNBQKBN1 b Qkq e3",
              "r1bqkbnr/pppppppp/2n5/8/8/8/PPPP1PPP/RNBQKBN1 b Qkq -"]),
            ("refused boards keep the old position",
             ["fen " + KINGS, "edit", "w xe1", ".", "edit", "w Nb1 Nc1 Nd1 Nf1 Ng1 Nh1 Na2 Nb2 Nc2 Nd2 Ne2 Nf2", ".",
              "edit", "b Pa8", ".", "edit", "b Qe2", "."],
             [KINGS] + [REFUSED, KINGS] * 4),
            ("a word without a square ends its line",
             ["fen " + KINGS, "edit", "w Pi1 Pa2", ".", "edit", "w Pa", "."],
             [KINGS, "no square in Pi1, rest of line ignored", KINGS, "no square in Pa, rest of line ignored", KINGS]),
            ("lines after . are commands again",
             ["edit", "w xa2", ".", "h4", "undo"],
             ["rnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq -", "1. move h4",
              "rnbqkbnr/pppppppp/8/8/7P/8/1PPPPPP1/RNBQKBNR b KQkq h3",
              "rnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq -"]),
            ("the edited board starts a new record",
             ["e4", "edit", "b xh8", ".", "undo", "]"],
             ["1. move e4", E4, "rnbqkbn1/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQq e3"]),
        ]
        for program in PROGRAMS:
            for name, lines, expected in cases:
                with self.subTest(program=program, case=name):
                    self.assertEqual(self.console(program, lines), expected)

    def test_end_of_input_ends_the_edit_and_the_program(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["edit", "#", "w Ke1", "b Ke8 Qd8"], end="")
                self.assertEqual(out, ["3qk3/8/8/8/8/8/8/4K3 b - -"])


class Loading(RecordTest):
    # Games of both files by number and by a text: first and last games, an
    # empty game, games that end in mate, games with a move written without
    # the qualifier of a pinned second piece, texts of move lines and of
    # tags, numbers above 1000.
    GAMES = [
        (TWIC, "1", 1), (TWIC, "3276", 3276), (TWIC, "2552", 2552), (TWIC, "34", 34),
        (TWIC, "76", 76), (TWIC, "153", 153), (TWIC, "1001", 1001), (TWIC, "Qxf8#", 54), (TWIC, "Ra4#", 34),
        (CARLSEN, "", 1), (CARLSEN, "2516", 2516), (CARLSEN, "288", 288), (CARLSEN, "315", 315),
        (CARLSEN, "Carlsen", 1), (CARLSEN, "Nxh7+", 249),
    ]

    def setUp(self):
        super().setUp()
        if not os.path.exists(PGN_EXTRACT):
            self.skipTest("pgn-extract is not installed (scripts/install-deps.sh)")

    def final_fens(self, program, lines, cwd=None):
        """The FEN shown after each load (or message) of the lines."""
        out = self.console(program, lines, cwd=cwd)
        return [l for l in out if not l.startswith("loading ") and l != ""]

    def test_games_of_real_files_end_where_pgn_extract_ends(self):
        cwd = self.workdir()
        texts = {TWIC: game_texts(TWIC), CARLSEN: game_texts(CARLSEN)}
        expected = [pgn_extract_fens(texts[path][number - 1], cwd)[0][-1] for path, _, number in self.GAMES]
        lines = ["load %s %s" % (path, selector) for path, selector, _ in self.GAMES]
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.final_fens(program, lines), expected)

    def test_an_illegal_move_stops_the_game_after_the_moves_before_it(self):
        cwd = self.workdir()
        text = game_texts(TWIC)[523]
        self.assertIn("30. a3 O-O-O 0-1", text)
        fens = pgn_extract_fens(text.replace("O-O-O 0-1", "*"), cwd)[0]
        self.assertEqual(len(fens), 60)
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.final_fens(program, ["load %s 524" % TWIC]),
                                 ["can't parse move 'O-O-O'", fens[59]])

    # Comments over lines and glued to moves, nested variations, numeric
    # and glued annotations, a set-up position, a comment never closed.
    FIXTURE = (
        '[Event "annotated"]\n[White "Fixture"]\n\n'
        '1. e4 {a comment that\nruns over two lines} e5 2. Nf3 $1 Nc6!? (2... d6 3. d4 (3. Bc4\n'
        'Be7) exd4) 3. Bb5{glued} a6?! 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 1/2-1/2\n\n'
        '[Event "set up"]\n[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1"]\n\n1. O-O Kd7 2. e4 Kd6 *\n\n'
        '[Event "mate"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n\n'
    )
    OPEN_COMMENT = '[Event "open"]\n\n1. d4 d5 {never closed\n2. c4 e6 *\n\n[Event "after"]\n\n1. c4 *\n'

    def test_annotated_games_and_set_up_positions(self):
        cwd = self.workdir()
        # 724 plies, more than the undo stack holds: played whole, back to
        # the initial position
        shuffle = '[Event "long"]\n\n' + "Nf3 Nf6 Ng1 Ng8\n" * 181 + "*\n"
        for name, text in (("fixture.pgn", self.FIXTURE), ("open.pgn", self.OPEN_COMMENT),
                           ("no-line-end.pgn", '[Event "last"]\n\n1. f3 e5 2. g4 Qh4'), ("long.pgn", shuffle)):
            with open(os.path.join(cwd, name), "w", newline="") as f:
                f.write(text)
        expected = [fens[-1] for fens in pgn_extract_fens(self.FIXTURE, cwd)]
        self.assertEqual(len(expected), 3)
        expected += ["rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq d6",
                     "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq c3",
                     "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -",
                     START]
        lines = ["load fixture.pgn 1", "load fixture.pgn 2", "load fixture.pgn mate",
                 "load open.pgn 1", "load open.pgn 2", "load no-line-end.pgn", "load long.pgn"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.final_fens(program, lines, cwd=cwd), expected)

    def test_games_that_are_not_there_keep_the_position(self):
        cwd = self.workdir()
        with open(os.path.join(cwd, "bad.pgn"), "w") as f:
            f.write('[Event "no kings"]\n[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n*\n')
        lines = ["e4", "load missing.pgn", "load %s 3277" % TWIC, "load %s Nowhere_Else" % TWIC, "load bad.pgn", "bd"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.final_fens(program, lines, cwd=cwd),
                                 ["1. move e4", E4, "can't open missing.pgn", "no game 3277 in " + TWIC,
                                  "no game with Nowhere_Else in " + TWIC, REFUSED, E4])


class GameText(RecordTest):
    # Tabs between words, ";" comments to the end of the line (but not
    # inside a brace comment), "%" escape lines, and a command line cut at
    # a tab: the game reads as the plain one.
    PLAIN = '[Event "plain"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *\n'
    MARKED = ('[Event "marked"]\n\n1.e4\te5\t2.Nf3 ; Nc6 would be read from here\n'
              '%escape line: Qh5 Qxf7\n2...Nc6\t3.\tBb5 {a brace ; is text} a6 ;\n4. Ba4 Nf6 *\n')
    END = "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq -"

    def test_tabs_and_comment_lines(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                for name, text in (("plain.pgn", self.PLAIN), ("marked.pgn", self.MARKED)):
                    with open(os.path.join(cwd, name), "w") as f:
                        f.write(text)
                out = self.console(program, ["load plain.pgn", "load marked.pgn 1", "move\tO-O"], cwd=cwd)
                self.assertEqual(out, ["loading plain.pgn, tag ", self.END, "loading marked.pgn, tag 1", self.END,
                                       "5. move o-o", "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -"])


class Saving(RecordTest):
    # 25 plies with a check, an en-passant capture and castling.
    MOVES = ("e4 e5 Nf3 Nc6 Bc4 Nf6 Ng5 d5 exd5 Na5 Bb5+ c6 dxc6 bxc6 Be2 h6 Nf3 e4 Ne5 Bd6 d4 exd3 Nxd3 Qc7 "
             "o-o").split()
    END = "r1b1k2r/p1q2pp1/2pb1n1p/n7/8/3N4/PPP1BPPP/RNBQ1RK1 b kq -"

    def saved(self, cwd):
        with open(os.path.join(cwd, "tmp.pgn"), newline="") as f:
            return f.read()

    def test_save_writes_eleven_moves_a_line_and_reads_back(self):
        m = self.MOVES
        expected = ('[Event "Unknown"]\n\n' + " ".join(m[:11]) + " \n" + " ".join(m[11:22]) + " \n"
                    + " ".join(m[22:]) + " *\n\n")
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                out = self.console(program, self.MOVES + ["save", "new", "load tmp.pgn", "bd"], cwd=cwd)
                self.assertEqual(out[-4:], [START, "loading tmp.pgn, tag ", self.END, self.END])
                self.assertEqual(self.saved(cwd), expected)

    def test_chess960_games_are_saved_with_their_start(self):
        # Long castling with the king on b1 and the rook on a1, short
        # castling from b8 over the rook on e8; then castling with the
        # inner of two rooks, which only its file names in the FEN.
        starts = ["rk2r3/pppbqppp/2n2n2/3pp3/3PP3/2N2N2/PPPBQPPP/RK2R3 w EAea - 0 1",
                  "4k3/8/8/8/8/8/8/R3K1RR w G - 0 1"]
        ends = ["r4rk1/pppbqppp/2n2n2/3pp3/3PP3/2N2N2/PPPBQPPP/2KRR3 w - -", "3k4/8/8/8/8/8/8/R4RKR w - -"]
        lines = ["fen " + starts[0], "O-O-O", "0-0", "save", "fen " + starts[1], "O-O", "Kd8", "save", "new",
                 "load tmp.pgn 1", "load tmp.pgn 2"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                out = self.console(program, lines, cwd=cwd)
                self.assertEqual([l for l in out if "/" in l and l in ends], ends + ends)
                self.assertEqual(self.saved(cwd),
                                 '[Event "Unknown"]\n[Variant "Chess960"]\n[SetUp "1"]\n'
                                 '[FEN "rk2r3/pppbqppp/2n2n2/3pp3/3PP3/2N2N2/PPPBQPPP/RK2R3 w KQkq - 0 1"]\n\n'
                                 'o-o-o o-o *\n\n'
                                 '[Event "Unknown"]\n[Variant "Chess960"]\n[SetUp "1"]\n'
                                 '[FEN "4k3/8/8/8/8/8/8/R3K1RR w G - 0 1"]\n\n'
                                 'o-o Kd8 *\n\n')

    def test_pgn_extract_reads_every_saved_game(self):
        # The initial position, an edited one with black to move, and a
        # game from the initial position again after that.
        lines = self.MOVES + ["save", "edit", "#", "w Kg1 Rf1 Pg2", "b Kg8 Ra8", ".", "Ra1", "Kh2", "save",
                              "fen " + START, "save"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                out = self.console(program, lines, cwd=cwd)
                games = pgn_extract_fens(self.saved(cwd), cwd)
                self.assertEqual([g[-1] for g in games], [self.END, "6k1/8/8/8/8/8/6PK/r4R2 b - -", START])
                self.assertEqual(games[1][0], "r5k1/8/8/8/8/8/6P1/5RK1 b - -")
                self.assertIn("6k1/8/8/8/8/8/6PK/r4R2 b - -", out)
                # and so does "load", the set-up position included
                out = self.console(program, ["load tmp.pgn 2"], cwd=cwd)
                self.assertEqual(out[-1], "6k1/8/8/8/8/8/6PK/r4R2 b - -")

    def test_the_set_up_position_keeps_its_move_counters(self):
        # Black to move at move 40 with the half-move clock at 7; a FEN
        # without counters and an edited board get 0 and 1.
        setup = "4k3/8/8/8/8/8/4P3/4K2R b K - 7 40"
        lines = ["fen " + setup, "Kd7", "O-O", "save", "fen 4k3/8/8/8/8/8/4P3/4K2R b K -", "Kd7", "save",
                 "edit", "#", "w Ke1 Pe2", "b Ke8", ".", "Kd8", "save"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                self.console(program, lines, cwd=cwd)
                self.assertEqual(re.findall(r'^\[FEN "(.*)"\]$', self.saved(cwd), re.M),
                                 [setup, "4k3/8/8/8/8/8/4P3/4K2R b K - 0 1", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"])
                self.assertIn("Kd7 o-o *", self.saved(cwd))

    def test_a_file_that_cannot_be_opened_or_written_is_reported(self):
        # A directory in its place cannot be opened; /dev/full takes every
        # write and fails it. Either way one line says so and the console
        # carries on.
        for program in PROGRAMS:
            for name, make, failure in (("directory", os.mkdir, "can't open tmp.pgn"),
                                        ("full disk", lambda path: os.symlink("/dev/full", path),
                                         "tmp.pgn: No space left on device")):
                with self.subTest(program=program, file=name):
                    cwd = self.workdir()
                    make(os.path.join(cwd, "tmp.pgn"))
                    self.assertEqual(self.console(program, ["e4", "save", "e5"], cwd=cwd),
                                     ["1. move e4", E4, failure, "1. move e5", E4E5])


if __name__ == "__main__":
    unittest.main()
