"""The console command language ("-c") and the "position" command of UCI,
driven through pipes on the three programs, each run in a fresh working
directory."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

PROGRAMS = engines.programs()

START_FEN = engines.START_EPD
START = [
    START_FEN,
    "  r n b q k b n r",
    "  o o o o o o o o",
    "  - + - + - + - +",
    "  + - + - + - + -",
    "  - + - + - + - +",
    "  + - + - + - + -",
    "  P P P P P P P P",
    "  R N B Q K B N R",
    "white",
    "",
]

UCI_ID = engines.UCI_ID

VISITED = re.compile(r"^visited (\d+) nodes in \d+\.\d{3} seconds, nps= \d+$")
REFUSED_POSITION = re.compile(r"^position refused: \S")
SWAP = re.compile(r"^sq= [a-h][1-8], swap= -?\d+$")
SEARCH_PLY = re.compile(r"^Ply= (\d+), Clock= \d+\.\d\ds  Target time= \d+\.\d\ds$")
REFUSED_MOVE = re.compile(r"^info string move (\S+) refused: \S")


def picture(fen):
    """The board picture of a position: its FEN line, eight rank lines and
    the side to move, then the empty line that ends the message."""
    placement, side = fen.split()[:2]
    lines = [fen]
    for rank, row in zip(range(7, -1, -1), placement.split("/")):
        cells = []
        for ch in row:
            if ch.isdigit():
                for _ in range(int(ch)):
                    cells.append("+" if (rank + len(cells)) % 2 == 0 else "-")
            else:
                cells.append("o" if ch == "p" else ch)
        lines.append(" " + "".join(" " + c for c in cells))
    return lines + ["white" if side == "w" else "black", ""]


def counted(line):
    """A perft reply reduced to its count and the search set-up line to its
    ply; other lines as they are."""
    match = VISITED.match(line)
    if match:
        return "visited " + match.group(1)
    match = SEARCH_PLY.match(line)
    return "Ply= " + match.group(1) if match else line


def refusal(line):
    """A refused move word of "position" reduced to the word; other lines
    as they are."""
    match = REFUSED_MOVE.match(line)
    return "refused " + match.group(1) if match else line


class ConsoleTest(engines.ProgramTest):
    maxDiff = None

    # A small hash table keeps start-up short; nothing here searches.
    CONSOLE = ("-c", "-nolog", "-hash", "1")

    def run_lines(self, program, lines, args=CONSOLE, cwd=None):
        """Runs the command lines (the program ends at end of input);
        (output lines, working directory)."""
        cwd = cwd or self.workdir()
        status, out = engines.run_bytes(program, ("\n".join(lines) + "\n").encode(), args, cwd=cwd)
        self.assertEqual(status, 0)
        return engines.output_lines(out), cwd

    def console(self, program, lines, **kw):
        """Console output after the start board (which is checked)."""
        out, _ = self.run_lines(program, lines, **kw)
        self.assertEqual(out[:len(START)], START)
        return out[len(START):]


class Board(ConsoleTest):
    def test_start_board_and_the_board_commands(self):
        e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"
        self.assertEqual(picture(START_FEN), START)
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["bd", "e4", "bd", "new", "bd"])
                self.assertEqual(out, START + ["1. move e4"] + picture(e4) * 2 + START * 2)

    def test_fen_sets_up_positions(self):
        cases = [
            ("4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - -"),
            ("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 5",
             "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq -"),
            (START_FEN + " 12 40", START_FEN),
            ("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
             "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"),
            ("4k3/8/8/8/8/8/4P3/4K3 w - - bm e4; id \"epd 1\";", "4k3/8/8/8/8/8/4P3/4K3 w - -"),
            ("4k3/8/8/8/9/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"),      # 9 stops at file h
            ("4k3/8/8/8/4P4/8/8/4K3 w - -", "4k3/8/8/8/4P3/8/8/4K3 w - -"),  # so does a long run
            ("4k3/8/8/8/8/8/8/4R1K1 b - -", "4k3/8/8/8/8/8/8/4R1K1 b - -"),  # side to move in check
            ("k7/8/8/8/8/8/8/K7 w - -", "k7/8/8/8/8/8/8/K7 w - -"),
        ]
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["fen " + fen for fen, _ in cases])
                expected = []
                for _, shown in cases:
                    expected += picture(shown)
                self.assertEqual(out, expected)

    def test_fen_refuses_impossible_positions_and_keeps_the_last(self):
        kept = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"
        bad = [
            "8/8/8/8/8/8/8/8 w - -",                          # no kings
            "4k3/8/8/8/8/8/8/8 w - -",                        # no white king
            "4k3/8/8/8/8/8/8/K3K3 w - -",                     # two white kings
            "4k3/8/8/8/8/8/8/P3K3 w - -",                     # pawn on the first rank
            "p3k3/8/8/8/8/8/8/4K3 w - -",                     # pawn on the last rank
            "4k3/8/8/8/8/8/8/4R1K1 w - -",                    # side not to move in check
            "NNNNNNNN/NN6/8/8/8/8/8/k3K3 w - -",              # ten white knights
            "4k3/8/8/8/8/8/8/8/4K3 w - -",                    # nine ranks
            "4k3/8/8/8/8/8/8/4K2RR w - -",                    # nine squares in rank 1
            "",                                               # nothing at all
        ]
        expected = picture(kept)
        for _ in bad:
            expected += ["position refused"] + picture(kept)
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["fen " + kept] + ["fen " + b for b in bad])
                out = ["position refused" if REFUSED_POSITION.match(l) else l for l in out]
                self.assertEqual(out, expected)

    def test_castling_rights_fit_king_and_rook(self):
        # Rights without their king and rook are either refused or dropped.
        cases = [
            ("4k3/8/8/8/8/8/8/4K3 w KQkq -", "4k3/8/8/8/8/8/8/4K3 w - -"),
            ("r3k3/8/8/8/8/8/8/4K2R w KQkq -", "r3k3/8/8/8/8/8/8/4K2R w Kq -"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"),
        ]
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["fen " + fen for fen, _ in cases])
                shown_last = START_FEN
                for fen, shown in cases:
                    with self.subTest(fen=fen):
                        if REFUSED_POSITION.match(out[0]):
                            self.assertNotEqual(fen, shown)
                            out = out[1:]
                        else:
                            shown_last = shown
                        self.assertEqual(out[:len(START)], picture(shown_last))
                        out = out[len(START):]
                self.assertEqual(out, [])


class Commands(ConsoleTest):
    def test_level(self):
        cases = [
            ("level 40 5:00 2", "set level to 40 moves in 300.00 seconds, inc 2.00"),
            ("level 1 90 0", "set level to 1 moves in 90.00 seconds, inc 0.00"),
            ("level 0 2:30 0.5", "set level to 0 moves in 150.00 seconds, inc 0.50"),
            ("level 30 0:45", "set level to 30 moves in 45.00 seconds, inc 0.00"),
            ("level", "set level to 0 moves in 0.00 seconds, inc 0.00"),
        ]
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, [c for c, _ in cases])
                self.assertEqual(out, [r for _, r in cases])

    def test_setting_commands_answer_nothing(self):
        quiet = ["force", ".", "depth 80", "sd 5", "time 10", "ponder 0", "noise 1", "hash 1",
                 "trace 0", "debug 0", "multipv 3", "showmultipv 2", "nosuchcommand"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.console(program, quiet + ["bd"]), START)

    def test_get_reads_test_epd(self):
        epd = [
            '; 4k3/8/8/8/8/8/8/4K3 w - - id "comment";',
            ' 4k3/8/8/8/8/8/3P4/4K3 w - - id "blank";',
            '4k3/8/8/8/8/8/4P3/4K3 w - - bm e4; id "p10";',
            '4k3/8/8/8/8/8/4P3/4K3 w - - bm e4; id "p1";',
            'r3k2r/8/8/8/8/8/8/R3K2R b KQkq - bm O-O; id "castle";',
        ]
        crlf = '4k3/8/8/8/8/8/8/4K2R w K - id "crlf";'
        for program in PROGRAMS:
            with self.subTest(program=program):
                cwd = self.workdir()
                with open(os.path.join(cwd, "test.epd"), "wb") as f:
                    f.write(("\n".join(epd) + "\n" + crlf + "\r\n").encode())
                out = self.console(program, ["get p1", "get castle", "get nothere", "get blank",
                                             "get comment", "get crlf"], cwd=cwd)
                castle = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"
                self.assertEqual(out, [epd[3]] + picture("4k3/8/8/8/8/8/4P3/4K3 w - -")
                                 + [epd[4]] + picture(castle)
                                 + [""] + picture(castle)
                                 + [""] + picture(castle)
                                 + [""] + picture(castle)
                                 + [crlf] + picture("4k3/8/8/8/8/8/8/4K2R w K -"))

    def test_get_without_test_epd(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["e4", "get p1", "bd"])
                e4 = picture("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3")
                self.assertEqual(out[:len(e4) + 2], ["1. move e4"] + e4 + [""])
                # Whether the board follows the empty line or not, the
                # position stays as it was.
                self.assertIn(out[len(e4) + 2:], [e4, e4 * 2])

    def test_replies_reach_the_log_but_printed_listings_do_not(self):
        ambiguous = "4k3/3n4/4P3/3p4/4P3/8/8/4K3 w - -"
        for program in PROGRAMS:
            with self.subTest(program=program):
                out, cwd = self.run_lines(program, ["e4", "level 40 5:00 2", "perft 1",
                                                    "fen " + ambiguous, "ed", "swap", "bd"],
                                          args=("-c", "-hash", "1"))
                log = engines.log_lines(cwd)
                printed = [l for l in out if l == "ambiguous move" or SWAP.match(l)]
                self.assertEqual(len(printed), 4, out)
                self.assertEqual(log, [l for l in out if l not in printed])
                self.assertIn("1. move e4", log)
                self.assertTrue(any(VISITED.match(l) for l in log), log)


class Moves(ConsoleTest):
    # Each game: a set-up line and (input, announcement, position after).
    GAMES = [
        ("new", [
            ("e4", "1. move e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"),
            ("Nf6", "1. move Nf6", "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"),
            ("move Nc3", "2. move Nc3", "rnbqkb1r/pppppppp/5n2/8/4P3/2N5/PPPP1PPP/R1BQKBNR b KQkq -"),
            ("b8c6", "2. move b8c6", "r1bqkb1r/pppppppp/2n2n2/8/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq -"),
            ("Nf3+", "3. move Nf3", "r1bqkb1r/pppppppp/2n2n2/8/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq -"),
            ("Nxe4", "3. move Nxe4", "r1bqkb1r/pppppppp/2n5/8/4n3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq -"),
            ("N3xe4", "4. move N3xe4", "r1bqkb1r/pppppppp/2n5/8/4N3/5N2/PPPP1PPP/R1BQKB1R b KQkq -"),
            ("d7d5", "4. move d7d5", "r1bqkb1r/ppp1pppp/2n5/3p4/4N3/5N2/PPPP1PPP/R1BQKB1R w KQkq d6"),
        ]),
        ("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", [
            ("O-O", "1. move o-o", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"),
            ("0-0-0", "1. move o-o-o", "2kr3r/8/8/8/8/8/8/R4RK1 w - -"),
        ]),
        ("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", [
            ("o-o-o", "1. move o-o-o", "r3k2r/8/8/8/8/8/8/2KR3R b kq -"),
            ("e8g8", "1. move e8g8", "r4rk1/8/8/8/8/8/8/2KR3R w - -"),
        ]),
        ("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", [
            ("0-0", "1. move o-o", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"),
            ("O-O-O", "1. move o-o-o", "2kr3r/8/8/8/8/8/8/R4RK1 w - -"),
        ]),
        ("fen 4k3/8/8/8/8/8/5r2/R3K2R w KQ -", [      # f1 is attacked: only the long side
            ("O-O-O", "1. move o-o-o", "4k3/8/8/8/8/8/5r2/2KR3R b - -"),
        ]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("a8=Q", "1. move a8=Q", "Qn2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("a7a8q", "1. move a7a8=Q", "Qn2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("a8q", "1. move a8=Q", "Qn2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("a7a8=N", "1. move a7a8=N", "Nn2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("axb8=R+", "1. move axb8=R", "1R2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("axb8r", "1. move axb8=R", "1R2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("ab=R", "1. move ab=R", "1R2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 1n2k3/P7/8/8/8/8/8/4K3 w - -", [("ab=B", "1. move ab=B", "1B2k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/8/p7/4K3 b - -", [
            ("a1=N", "1. move a1=N", "4k3/8/8/8/8/8/8/n3K3 w - -"),
            ("Kd2", "1. move Kd2", "4k3/8/8/8/8/8/3K4/n7 b - -"),
        ]),
        ("fen 4k3/8/8/8/8/8/p7/4K3 b - -", [("a2a1r", "1. move a2a1=R", "4k3/8/8/8/8/8/8/r3K3 w - -")]),
        ("fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6", [("exd6", "1. move exd6", "4k3/8/3P4/8/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6", [("ed", "1. move ed", "4k3/8/3P4/8/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6", [("e5d6", "1. move e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/8/3Pp3/8/8/4K3 b - d3", [("exd3", "1. move exd3", "4k3/8/8/8/8/3p4/8/4K3 w - -")]),
        ("fen 4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", [("ed", "1. move ed", "4k3/8/8/3P4/2P5/8/8/4K3 b - -")]),
        # A capture onto the b-file is not a bishop promotion.
        ("fen 4k3/8/8/1p6/P1P5/8/8/4K3 w - -", [("cb", "1. move cb", "4k3/8/8/1P6/P7/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/1p6/P7/8/8/4K3 w - -", [("ab", "1. move ab", "4k3/8/8/1P6/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/5N2/8/1N2K3 w - -", [("Nbd2", "1. move Nbd2", "4k3/8/8/8/8/5N2/3N4/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/5N2/8/1N2K3 w - -", [("N1d2", "1. move N1d2", "4k3/8/8/8/8/5N2/3N4/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/5N2/8/1N2K3 w - -", [("Nfd2", "1. move Nfd2", "4k3/8/8/8/8/8/3N4/1N2K3 b - -")]),
        ("fen 4k3/8/8/8/8/5N2/8/1N2K3 w - -", [("N3d2", "1. move N3d2", "4k3/8/8/8/8/8/3N4/1N2K3 b - -")]),
        ("fen 4k3/8/8/8/8/5N2/8/1N2K3 w - -", [("Ng5", "1. move Ng5", "4k3/8/8/6N1/8/8/8/1N2K3 b - -")]),
        ("fen 4k3/8/8/8/8/5N2/8/1N2K3 w - -", [("Nfg5", "1. move Nfg5", "4k3/8/8/6N1/8/8/8/1N2K3 b - -")]),
        ("fen 4k3/8/8/R7/8/8/8/R3K3 w - -", [("R1a3", "1. move R1a3", "4k3/8/8/R7/8/R7/8/4K3 b - -")]),
        ("fen 4k3/8/8/R7/8/8/8/R3K3 w - -", [("R5a3", "1. move R5a3", "4k3/8/8/8/8/R7/8/R3K3 b - -")]),
        ("fen 4k3/8/8/R7/8/8/8/R3K3 w - -", [("Rb5", "1. move Rb5", "4k3/8/8/1R6/8/8/8/R3K3 b - -")]),
        # The pinned knight on e2 still makes the other one name its file.
        ("fen 4r1k1/8/8/8/8/1N6/4N3/4K3 w - -", [("Nbd4", "1. move Nbd4", "4r1k1/8/8/8/3N4/8/4N3/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/8/8/R3K3 w - -", [("Ra8+", "1. move Ra8", "R3k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/8/8/R3K3 w - -", [("Ra8", "1. move Ra8", "R3k3/8/8/8/8/8/8/4K3 b - -")]),
        ("fen 4k3/8/8/8/8/8/8/R3K3 w - -", [("a1a8", "1. move a1a8", "R3k3/8/8/8/8/8/8/4K3 b - -")]),
    ]

    def test_moves_in_every_notation(self):
        script, expected = [], []
        for setup, moves in self.GAMES:
            script.append(setup)
            expected += picture(setup[4:] if setup.startswith("fen ") else START_FEN)
            for text, announcement, after in moves:
                script.append(text)
                expected += [announcement] + picture(after)
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.console(program, script), expected)

    def test_inputs_that_name_no_single_move(self):
        # (set-up, inputs, "ambiguous move" lines expected); the position
        # must not change.
        cases = [
            (START_FEN, ["nf3", "Nf3#", "e5", "E4", "e2e5", "e7e5", "xyz", "O-O", "Ke2", "exd5",
                         "move", "move nf3", "e4e5", "a2a1q", "e2e4#"], 0),
            ("4k3/3n4/4P3/3p4/4P3/8/8/4K3 w - -", ["ed"], 1),      # e4xd5 and e6xd7
            ("4k3/8/8/R7/8/8/8/R3K3 w - -", ["Raa3", "Ra3"], 1),     # file form of both rooks
            ("4k3/8/8/8/8/5N2/8/1N2K3 w - -", ["Nd2", "nbd2"], 0),
            ("4r1k1/8/8/8/8/1N6/4N3/4K3 w - -", ["Nd4", "Ned4", "Ne2d4"], 0),  # e2 is pinned
            ("4k3/8/8/4p3/8/5N2/8/4K3 w - -", ["Ne5", "Nxe4"], 0),  # a capture needs its x
            ("r3k3/8/8/8/8/8/4r3/R3K2R w KQ -", ["O-O", "0-0", "O-O-O", "e1g1"], 0),  # in check
            ("4k3/8/8/8/8/8/5r2/R3K2R w KQ -", ["O-O", "o-o"], 0),  # f1 attacked
            ("4k3/8/8/8/8/8/8/R3K2R w Q -", ["O-O", "e1g1"], 0),    # no right
            ("1n2k3/P7/8/8/8/8/8/4K3 w - -", ["a8", "a7a8", "a8=K", "a8=P"], 0),
        ]
        script, expected = [], []
        for fen, inputs, ambiguous in cases:
            script += ["fen " + fen] + inputs + ["bd"]
            expected += picture(fen) + ["ambiguous move"] * ambiguous + picture(fen)
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.console(program, script), expected)


class Perft(ConsoleTest):
    CASES = [
        (START_FEN, 1, 20), (START_FEN, 2, 400), (START_FEN, 3, 8902),
        # Castling, en passant and promotions all at once.
        ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 2, 2039),
        # Mated (fool's mate) and stalemated: nothing to count at any depth.
        ("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", 1, 0),
        ("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", 3, 0),
        ("k7/8/1Q6/8/8/8/8/7K b - -", 2, 0),
    ]

    def test_counts(self):
        # Each count is preceded by the lines of the search set-up: the
        # position and the game ply.
        script, expected = [], []
        for fen, depth, count in self.CASES:
            script += ["fen " + fen, "perft %d" % depth, "bd"]
            board = picture(" ".join(fen.split()[:4]))
            # The position is left as it was.
            expected += board + ["fen " + board[0], "Ply= 0", "visited %d" % count] + board
        e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"
        script += ["new", "e4", "perft 2", "noise 9999", "perft 1"]
        expected += START + ["1. move e4"] + picture(e4) + ["fen " + e4, "Ply= 1", "visited 600",
                                                            "visited 20"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, script)
                self.assertEqual([counted(l) for l in out], expected)

    def test_depth_zero_ends_with_a_count(self):
        # 0, a negative depth, no number and text all mean depth 0, which
        # must end at once with a count of 0 or 1.
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = self.console(program, ["perft 0", "perft -5", "perft", "perft abc", "bd"])
                out = [counted(l) for l in out]
                self.assertEqual(out[-len(START):], START)
                out = out[:-len(START)]
                self.assertEqual(len(out), 12, out)
                for i in range(0, 12, 3):
                    self.assertEqual(out[i:i + 2], ["fen " + START_FEN, "Ply= 0"])
                    self.assertIn(out[i + 2], ("visited 0", "visited 1"))


class Swap(ConsoleTest):
    CASES = [
        (START_FEN, []),
        # Pawn against pawn, and a knight won by a pawn that the king retakes.
        ("4k3/3n4/4P3/3p4/4P3/8/8/4K3 w - -",
         ["sq= e4, swap= 100", "sq= d5, swap= 100", "sq= d7, swap= 225"]),
        # d6 is defended by a pawn: the knight does not start there. The
        # undefended queen falls to a pawn.
        ("4k3/2p5/3p4/5q2/4N1P1/8/8/4K3 w - -",
         ["sq= e4, swap= 325", "sq= g4, swap= 100", "sq= f5, swap= 975"]),
        # The rook on d1 joins through the one on d2 and wins the pawn.
        ("3rk3/8/8/3p4/8/8/3R4/3RK3 w - -", ["sq= d5, swap= 100"]),
        # The king does not take the defended knight; the king in check
        # counts 9999.
        ("4k3/8/8/8/8/8/3n4/3rK3 w - -", ["sq= d1, swap= 500", "sq= e1, swap= 9999"]),
    ]

    def test_swap_listing(self):
        script, expected = [], []
        for fen, lines in self.CASES:
            script += ["fen " + fen, "swap"]
            expected += picture(fen) + lines
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.console(program, script), expected)


class UciFromTheConsole(ConsoleTest):
    def test_uci_switches_the_language(self):
        after = ["isready", "bd", "e4", "position startpos moves e2e4 e7e5 e1e3", "isready"]
        for args, echo in [(("-c", "-hash", "1"), ["CMD: uci"]), (self.CONSOLE, [])]:
            for program in PROGRAMS:
                with self.subTest(program=program, args=args):
                    out, cwd = self.run_lines(program, ["uci"] + after, args=args)
                    self.assertEqual(out[:len(START)], START)
                    out = out[len(START):]
                    self.assertEqual(out[:len(echo) + len(UCI_ID) + 1], echo + UCI_ID + ["uciok"])
                    out = out[len(echo) + len(UCI_ID) + 1:]
                    self.assertEqual(len(out), 3, out)
                    self.assertEqual(out[0], "readyok")
                    self.assertEqual(refusal(out[1]), "refused e1e3")
                    self.assertEqual(out[2], "readyok")
                    if echo:
                        self.assertEqual(engines.log_lines(cwd), START + echo + UCI_ID)


class UciPosition(ConsoleTest):
    # A "position" line and the word that must be refused, or None. Where
    # the list is played to its end, a final word that is never a move
    # shows that every move before it was accepted.
    CASES = [
        ("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 f1e1 e8g8 g1h1 g8h8 "
         "e1e2 f8e8 zz", "zz"),
        ("position startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8 d1e1 d8e8 "
         "c1b1 c8b8 zz", "zz"),
        ("position fen 4k3/8/8/8/8/8/5r2/R3K2R w KQ - moves e1g1", "e1g1"),
        ("position fen 4k3/8/8/8/8/8/5r2/R3K2R w KQ - moves e1c1 f2f1 d1f1 zz", "zz"),
        # En passant takes the pawn off d5, so the black pawn can go there.
        ("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6 c7d6 d2d4 d6d5 zz", "zz"),
        ("position startpos moves e2e4 a7a6 e4e5 d7d5 a2a3 a6a5 e5d6", "e5d6"),
        ("position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 moves e5d6 e8d8 d6d7 zz", "zz"),
        # Promotions, each shown by how the new piece may move.
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - moves e7e8q g7h7 e8a4 h7h6 a4a1 zz", "zz"),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - moves e7e8r g7h7 e8a8 h7h6 a8b7", "a8b7"),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - moves e7e8b g7h7 e8a4 h7h6 a4a1", "a4a1"),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - moves e7e8n g7h7 e8d6 zz", "zz"),
        ("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - moves e7e8", "e7e8"),
        ("position fen 4k3/8/8/8/8/8/p7/4K3 b - - moves a2a1n e1d2 a1b3 zz", "zz"),
        # The list stops at the first word it refuses.
        ("position startpos moves e2e4 e2e4 e7e5 zz", "e2e4"),
        ("position startpos moves e2e4 e7e5 e1e2 e8e7 e2e3 e7e6 e3e4", "e3e4"),
        ("position fen 4k3/8/8/8/8/8/8/r3K3 w - - moves e1d1", "e1d1"),
        ("position startpos moves e2", "e2"),
        ("position startpos moves e2e9", "e2e9"),
        ("position startpos moves e2e4 e7e5", None),
        ("position startpos moves", None),
        ("position startpos", None),
        ("position", None),
        ("position nothing moves e2e4 zz", None),   # neither startpos nor fen: nothing happens
    ]

    def test_position_move_lists(self):
        script, expected = [], []
        for line, word in self.CASES:
            script += [line, "isready"]
            expected += ([] if word is None else ["refused " + word]) + ["readyok"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                out, _ = self.run_lines(program, script, args=("-nolog", "-hash", "1"))
                self.assertEqual([refusal(l) for l in out], expected)

    def test_impossible_fen_is_refused(self):
        bad = ["8/8/8/8/8/8/8/8 w - -", "4k3/8/8/8/8/8/8/P3K3 w - -", "4k3/8/8/8/8/8/8/4R1K1 w - -"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                out, _ = self.run_lines(program, ["position fen " + b for b in bad],
                                        args=("-nolog", "-hash", "1"))
                self.assertEqual(len(out), len(bad), out)
                for line in out:
                    self.assertRegex(line, r"^info string position refused: \S")


if __name__ == "__main__":
    unittest.main(verbosity=2)
