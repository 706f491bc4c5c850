"""Syzygy endgame tablebases over UCI: the options, the root that keeps
the tables' result, the probes of the search counted in "tbhits", and the
one line that names a folder the tables cannot come from.

The positions (tests/data/syzygy_positions.txt, made by
tests/data/make/make_syzygy_positions.py from the tables in tests/data/syzygy)
are 3- and 4-man positions won or drawn where only some moves keep the
result; many are reached by a list of quiet moves whose fifty-move count
leaves no move to waste. The judge of a move is Debian's fathom tool,
which probes the position after it (stockfish writes that position, its
fifty-move count included); the test skips when fathom is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
import harness  # noqa: E402  (put on the path by engines)

TABLES = os.path.join(engines.DATA, "syzygy")
POSITIONS = os.path.join(engines.DATA, "syzygy_positions.txt")
BESTMOVE = re.compile(r"^bestmove (\S+)")
TBHITS = re.compile(r" tbhits (\d+) pv ")
SCORE = re.compile(r" score cp (-?\d+) ")


def read_positions():
    """(position, ending, result, moves keeping it, legal moves) of each
    line; a position is the text of a "position" command after its word."""
    out = []
    with open(POSITIONS) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            position, ending, result, keep, moves = line.rstrip("\n").split(";")
            out.append((position, ending, result, keep.split(), moves.split()))
    return out


def after(position, move):
    """The "position" command of a position after one more move."""
    return "position %s %s" % (position, ("" if " moves " in position else "moves ") + move)


def fathom_wdl(fen):
    """The tables' verdict for the side to move ("Win", "Draw", "Loss",
    "CursedWin", "BlessedLoss"), its fifty-move count included."""
    out = subprocess.run([harness.find_program("fathom"), "--path=" + TABLES, fen],
                         capture_output=True, text=True, timeout=60).stdout
    m = re.search(r'\[WDL "([^"]+)"\]', out)
    return m.group(1) if m else None


def score_of(line):
    """The score of an info line in centipawns, a mate as +-10000."""
    m = re.search(r" score (cp|mate) (-?\d+) ", line)
    value = int(m.group(2))
    return value if m.group(1) == "cp" else (10000 if value > 0 else -10000)


def fathom_result(fen):
    """The result ("1-0", "0-1", "1/2-1/2") that the tables give a
    position, its fifty-move count included."""
    out = subprocess.run([harness.find_program("fathom"), "--path=" + TABLES, fen],
                         capture_output=True, text=True, timeout=60).stdout
    m = re.search(r'\[Result "([^"]+)"\]', out)
    return m.group(1) if m else None


class SyzygyTest(engines.ProgramTest):

    def start(self, program, path=TABLES, options=()):
        """A program after the handshake, with SyzygyPath set when path is
        given; the lines the path's setting printed are in self.loaded."""
        e = engines.Engine(program)
        e.send("uci\n")
        e.until("uciok", timeout=20)
        for name, value in options:
            e.send("setoption name %s value %s\n" % (name, value))
        self.loaded = []
        if path is not None:
            e.send("setoption name SyzygyPath value %s\nisready\n" % path)
            self.loaded = e.until("readyok", timeout=60)[:-1]
        return e

    def search(self, e, position, depth=2):
        """(info lines, best move) of "go depth" on a position ("fen ...",
        with moves or without)."""
        e.send("position %s\ngo depth %d\n" % (position, depth))
        got = e.until("bestmove", timeout=60)
        return [l for l in got if l.startswith("info ")], BESTMOVE.match(got[-1]).group(1)

    def test_the_move_keeps_the_tables_result(self):
        fathom = harness.find_program("fathom")
        if not fathom:
            self.skipTest("the fathom tool (Debian package fathom) is not installed: no judge of the moves")
        positions = read_positions()
        self.assertGreaterEqual(len(positions), 40)
        judge = engines.Stockfish()
        self.addCleanup(judge.engine.quit)
        for program in engines.programs():
            e = self.start(program)
            self.assertIn("info string Syzygy tables of up to 4 pieces in use", self.loaded)
            for position, ending, result, keep, moves in positions:
                with self.subTest(program=program, position=position):
                    info, move = self.search(e, position)
                    self.assertEqual(fathom_result(judge.fen(after(position, move))[0]), result,
                                     "%s (%s) plays %s" % (position, ending, move))
                    self.assertIn(move, keep)
                    hits = [int(m.group(1)) for m in map(TBHITS.search, info) if m]
                    # Every line reports the hits, the root's probe of each
                    # legal move among them.
                    self.assertEqual(len(hits), len(info))
                    self.assertGreaterEqual(hits[-1], len(moves))
            e.quit()

    def test_without_tables_the_positions_are_missed(self):
        # The positions hold moves that a search of depth 2 gets wrong (24
        # of the 60 when they were made): the test above fails where the
        # root does not follow the tables. Lines carry no "tbhits" while no
        # table is loaded.
        positions = read_positions()
        e = self.start("engine64", path=None)
        missed = 0
        for position, ending, result, keep, moves in positions:
            info, move = self.search(e, position)
            self.assertFalse([l for l in info if " tbhits " in l])
            missed += move not in keep
        e.quit()
        self.assertGreaterEqual(missed, len(positions) // 3)

    def test_the_score_of_a_table_root_is_the_tables_result(self):
        # Every position of the file (won or drawn for the side to move), the
        # position after the engine's move there (lost or drawn for the
        # other side), and positions a wasted move has left lost only by
        # the fifty-move count (a blessed loss): the score says what the
        # tables say, a win or a loss beyond 9000 (or a mate), a draw the
        # draw score, a result the fifty-move rule spoils beside it; with
        # Syzygy50MoveRule off, a win is a win however long.
        if not harness.find_program("fathom"):
            self.skipTest("the fathom tool (Debian package fathom) is not installed: no judge of the roots")
        judge = engines.Stockfish()
        self.addCleanup(judge.engine.quit)
        positions = read_positions()
        blessed = []
        roots = []
        for position, ending, result, keep, moves in positions:
            roots.append("position " + position)
            roots.append(after(position, keep[0]))
        # A move that wastes the win's last spare moves, in four endings.
        wasted = {"a2a3": "KQvKP", "h1a1": "KQvKR", "c7b6": "KPvK", "b8c7": "KBNvK"}
        for position, ending, result, keep, moves in positions:
            for move, wasting in list(wasted.items()):
                if ending == wasting and move in moves and move not in keep:
                    verdict = fathom_wdl(judge.fen(after(position, move))[0])
                    if verdict == "BlessedLoss":
                        blessed.append(after(position, move))
                        del wasted[move]
        self.assertEqual(len(blessed), 4, "no blessed loss left in the positions' file: %s" % wasted)
        expected = {"Win": lambda s: s > 9000, "Loss": lambda s: s < -9000, "Draw": lambda s: s == 0,
                    "CursedWin": lambda s: s == 1, "BlessedLoss": lambda s: s == -1}
        seen = set()
        for rule, cases in [("true", roots + blessed), ("false", blessed)]:
            e = self.start("engine64", options=[("Syzygy50MoveRule", rule)])
            for root in cases:
                verdict = fathom_wdl(judge.fen(root)[0])
                if rule == "false":
                    verdict = {"CursedWin": "Win", "BlessedLoss": "Loss"}.get(verdict, verdict)
                seen.add(verdict)
                with self.subTest(rule=rule, root=root[-80:], verdict=verdict):
                    e.send("%s\ngo depth 3\n" % root)
                    got = e.until("bestmove", timeout=60)
                    score = score_of([l for l in got if l.startswith("info depth")][-1])
                    self.assertTrue(expected[verdict](score), "score %d" % score)
            e.quit()
        self.assertEqual(seen, {"Win", "Draw", "Loss", "BlessedLoss"})

    def test_multipv_at_a_table_root_shows_every_ranked_move(self):
        # KQvKR: Qxg1 wins, Ka2 draws, the queen's four other moves lose.
        # Six lines (from the depth where multi-PV begins), best result
        # first, each with its move's result.
        if not harness.find_program("fathom"):
            self.skipTest("the fathom tool (Debian package fathom) is not installed: no judge of the moves")
        judge = engines.Stockfish()
        self.addCleanup(judge.engine.quit)
        position = "fen 8/8/8/8/8/2k5/8/KQ4r1 w - - 0 1"
        e = self.start("engine64", options=[("MultiPV", "6")])
        e.send("position %s\ngo depth 7\n" % position)
        got = e.until("bestmove", timeout=60)
        e.quit()
        lines = {}
        for line in got:
            m = re.match(r"info multipv (\d+) depth 7 .* pv (\S+)", line)
            if m:
                lines[int(m.group(1))] = (score_of(line), m.group(2))
        self.assertEqual(sorted(lines), [1, 2, 3, 4, 5, 6])
        results = [fathom_result(judge.fen(after(position, move))[0]) for _, move in
                   (lines[k] for k in range(1, 7))]
        self.assertEqual(results, ["1-0", "1/2-1/2"] + ["0-1"] * 4)
        scores = [lines[k][0] for k in range(1, 7)]
        self.assertGreater(scores[0], 9000)
        self.assertEqual(scores[1], 0)
        self.assertTrue(all(s < -9000 for s in scores[2:]), scores)
        self.assertEqual(got[-1].split()[1], lines[1][1])

    def test_probe_settings(self):
        position, ending, result, keep, moves = read_positions()[0]
        cases = [
            # The root probes each legal move; the search probes more.
            ([], lambda hits: hits >= len(moves)),
            # With the least probe depth out of reach only the root probes.
            ([("SyzygyProbeDepth", "100")], lambda hits: hits == len(moves)),
            # Limit 0: no probe, and no count in the lines.
            ([("SyzygyProbeLimit", "0")], lambda hits: hits is None),
            # A limit that is not a number keeps the one in force.
            ([("SyzygyProbeLimit", "abc")], lambda hits: hits is not None and hits >= len(moves)),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                e = self.start("engine64", options=options)
                info, move = self.search(e, position, depth=3)
                m = TBHITS.search(info[-1])
                self.assertTrue(expected(int(m.group(1)) if m else None), info[-1])
                e.quit()

    def test_option_replies(self):
        e = self.start("engine64", path=None)
        for line, reply in [
            ("setoption name SyzygyProbeDepth value 0", "info string SyzygyProbeDepth set to 1"),
            ("setoption name SyzygyProbeDepth value 250", "info string SyzygyProbeDepth set to 100"),
            ("setoption name SyzygyProbeLimit value 9", "info string SyzygyProbeLimit set to 7"),
            ("setoption name SyzygyProbeLimit value -2", "info string SyzygyProbeLimit set to 0"),
            ("setoption name Syzygy50MoveRule value false", "info string Syzygy50MoveRule set to 0"),
            ("setoption name Syzygy50MoveRule value true", "info string Syzygy50MoveRule set to 1"),
            ("setoption name SyzygyProbeLimit value abc",
             'info string SyzygyProbeLimit: "abc" is not a number, the value in force stays'),
            ("setoption name Syzygy50MoveRule value TRUE", "info string Syzygy50MoveRule set to 1"),
            ("setoption name SyzygyPath value <empty>", "info string no Syzygy tables in use"),
        ]:
            e.send(line + "\nisready\n")
            self.assertEqual(e.until("readyok")[:-1], [reply], line)
        e.quit()

    def test_won_table_scores_below_mate_and_above_evaluations(self):
        # The queen takes the rook into a won KQvK: the table's win, above
        # any evaluation, below the mate scores (magnitude above 9899).
        e = self.start("engine64")
        info, move = self.search(e, "fen 8/8/8/8/8/2k5/8/KQ4r1 w - - 0 1", depth=4)
        self.assertEqual(move, "b1g1")
        score = int(SCORE.search(info[-1]).group(1))
        self.assertGreater(score, 9000)
        self.assertLessEqual(score, 9899)
        e.quit()

    def test_bad_folders_are_named_once_and_the_good_tables_play(self):
        root = self.workdir()
        good, partial, empty = (os.path.join(root, n) for n in ("good", "partial", "empty"))
        missing = os.path.join(root, "missing")
        for d in (good, partial, empty):
            os.mkdir(d)
        for table in ("KQvKR", "KQvK", "KRvK"):
            for kind in (".rtbw", ".rtbz"):
                shutil.copy(os.path.join(TABLES, table + kind), good)
        # partial: one table whole, one cut short, one WDL file without its
        # DTZ file, one file that is no table.
        for kind in (".rtbw", ".rtbz"):
            shutil.copy(os.path.join(TABLES, "KBvK" + kind), partial)
        with open(os.path.join(TABLES, "KQvKQ.rtbw"), "rb") as f:
            data = f.read()
        with open(os.path.join(partial, "KQvKQ.rtbw"), "wb") as f:
            f.write(data[:len(data) // 2])
        shutil.copy(os.path.join(TABLES, "KQvKQ.rtbz"), partial)
        shutil.copy(os.path.join(TABLES, "KNvK.rtbw"), partial)
        with open(os.path.join(partial, "KPvK.rtbw"), "wb") as f:
            f.write(b"\0" * 80)
        shutil.copy(os.path.join(TABLES, "KPvK.rtbz"), partial)

        e = self.start("engine64", path=":".join([missing, good, partial, empty]))
        self.assertEqual(self.loaded, [
            "info string SyzygyPath folder %s cannot be read" % missing,
            "info string SyzygyPath folder %s is partial: 3 of 4 tables incomplete or unreadable "
            "(KNvK: no DTZ file; KPvK: not a table; KQvKQ: incomplete)" % partial,
            "info string SyzygyPath folder %s holds no tables" % empty,
            "info string Syzygy tables of up to 4 pieces in use",
        ])
        # Play goes on with the tables that loaded: KQvKR from the good
        # folder.
        info, move = self.search(e, "fen 8/8/8/8/8/2k5/8/KQ4r1 w - - 0 1")
        self.assertEqual(move, "b1g1")
        self.assertGreater(int(TBHITS.search(info[-1]).group(1)), 0)
        e.quit()


    def test_damaged_tables_are_refused_and_their_endings_played(self):
        # Copies of the tables with one file's body damaged, keeping its
        # size and header: zeroed, random, or a few bytes flipped. Zeroed
        # and random bodies are refused and named; flipped bytes may pass
        # the check. Either way the engine probes those endings and
        # answers with legal moves, for both sides to move.
        import random
        rng = random.Random(41)
        endings = {
            "KQvKR": ["8/8/8/3k4/8/8/3r4/Q3K3 w - - 0 1", "8/8/8/3k4/8/8/3r4/Q3K3 b - - 0 1"],
            "KRvKR": ["3r4/8/8/3k4/8/8/8/R3K3 w - - 0 1", "3r4/8/8/3k4/8/8/8/R3K3 b - - 0 1"],
            "KPvK": ["8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", "8/4k3/8/8/8/8/4P3/4K3 b - - 0 1"],
            "KQvKP": ["8/8/8/3k4/8/8/2p5/Q3K3 w - - 0 1", "8/8/8/3k4/8/8/2p5/Q3K3 b - - 0 1"],
        }

        def zeroed(data):
            return data[:64] + bytes(len(data) - 64)

        def randomised(data):
            return data[:64] + bytes(rng.randrange(256) for _ in range(len(data) - 64))

        def flipped(data):
            data = bytearray(data)
            for _ in range(16):
                data[rng.randrange(5, len(data))] ^= 1 << rng.randrange(8)
            return bytes(data)

        cases = [  # (damage, files, whether every damaged table is named)
            (zeroed, ["KQvKR.rtbw", "KRvKR.rtbz"], True),
            (randomised, ["KPvK.rtbw", "KQvKP.rtbz"], True),
            (zeroed, ["KQvKP.rtbw", "KPvK.rtbz"], True),
            (randomised, ["KRvKR.rtbw", "KQvKR.rtbz"], True),
            (flipped, ["KQvKR.rtbw", "KQvKR.rtbz", "KPvK.rtbw", "KRvKR.rtbz"], False),
        ]
        judge = engines.Stockfish()
        self.addCleanup(judge.engine.quit)
        legal = {fen: judge.legal_moves(fen) for fens in endings.values() for fen in fens}
        for fens in endings.values():
            self.assertTrue(all(legal[fen] for fen in fens), fens)
        for damage, files, named in cases:
            with self.subTest(damage=damage.__name__, files=files):
                folder = os.path.join(self.workdir(), "tables")
                shutil.copytree(TABLES, folder)
                for name in files:
                    path = os.path.join(folder, name)
                    with open(path, "rb") as f:
                        data = f.read()
                    with open(path, "wb") as f:
                        f.write(damage(data))
                e = self.start("engine64", path=folder)
                self.assertEqual(self.loaded[-1], "info string Syzygy tables of up to 4 pieces in use")
                partial = [l for l in self.loaded if " is partial: " in l]
                if named:
                    self.assertEqual(len(partial), 1, self.loaded)
                    self.assertIn("folder %s is partial: %d of " % (folder, len(files)), partial[0])
                    for name in files:
                        kind = "WDL" if name.endswith(".rtbw") else "DTZ"
                        self.assertIn("%s: damaged %s file" % (name[:-5], kind), partial[0])
                for ending in sorted({n[:-5] for n in files}):
                    for fen in endings[ending]:
                        _, move = self.search(e, "fen " + fen, depth=6)
                        self.assertIn(move, legal[fen], fen)
                self.assertEqual(e.quit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
