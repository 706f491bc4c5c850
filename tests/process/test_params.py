"""Parameter files as a user reaches them: "-params" changes what the
engine does and a bad file stops it before anything runs, the UCI option
ParamFile loads, restores and refuses, the console "params" prints a set
that reads back, and a match plays each player with its own set."""
import os
import re
import shutil
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
import harness  # noqa: E402

# Knights worth a pawn: a set that plays badly and scores differently.
BAD_KNIGHTS = "# knights at a pawn\nknight_value_op 100\nknight_value_en 100\n"
MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"


def fastest():
    found = engines.programs()
    return "engine64-popcnt" if "engine64-popcnt" in found else found[0]


def write(cwd, name, text):
    with open(os.path.join(cwd, name), "w") as f:
        f.write(text)


def search_nodes(e, depth=7):
    """The node count of the last info line of a fixed-depth search."""
    e.send("ucinewgame\nposition fen %s\ngo depth %d\n" % (MIDDLEGAME, depth))
    lines = e.until("bestmove", timeout=120)
    nodes = [int(m.group(1)) for m in (re.search(r" nodes (\d+)", l) for l in lines) if m]
    return nodes[-1]


class Params(engines.ProgramTest):
    def test_params_switch_changes_the_evaluation_and_the_search(self):
        cwd = self.workdir()
        write(cwd, "bad.txt", BAD_KNIGHTS)
        program = fastest()
        text = "fen %s\nev\nquit\n" % MIDDLEGAME
        _, default = engines.run(program, text, args=["-c", "-nolog"], cwd=cwd)
        _, loaded = engines.run(program, text, args=["-c", "-nolog", "-params", "bad.txt"], cwd=cwd)
        mtl = [l for l in default if l.startswith("mtl=")]
        self.assertEqual(len(mtl), 1, default)
        self.assertNotIn(mtl[0], loaded)  # the knights' material differs
        # "set" puts the built-in set back: the breakdown is the default's.
        _, restored = engines.run(program, "fen %s\nset\nev\nquit\n" % MIDDLEGAME,
                                  args=["-c", "-nolog", "-params", "bad.txt"], cwd=cwd)
        self.assertIn(mtl[0], restored)

        counts = {}
        for name, args in [("default", []), ("bad", ["-params", "bad.txt"])]:
            with harness.Engine(program, args + ["-nolog"], cwd=cwd) as e:
                counts[name] = search_nodes(e)
                e.send("quit\n")
        self.assertNotEqual(counts["default"], counts["bad"])

    def test_a_file_that_does_not_load_ends_the_program_before_it_runs(self):
        cwd = self.workdir()
        write(cwd, "typo.txt", "knight_value_op 300\nbishop_valu_en 310\n")
        for args in (["-params", "typo.txt"], ["-params", "missing.txt", "-c"],
                     ["-params_a", "typo.txt", "-match", "m.pgn"]):
            with self.subTest(args=args):
                status, lines = engines.run(fastest(), "uci\nquit\n", args=args + ["-nolog"], cwd=cwd)
                self.assertEqual(status, 1)
                self.assertEqual(len(lines), 1, lines)
                name = args[1]
                self.assertTrue(lines[0].startswith(name), lines)
                if name == "typo.txt":
                    self.assertEqual(lines[0], 'typo.txt, line 2: unknown name "bishop_valu_en"')
                self.assertFalse(os.path.exists(os.path.join(cwd, "m.pgn")))

    def test_uci_option_loads_restores_and_refuses(self):
        cwd = self.workdir()
        write(cwd, "bad knights.txt", BAD_KNIGHTS)
        write(cwd, "broken.txt", "knight_value_op many\n")
        with harness.Engine(fastest(), ["-nolog"], cwd=cwd) as e:
            e.send("uci\n")
            self.assertIn("option name ParamFile type string default <empty>", e.until("uciok", timeout=20))
            default = search_nodes(e)
            # A name with a blank: the value is the rest of the line.
            e.send("setoption name ParamFile value bad knights.txt\n")
            self.assertEqual(e.line(timeout=10), "info string the parameters of bad knights.txt are in force")
            loaded = search_nodes(e)
            self.assertNotEqual(loaded, default)
            e.send("setoption name ParamFile value broken.txt\n")
            self.assertEqual(e.line(timeout=10), 'info string broken.txt, line 1: not an integer: "many"; '
                                                 'the parameters in force stay')
            self.assertEqual(search_nodes(e), loaded)
            e.send("setoption name ParamFile value <empty>\n")
            self.assertEqual(e.line(timeout=10), "info string the built-in parameters are in force")
            self.assertEqual(search_nodes(e), default)
            e.send("setoption name ParamFile value bad knights.txt\nsetoption name ParamFile value\n")
            e.until("info string the built-in parameters are in force", timeout=10)
            self.assertEqual(search_nodes(e), default)
            e.send("quit\n")
            self.assertEqual(e.wait(10), 0)

    def test_every_parameter_is_a_uci_option_by_its_name(self):
        cwd = self.workdir()
        write(cwd, "bad.txt", BAD_KNIGHTS)
        with harness.Engine(fastest(), ["-nolog"], cwd=cwd) as e:
            e.send("uci\n")
            reply = e.until("uciok", timeout=20)
            # Interfaces see no tunables unless asked for.
            self.assertFalse([l for l in reply if "knight_value_op" in l], reply)
            default = search_nodes(e)
            e.send("setoption name ParamFile value bad.txt\n")
            e.until("info string the parameters of bad.txt are in force", timeout=10)
            bad = search_nodes(e)
            e.send("setoption name ParamFile value <empty>\n")
            e.until("info string the built-in parameters are in force", timeout=10)
            # The name holds "value": the line is cut at the word alone.
            e.send("setoption name knight_value_op value 100\nsetoption name knight_value_en value 100\n")
            self.assertEqual(search_nodes(e), bad)
            e.send("setoption name knight_value_op value 335\nsetoption name knight_value_en value 325\n"
                   "setoption name no_such_weight value 5\n")
            self.assertEqual(search_nodes(e), default)
            # A table entry and a reduction coefficient each change the
            # tree; a value beyond the field's range is held at its end.
            for name, value in (("RP_margin[2]", "900"), ("LMR_slope", "80"), ("LMR_depth", "999")):
                with self.subTest(name=name):
                    e.send("setoption name %s value %s\n" % (name, value))
                    self.assertNotEqual(search_nodes(e), default)
                    e.send("setoption name ParamFile value <empty>\n")
                    e.until("info string the built-in parameters are in force", timeout=10)
                    self.assertEqual(search_nodes(e), default)
            e.send("quit\n")
            self.assertEqual(e.wait(10), 0)
        with harness.Engine(fastest(), ["-nolog", "-tunables"], cwd=cwd) as e:
            e.send("uci\n")
            reply = e.until("uciok", timeout=20)
            self.assertIn("option name knight_value_op type spin default 335 min 0 max 2000", reply)
            self.assertIn("option name RP_margin[3] type spin default 325 min -4000 max 4000", reply)
            self.assertIn("option name LMR_depth type spin default 3 min 0 max 99", reply)
            self.assertIn("option name LMR_slope type spin default 55 min -1000 max 1000", reply)
            self.assertIn("option name king_safety type spin default 110 min -1000 max 1000", reply)
            e.send("quit\n")

    def test_a_value_that_is_no_number_keeps_the_parameter_with_one_line(self):
        cwd = self.workdir()
        with harness.Engine(fastest(), ["-nolog"], cwd=cwd) as e:
            e.send("uci\n")
            e.until("uciok", timeout=20)
            default = search_nodes(e)
            for name, word in (("knight_value_op", "abc"), ("knight_value_op", ""), ("RP_margin[3]", "x12")):
                with self.subTest(name=name, word=word):
                    e.send("setoption name %s value %s\nisready\n" % (name, word))
                    self.assertEqual(e.until("readyok", timeout=10),
                                     ['info string %s: "%s" is not a number, the value in force stays' % (name, word),
                                      "readyok"])
            self.assertEqual(search_nodes(e), default)
            e.send("quit\n")

    def test_every_parameter_at_an_end_of_its_range_scores_below_a_mate(self):
        """The ranges hold a set whose every value sits at its top (or its
        bottom) to evaluations a search can work with: the start position
        and a middlegame score far from a mate, and the search goes deep."""
        cwd = self.workdir()
        program = fastest()
        replies = []
        for args in ([], ["-tunables"]):
            with harness.Engine(program, ["-nolog"] + args, cwd=cwd) as e:
                e.send("uci\n")
                replies.append(e.until("uciok", timeout=20))
                e.send("quit\n")
        reply = [l for l in replies[1] if l not in replies[0]]
        ranges = [re.match(r"option name (\S+) type spin default -?\d+ min (-?\d+) max (-?\d+)$", l) for l in reply]
        ranges = [(m.group(1), int(m.group(2)), int(m.group(3))) for m in ranges if m]
        self.assertGreater(len(ranges), 80, reply)
        for end in ("min", "max"):
            write(cwd, end + ".txt", "".join("%s %d\n" % (n, lo if end == "min" else hi) for n, lo, hi in ranges))
            for fen in ("startpos", "fen " + MIDDLEGAME):
                with self.subTest(end=end, position=fen):
                    with harness.Engine(program, ["-nolog", "-params", end + ".txt"], cwd=cwd) as e:
                        e.send("uci\nposition %s\ngo depth 6\n" % fen)
                        lines = e.until("bestmove", timeout=120)
                        e.send("quit\n")
                    scores = [re.search(r" depth (\d+) .*score (cp|mate) (-?\d+)", l) for l in lines]
                    scores = [(int(m.group(1)), m.group(2), int(m.group(3))) for m in scores if m]
                    self.assertEqual(scores[-1][0], 6, lines)
                    for depth, kind, value in scores:
                        self.assertEqual(kind, "cp", lines)
                        self.assertLess(abs(value), 9800, lines)

    def test_console_prints_a_set_that_loads_back(self):
        cwd = self.workdir()
        write(cwd, "bad.txt", BAD_KNIGHTS + "RP_margin[2] 260\n")
        status, lines = engines.run(fastest(), "params bad.txt\nparams\nquit\n", args=["-c", "-nolog"], cwd=cwd)
        self.assertEqual(status, 0)
        start = lines.index("the parameters of bad.txt are in force") + 1
        printed = lines[start:start + 55]
        self.assertEqual(printed[0], "pawn_value_op 80")
        self.assertIn("knight_value_op 100", printed)
        self.assertIn("RP_margin 100 175 260 325 400 475 550 625", printed)
        # The printed set is a file that gives the same set again.
        write(cwd, "copy.txt", "\n".join(printed) + "\n")
        status, again = engines.run(fastest(), "params copy.txt\nparams\nquit\n", args=["-c", "-nolog"], cwd=cwd)
        start = again.index("the parameters of copy.txt are in force") + 1
        self.assertEqual(again[start:start + 55], printed)


