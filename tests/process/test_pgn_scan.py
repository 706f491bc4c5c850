"""The PGN scans ("-scan_pgn1/2/3 FILE") on two match-runner collections:
the training positions of modes 2 and 3 line by line against an
independent reading (pgn-extract for the replay), the games of mode 1
read back by pgn-extract, and the one-line refusals with status 1."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402
import pgn_reference  # noqa: E402

DATA = os.path.join(engines.ROOT, "tests", "data")
# 713 scored games, all drawn, comments across lines, "{ book }"; and 60
# self-play games from set-up positions with mate scores, one without moves.
FILES = ["cutechess_fastchess_vs_feeks.pgn", "cutechess_avalanche_selfplay.pgn"]


def scan(program, mode, path, cwd):
    """(exit status, printed lines, lines of the output file)."""
    r = subprocess.run(engines.command(program, ["-scan_pgn%d" % mode, path]), cwd=cwd,
                       stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=120 * engines.slowdown(program))
    out = os.path.join(cwd, "tmp.pgn" if mode == 1 else "tmp.epd")
    lines = None
    if os.path.exists(out):
        with open(out) as f:
            lines = f.read().split("\n")
    return r.returncode, r.stdout.decode().splitlines(), lines


def movetext(path):
    """The games of a PGN file as pgn-extract reads them: moves and result."""
    r = subprocess.run([pgn_reference.PGN_EXTRACT, "-s", "-C", "-N", "-V", "--notags", "-w", "1000000",
                        path], capture_output=True, check=True)
    return [l for l in r.stdout.decode().split("\n") if l.strip()]


class PgnScan(engines.ProgramTest):
    def test_training_positions_match_an_independent_reading(self):
        for name in FILES:
            path = os.path.join(DATA, name)
            for mode in (2, 3):
                expected, totals = pgn_reference.expected(mode, path)
                self.assertGreater(len(expected), 2000, name)
                for program in engines.programs():
                    with self.subTest(program=program, file=name, mode=mode):
                        status, printed, lines = scan(program, mode, path, self.workdir())
                        self.assertEqual(status, 0)
                        self.assertEqual(printed[-1], totals)
                        # The positions, then the line end the scan ends with.
                        self.assertEqual(lines[:-2], expected)
                        self.assertEqual(lines[-2:], ["", ""])

    def test_games_read_back_by_pgn_extract(self):
        for name in FILES:
            path = os.path.join(DATA, name)
            source = movetext(path)
            for program in engines.programs():
                with self.subTest(program=program, file=name):
                    cwd = self.workdir()
                    status, printed, _ = scan(program, 1, path, cwd)
                    self.assertEqual(status, 0)
                    self.assertRegex(printed[-1], r"^games= %d, positions= \d+$" % len(source))
                    self.assertEqual(movetext(os.path.join(cwd, "tmp.pgn")), source)

    def test_files_that_cannot_be_used_fail_in_one_line(self):
        # Every batch tool, given a file it cannot use (missing, a folder,
        # its own output, no positions) or a standard output where every
        # write fails: one line says why, the status is 1, and the files
        # a run writes are left as the last run left them.
        program = engines.programs()[0]
        cwd = self.workdir()
        os.mkdir(os.path.join(cwd, "folder"))
        with open(os.path.join(cwd, "empty.epd"), "w") as f:
            f.write("# nothing but a comment\n\n")
        with open(os.path.join(cwd, "train.epd"), "w") as f:
            f.write("4k3/8/8/8/8/8/8/R3K3 w - - bm Ra2; tune 1.0;\n" * 20)
        outputs = {name: "%s of the last run\n" % name
                   for name in ("tmp.pgn", "tmp.epd", "unsolved.epd", "tune.log", "tune.params")}
        outputs["tmp.pgn"] = '[Event "a"]\n\n1. e4 {+0.10/3} *\n'
        for name, text in outputs.items():
            with open(os.path.join(cwd, name), "w") as f:
                f.write(text)
        full = "standard output: No space left on device"
        cases = [
            (["-scan_pgn2", "missing.pgn"], "cannot open missing.pgn"),
            (["-scan_pgn1", "folder"], "cannot read folder: Is a directory"),
            (["-scan_pgn3", "folder"], "cannot read folder: Is a directory"),
            (["-scan_pgn1", "tmp.pgn"],
             "tmp.pgn is the output file of this scan: choose another name for the games"),
            (["-anepd", "missing.epd"], ["Analyzing missing.epd...", "cannot open missing.epd"]),
            (["-anepd", "folder"], ["Analyzing folder...", "cannot read folder: Is a directory"]),
            (["-tune", "missing.epd"], "cannot open missing.epd"),
            (["-tune", "folder"], "cannot read folder: Is a directory"),
            (["-tune", "empty.epd"], "no positions in empty.epd"),
            (["-tune_mse", "missing.epd"], "cannot open missing.epd"),
            (["-tune_mse", "folder"], "cannot read folder: Is a directory"),
            (["-anepd", "train.epd", "-d", "2", ">/dev/full"], full),
            (["-tune_mse", "train.epd", ">/dev/full"], full),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                full_disk = args[-1] == ">/dev/full"
                if full_disk and not os.path.exists("/dev/full"):
                    continue
                with open("/dev/full" if full_disk else os.devnull, "wb") as out:
                    r = subprocess.run(engines.command(program, [a for a in args if a[0] != ">"] + ["-nolog"]),
                                       cwd=cwd, stdin=subprocess.DEVNULL,
                                       stdout=out if full_disk else subprocess.PIPE, stderr=subprocess.PIPE,
                                       timeout=120 * engines.slowdown(program))
                printed = (r.stderr if full_disk else r.stdout).decode().splitlines()
                self.assertEqual((r.returncode, printed),
                                 (1, expected if isinstance(expected, list) else [expected]))
                for name, text in outputs.items():
                    with open(os.path.join(cwd, name)) as f:
                        self.assertEqual(f.read(), text, name)

    def test_writes_to_a_full_disk_fail_in_one_line(self):
        # Every file a tool writes, pointed at /dev/full where every write
        # fails: one line names the file and the reason, and the status is 1.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        program = engines.programs()[0]
        path = os.path.join(DATA, FILES[0])
        cwd = self.workdir()
        with open(os.path.join(cwd, "few.epd"), "w") as f:
            f.write("4k3/8/8/8/8/8/8/R3K3 w - - bm Ra2; tune 1.0;\n" * 20)
        cases = [
            (["-scan_pgn1", path], "tmp.pgn"),
            (["-scan_pgn2", path], "tmp.epd"),
            (["-scan_pgn3", path], "tmp.epd"),
            (["-tune", "few.epd"], "tune.log"),
            (["-anepd", "few.epd", "-d", "2"], "unsolved.epd"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                target = os.path.join(cwd, name)
                os.symlink("/dev/full", target)
                status, printed = engines.run(program, "", args=args + ["-nolog"], cwd=cwd)
                os.remove(target)
                self.assertEqual(status, 1)
                failed = [l for l in printed if l.startswith(name + ":")]
                self.assertEqual(failed, [name + ": No space left on device"])
                self.assertFalse([l for l in printed if l.startswith("games= ")])


if __name__ == "__main__":
    unittest.main()
