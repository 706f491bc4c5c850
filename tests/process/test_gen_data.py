"""Training positions from self-play ("-gen_data FILE GAMES ...") as a user
runs them: every record of a file decoded here from its bytes and judged a
legal quiet position of a whole game with that game's result, the counts
the run prints checked against the file, the tablebases and other options
set on the command line, the same seed giving the same file, a killed run
leaving only whole games, and "-dump_data" printing the records as text.
"""
import os
import re
import signal
import struct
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
SYZYGY = os.path.join(harness.DATA, "syzygy")
TOTALS = re.compile(r"^gen_data: (\d+) games \(\+(\d+) =(\d+) -(\d+)\), (\d+) positions, [\d.]+ positions/s, "
                    r"[\d.]+ s, \d+ nodes/move, (\d+) openings dropped$")
PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING = range(1, 7)
LETTERS = " pnbrqk"


def decode(data):
    """The records of a file: dicts of the board (square: (colour, type)),
    side to move, score, result (0, 1, 2 from white's side), fifty, ply."""
    records = []
    for at in range(0, len(data), 32):
        r = data[at:at + 32]
        occupied, = struct.unpack_from("<Q", r, 0)
        squares = [sq for sq in range(64) if occupied >> sq & 1]
        nibbles = [(r[8 + n // 2] >> (4 * (n & 1))) & 15 for n in range(32)]
        board = {sq: (nibbles[n] >> 3, nibbles[n] & 7) for n, sq in enumerate(squares)}
        assert all(nibble == 0 for nibble in nibbles[len(squares):]), "an unused nibble is set"
        score, = struct.unpack_from("<h", r, 24)
        records.append({"board": board, "stm": r[27], "score": score, "result": r[26], "fifty": r[28],
                        "ply": r[29], "reserved": r[30:32]})
    return records


def attacked(board, sq, by):
    """Whether colour by attacks square sq."""
    f, r = sq % 8, sq // 8

    def piece(ff, rr):
        return board.get(rr * 8 + ff) if 0 <= ff < 8 and 0 <= rr < 8 else None

    pawn_rank = r - 1 if by == 0 else r + 1
    if any(piece(f + d, pawn_rank) == (by, PAWN) for d in (-1, 1)):
        return True
    jumps = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
    if any(piece(f + df, r + dr) == (by, KNIGHT) for df, dr in jumps):
        return True
    steps = [(df, dr) for df in (-1, 0, 1) for dr in (-1, 0, 1) if df or dr]
    if any(piece(f + df, r + dr) == (by, KING) for df, dr in steps):
        return True
    for df, dr in steps:
        sliders = (QUEEN, BISHOP) if df and dr else (QUEEN, ROOK)
        ff, rr = f + df, r + dr
        while 0 <= ff < 8 and 0 <= rr < 8:
            p = board.get(rr * 8 + ff)
            if p:
                if p[0] == by and p[1] in sliders:
                    return True
                break
            ff, rr = ff + df, rr + dr
    return False


def fen(record):
    """The FEN "-dump_data" writes for a record."""
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            p = record["board"].get(r * 8 + f)
            if not p:
                empty += 1
                continue
            row += (str(empty) if empty else "") + (LETTERS[p[1]].upper() if p[0] == 0 else LETTERS[p[1]])
            empty = 0
        rows.append(row + (str(empty) if empty else ""))
    return "%s %s - - %d %d" % ("/".join(rows), "wb"[record["stm"]], record["fifty"], record["ply"] // 2 + 1)


def games_of(records):
    """The records split into games: a game's plies rise (and stay at 255,
    where the field stops, in a longer game), the next game starts lower."""
    games = []
    for rec in records:
        last = games[-1][-1]["ply"] if games else None
        if last is None or rec["ply"] < last or rec["ply"] == last < 255:
            games.append([])
        games[-1].append(rec)
    return games


def has_table(board):
    """Whether tests/data/syzygy holds the table of the board's material
    (it holds some of the four-piece tables only)."""
    sides = ["K" + "".join(sorted((LETTERS[t].upper() for c, t in board.values() if c == colour and t != KING),
                                  key="QRBNP".index)) for colour in (0, 1)]
    return any(os.path.exists(os.path.join(SYZYGY, "%sv%s.rtbw" % (a, b))) for a, b in (sides, sides[::-1]))


class GenData(engines.ProgramTest):
    def setUp(self):
        super().setUp()
        if PROGRAM not in engines.programs():
            self.skipTest(PROGRAM + " is not built")
        self.cwd = self.workdir()

    def gen(self, name, games, *settings, timeout=300):
        return engines.run(PROGRAM, "", args=["-gen_data", name, str(games), *settings], cwd=self.cwd,
                           timeout=timeout)

    def data(self, name):
        with open(os.path.join(self.cwd, name), "rb") as f:
            return f.read()

    def assert_legal_records(self, records, plies):
        for k, rec in enumerate(records):
            where = "record %d: %s" % (k, fen(rec))
            board, stm = rec["board"], rec["stm"]
            self.assertLessEqual(len(board), 32, where)
            self.assertTrue(all(1 <= t <= 6 for _, t in board.values()), where)
            kings = {c: [sq for sq, p in board.items() if p == (c, KING)] for c in (0, 1)}
            self.assertEqual((len(kings[0]), len(kings[1])), (1, 1), where)
            self.assertFalse([sq for sq, p in board.items() if p[1] == PAWN and sq // 8 in (0, 7)], where)
            self.assertIn(stm, (0, 1), where)
            # Neither king attacked: the other side's would be illegal, and
            # the mover's is a position the generator leaves out.
            self.assertFalse(attacked(board, kings[1 - stm][0], stm), where)
            self.assertFalse(attacked(board, kings[stm][0], 1 - stm), where)
            # From the initial position white moves at the even plies.
            self.assertGreaterEqual(rec["ply"], plies, where)
            if rec["ply"] < 255:
                self.assertEqual(rec["ply"] % 2, stm, where)
            self.assertLess(rec["fifty"], 100, where)
            self.assertLess(abs(rec["score"]), 9730, where)  # no mate or table score
            self.assertIn(rec["result"], (0, 1, 2), where)
            self.assertEqual(rec["reserved"], b"\0\0", where)

    def test_a_run_with_tables_writes_legal_whole_games_with_their_results(self):
        status, out = self.gen("t.vpk", 16, "nodes", "1000", "seed", "5", "option", "SyzygyPath=" + SYZYGY,
                               "option", "Hash=4")
        self.assertEqual(status, 0, out)
        self.assertEqual(out[:3], ["info string Syzygy tables of up to 4 pieces in use",
                                   "info string Hash size set to 4M bytes",
                                   "gen_data t.vpk: 16 games, nodes 1000, plies 8, seed 5"])
        totals = TOTALS.match(out[-1])
        self.assertTrue(totals, out)
        self.assertEqual(len(out), 4, out)
        data = self.data("t.vpk")
        self.assertEqual(len(data) % 32, 0)
        records = decode(data)
        self.assertEqual(len(records), int(totals.group(5)))
        self.assert_legal_records(records, 8)
        # A position the tables answer ends the game before it is searched.
        self.assertFalse([fen(r) for r in records if len(r["board"]) <= 4 and has_table(r["board"])])
        games = games_of(records)
        self.assertEqual(len(games), 16)
        for game in games:
            self.assertEqual({r["result"] for r in game}, {game[0]["result"]}, "results differ within a game")
        wins, draws, losses = (sum(g[0]["result"] == v for g in games) for v in (2, 1, 0))
        self.assertEqual((wins, draws, losses), tuple(int(totals.group(i)) for i in (2, 3, 4)))
        # The winner's scores lead at the end of nearly every won game.
        decisive = [g for g in games if g[0]["result"] != 1]
        agree = [g for g in decisive if (g[-1]["score"] > 0) == (g[0]["result"] == 2)]
        self.assertGreaterEqual(len(agree), 0.8 * len(decisive))
        self.assertTrue(decisive)

        # The dump prints every record as the bytes say, or the first N.
        status, lines = engines.run(PROGRAM, "", args=["-dump_data", "t.vpk"], cwd=self.cwd)
        self.assertEqual(status, 0)
        expected = ["%s | %d | %s" % (fen(r), r["score"], ("0.0", "0.5", "1.0")[r["result"]]) for r in records]
        self.assertEqual(lines, expected)
        status, lines = engines.run(PROGRAM, "", args=["-dump_data", "t.vpk", "5"], cwd=self.cwd)
        self.assertEqual((status, lines), (0, expected[:5]))
        # No log file beside the data: many runs share a folder.
        self.assertIsNone(engines.log_lines(self.cwd))

    def test_the_same_seed_gives_the_same_file_and_runs_append(self):
        for name, settings in (("a.vpk", ["seed", "9"]), ("b.vpk", ["seed", "9"]), ("c.vpk", ["seed", "10"]),
                               ("d.vpk", ["seed", "9", "depth", "3"]), ("e.vpk", ["depth", "3", "seed", "9"])):
            status, out = self.gen(name, 3, "nodes", "800", *settings)
            self.assertEqual(status, 0, out)
        self.assertEqual(out[0], "gen_data e.vpk: 3 games, depth 3, plies 8, seed 9")
        a = self.data("a.vpk")
        self.assertTrue(a)
        self.assertEqual(a, self.data("b.vpk"))
        self.assertNotEqual(a[:64], self.data("c.vpk")[:64])
        self.assertEqual(self.data("d.vpk"), self.data("e.vpk"))
        self.assertNotEqual(a, self.data("d.vpk"))
        # Games are written one by one, appended to what the file holds.
        status, _ = self.gen("f.vpk", 2, "nodes", "800", "seed", "9")
        two = self.data("f.vpk")
        self.assertTrue(a.startswith(two) and len(two) < len(a))
        status, _ = self.gen("f.vpk", 3, "nodes", "800", "seed", "9")
        self.assertEqual(self.data("f.vpk"), two + a)

    def test_a_killed_run_leaves_whole_games(self):
        path = os.path.join(self.cwd, "k.vpk")
        proc = subprocess.Popen(harness.command(PROGRAM, ["-gen_data", "k.vpk", "100000", "nodes", "600",
                                                          "seed", "4"]),
                                cwd=self.cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        try:
            deadline = time.time() + 120
            while time.time() < deadline and (not os.path.exists(path) or os.path.getsize(path) < 40 * 32 * 5):
                time.sleep(0.05)
            time.sleep(0.37)  # somewhere inside a game
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            proc.stdin.close()
        data = self.data("k.vpk")
        self.assertEqual(len(data) % 32, 0)
        records = decode(data)
        self.assert_legal_records(records, 8)
        count = len(games_of(records))
        self.assertGreaterEqual(count, 3)
        # The same seed played to that many games writes exactly the file
        # left: it ended where a game ended.
        status, out = self.gen("r.vpk", count, "nodes", "600", "seed", "4")
        self.assertEqual(status, 0, out)
        self.assertEqual(self.data("r.vpk"), data)

    def test_faults_of_the_command_line_and_the_files(self):
        with open(os.path.join(self.cwd, "cut.vpk"), "wb") as f:
            f.write(b"\1" * 40)
        with open(os.path.join(self.cwd, "bad.vpk"), "wb") as f:
            f.write(b"\0" * 32 + b"\xff" * 32)
        cases = [
            (["-gen_data", "x.vpk", "4", "option", "NoSuchOption=3"], "-gen_data: no option NoSuchOption"),
            (["-gen_data", "x.vpk", "4", "option", "Hash"], "-gen_data: option Hash is not NAME=VALUE"),
            (["-gen_data", "x.vpk", "many"], "-gen_data: the number of games (many) is not a whole number above 0"),
            (["-gen_data", "x.vpk", "0"], "-gen_data: the number of games (0) is not a whole number above 0"),
            (["-gen_data", "x.vpk", "4", "speed", "3"],
             "-gen_data: no setting speed (nodes, depth, plies, seed, option)"),
            (["-gen_data", "x.vpk", "4", "nodes", "-5"],
             "-gen_data: nodes -5 is not a whole number from 1 to 1000000000"),
            (["-gen_data", "x.vpk", "4", "depth", "99"],
             "-gen_data: depth 99 is not a whole number from 1 to 60"),
            (["-gen_data", "x.vpk", "4", "plies"], "-gen_data: plies needs a value"),
            (["-gen_data", "cut.vpk", "4"], "cut.vpk: 40 bytes, not whole records of 32: cut it to 32 bytes first"),
            (["-gen_data", "no/such/dir/x.vpk", "1"], "can't open no/such/dir/x.vpk"),
            (["-dump_data", "missing.vpk"], "can't open missing.vpk"),
            (["-dump_data", "cut.vpk"], "cut.vpk: 40 bytes, not whole records of 32"),
            (["-dump_data", "bad.vpk"], "bad.vpk: record 2 is malformed"),
        ]
        for args, message in cases:
            status, out = engines.run(PROGRAM, "", args=args, cwd=self.cwd, timeout=60)
            self.assertEqual(status, 1, args)
            self.assertEqual(out[-1], message, args)
            self.assertFalse(os.path.exists(os.path.join(self.cwd, "x.vpk")), args)
        with open(os.path.join(self.cwd, "cut.vpk"), "rb") as f:
            self.assertEqual(f.read(), b"\1" * 40, "a refused file was changed")


if __name__ == "__main__":
    unittest.main()