def printed_set(program, cwd, args, commands=""):
    """The console's "params" listing of the set in force: the 45 weights
    and the 14 lines of search settings."""
    status, lines = engines.run(program, commands + "params\nquit\n", args=["-c", "-nolog"] + args, cwd=cwd)
    start = [i for i, l in enumerate(lines) if l.startswith("pawn_value_op ")][-1]
    return lines[start:start + 59]


class MatchBetweenSets(engines.ProgramTest):
    def test_a_bad_set_loses_and_the_tags_name_the_files(self):
        program = fastest()
        cwd = self.workdir()
        shutil.copy(os.path.join(harness.DATA, "twic1256.pgn"), os.path.join(cwd, "book.pgn"))
        status, _ = engines.run(program, "mkbook\nquit\n", args=["-c"], cwd=cwd, timeout=120)
        self.assertEqual(status, 0)
        os.rename(os.path.join(cwd, "book.opn"), os.path.join(cwd, "vorn.opn"))
        write(cwd, "bad.txt", BAD_KNIGHTS)
        write(cwd, "same.txt", "# the defaults, named\npawn_value_op 80\n")
        path = os.path.join(cwd, "m.pgn")
        # 40 games: the bad set scores about 0.07 a game, so over 20 the
        # good one fell to 0.8 now and then by chance alone.
        games = 40
        with harness.Engine(program, ["-match", "m.pgn", "-params_a", "same.txt", "-params", "bad.txt"],
                            cwd=cwd) as e:
            deadline = time.time() + 900
            while time.time() < deadline:
                if os.path.exists(path):
                    with open(path) as f:
                        if f.read().count("[Result ") >= games:
                            break
                self.assertIsNone(e.proc.poll(), "the match ended by itself")
                time.sleep(0.5)
            e.send("quit\n")
            self.assertEqual(e.wait(60), 0)
        with open(path) as f:
            blocks = [b for b in f.read().split("\n\n") if b.startswith("[Event")]
        self.assertGreaterEqual(len(blocks), games)
        a_points = 0.0
        for block in blocks:
            tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]$', block, re.M))
            a_white = tags["White"] == "Player1"
            self.assertEqual(tags["WhiteParams"], "same.txt" if a_white else "bad.txt")
            self.assertEqual(tags["BlackParams"], "bad.txt" if a_white else "same.txt")
            result = tags["Result"]
            a_points += 0.5 if result == "1/2-1/2" else float((result == "1-0") == a_white)
        # Knights given away for a pawn lose clearly.
        self.assertGreater(a_points / len(blocks), 0.8, "A scored %.1f of %d" % (a_points, len(blocks)))


if __name__ == "__main__":
    unittest.main()
