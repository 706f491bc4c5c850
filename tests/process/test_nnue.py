"""The network evaluation as a user reaches it: the embedded net is the
repository's file (and the programs score it as the file's formula does,
worked here in Python), the options "Use NNUE" and "EvalFile" switch and
load, a net file that cannot be used is refused in one line with the net
in force kept and the engine searching on, the console "ev" shows the
net's score, and switching the net on and off in the middle of a game
changes the searches and back."""
import glob
import hashlib
import os
import re
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
import harness  # noqa: E402

ROOT = harness.ROOT
MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
NNUE_LINE = re.compile(r"^nnue= (-?\d+) \(net (\S+?)(, embedded)?, width (\d+), Use NNUE (on|off)\)$")
PIECES = "pnbrqk"


def fastest():
    found = engines.programs()
    return "engine64-popcnt" if "engine64-popcnt" in found else found[0]


# The net built into the programs: its name and hidden width.
EMBEDDED_NAME, EMBEDDED_WIDTH = engines.embedded_net()


class Net:
    """A net file read by the format's description, and its integer
    forward pass: an implementation independent of the engine's."""

    def __init__(self, data):
        magic, self.n, act, self.qa, self.qb, self.scale = struct.unpack_from("<4sIIIIi", data, 0)
        assert magic == b"VNN1" and act == 0
        n = self.n
        at = 24
        self.w = struct.unpack_from("<%dh" % (768 * n), data, at)
        at += 2 * 768 * n
        self.bias = struct.unpack_from("<%dh" % n, data, at)
        at += 2 * n
        self.out = struct.unpack_from("<%dh" % (2 * n), data, at)
        at += 4 * n
        (self.out_bias,) = struct.unpack_from("<i", data, at)

    def evaluate(self, fen):
        board, stm = fen.split()[:2]
        pieces = []
        for r, row in enumerate(board.split("/")):
            f = 0
            for ch in row:
                if ch.isdigit():
                    f += int(ch)
                    continue
                pieces.append((0 if ch.isupper() else 1, PIECES.index(ch.lower()) + 1, (7 - r) * 8 + f))
                f += 1
        acc = []
        for persp in (0, 1):
            a = list(self.bias)
            for c, t, sq in pieces:
                index = (0 if c == persp else 384) + (t - 1) * 64 + (sq if persp == 0 else sq ^ 56)
                col = self.w[index * self.n:(index + 1) * self.n]
                a = [((x + y + 32768) & 0xFFFF) - 32768 for x, y in zip(a, col)]
            acc.append(a)
        us = 0 if stm == "w" else 1
        clip = lambda x: min(max(x, 0), self.qa)  # noqa: E731
        total = sum(clip(x) * o for x, o in zip(acc[us], self.out[:self.n]))
        total += sum(clip(x) * o for x, o in zip(acc[1 - us], self.out[self.n:]))
        v = (total + self.out_bias) * self.scale
        d = self.qa * self.qb
        q = abs(v) // d  # C's division truncates toward zero
        return max(-9000, min(9000, q if v >= 0 else -q))


def console_nnue(program, fens, args=(), cwd=None):
    """The "nnue=" line of "ev" for each position, parsed."""
    text = "".join("fen %s\nev\n" % f for f in fens) + "quit\n"
    status, lines = engines.run(program, text, args=["-c", "-nolog", *args], cwd=cwd)
    found = [NNUE_LINE.match(l) for l in lines if l.startswith("nnue=")]
    return [m.groups() if m else None for m in found]


def dev_net(cwd, width, seed):
    path = os.path.join(cwd, "dev%d.nnue" % width)
    subprocess.run([sys.executable, os.path.join(ROOT, "campaign", "make_dev_net.py"), "--width", str(width),
                    "--seed", str(seed), "--out", path], check=True, capture_output=True)
    return path


def between(e, command, last):
    """The lines a command prints before the answer to "isready"."""
    e.tell(command)
    e.tell("isready")
    return e.until("readyok")[:-1]


def search(e, fen, depth):
    """(nodes, score, best move) of a fixed-depth search from an empty table."""
    e.tell("setoption name Clear Hash")
    e.tell("position fen %s" % fen)
    e.tell("go depth %d" % depth)
    lines = e.until("bestmove", timeout=120)
    info = [l for l in lines if " nodes " in l and " score " in l][-1]
    nodes = int(re.search(r" nodes (\d+)", info).group(1))
    score = re.search(r" score (cp -?\d+|mate -?\d+)", info).group(1)
    return nodes, score, lines[-1].split()[1]


class EmbeddedNet(engines.ProgramTest):

    def test_the_embedded_net_is_the_repositorys_file_and_scores_by_the_formula(self):
        r = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "embed_net.py"), "--check"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        name = EMBEDDED_NAME
        with open(os.path.join(ROOT, "nets", name), "rb") as f:
            data = f.read()
        self.assertEqual(name, "vorn-%s.nnue" % hashlib.sha256(data).hexdigest()[:12])
        self.assertLessEqual(len(data), 2 << 20)
        net = Net(data)
        fens = [engines.START_FEN, MIDDLEGAME, "8/8/1KP5/3r4/8/8/8/k7 w - - 0 1",
                "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                "4k3/8/8/8/8/8/8/4K2R b K - 0 1"]
        want = [net.evaluate(f) for f in fens]
        for program in engines.programs():
            with self.subTest(program):
                got = console_nnue(program, fens)
                self.assertEqual([g[1] for g in got], [name] * len(fens))
                self.assertEqual([int(g[0]) for g in got], want)
                self.assertTrue(all(g[2] and g[3] == str(net.n) and g[4] == "off" for g in got), got)

    def test_the_console_and_the_switches_load_another_net(self):
        cwd = self.workdir()
        path = dev_net(cwd, 256, 2)
        with open(path, "rb") as f:
            net = Net(f.read())
        program = fastest()
        got = console_nnue(program, [MIDDLEGAME], ["-evalfile", path, "-nnue"], cwd=cwd)
        self.assertEqual(got, [(str(net.evaluate(MIDDLEGAME)), path, None, "256", "on")])
        # A file the switch cannot use ends the program before anything runs.
        status, lines = engines.run(program, "quit\n", args=["-nolog", "-evalfile", "missing.nnue"], cwd=cwd)
        self.assertEqual(status, 1)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("missing.nnue refused", lines[0])


    def test_a_net_the_trainer_writes_loads_and_scores_by_the_formula(self):
        cwd = self.workdir()
        program = fastest()
        status, lines = engines.run(program, "", cwd=cwd, timeout=120, args=[
            "-train_nnue", "trained.nnue", os.path.join(harness.DATA, "nnue_positions.txt"),
            "hidden", "32", "passes", "2", "threads", "2"])
        self.assertEqual(status, 0, lines[-3:])
        path = os.path.join(cwd, "trained.nnue")
        with open(path, "rb") as f:
            net = Net(f.read())
        fens = [engines.START_FEN, MIDDLEGAME, "8/8/1KP5/3r4/8/8/8/k7 w - - 0 1"]
        got = console_nnue(program, fens, ["-evalfile", path], cwd=cwd)
        self.assertEqual([int(g[0]) for g in got], [net.evaluate(f) for f in fens])
        self.assertEqual({g[3] for g in got}, {"32"})


class EvalFileOption(engines.ProgramTest):

    def test_files_that_are_no_net_are_refused_in_one_line_and_the_net_stays(self):
        cwd = self.workdir()
        good = dev_net(cwd, 256, 3)
        with open(good, "rb") as f:
            data = f.read()
        bad = {
            "missing": os.path.join(cwd, "no-such.nnue"),
            "a folder": cwd,
            "empty": b"",
            "truncated": data[:-1],
            "one byte more": data + b"\0",
            "header only": data[:24],
            "wrong magic": b"VNN2" + data[4:],
            "width not a multiple of 16": data[:4] + struct.pack("<I", 250) + data[8:],
            "unknown activation": data[:8] + struct.pack("<I", 1) + data[12:],
            "a text file": b"VNN1 is not a net\n" * 40,
            "a named pipe nobody writes to": os.path.join(cwd, "pipe.nnue"),
        }
        os.mkfifo(bad["a named pipe nobody writes to"])
        program = fastest()
        with harness.Engine(program, ["-nolog"], cwd=cwd, timeout=60) as e:
            e.tell("uci")
            e.until("uciok")
            self.assertEqual(between(e, "setoption name EvalFile value %s" % good, "readyok"),
                             ["info string net %s in force, width 256" % good])
            self.assertEqual(between(e, "setoption name Use NNUE value true", "readyok"),
                             ["info string Use NNUE set to 1, net %s, width 256" % good])
            kept = search(e, MIDDLEGAME, 6)
            for what, content in bad.items():
                with self.subTest(what):
                    if isinstance(content, bytes):
                        path = os.path.join(cwd, "bad.nnue")
                        with open(path, "wb") as f:
                            f.write(content)
                    else:
                        path = content
                    lines = between(e, "setoption name EvalFile value %s" % path, "readyok")
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("info string net %s refused: " % path), lines)
                    self.assertTrue(lines[0].endswith("; the net in force stays"), lines)
                    # The search goes on with the net that was in force.
                    self.assertEqual(search(e, MIDDLEGAME, 6), kept)
            # An empty value puts the embedded net back.
            self.assertEqual(between(e, "setoption name EvalFile value", "readyok"),
                             ["info string net %s (embedded) in force, width %d" % (EMBEDDED_NAME, EMBEDDED_WIDTH)])
            self.assertNotEqual(search(e, MIDDLEGAME, 6), kept)
            self.assertEqual(e.quit(timeout=30), 0)


class SwitchingInAGame(engines.ProgramTest):

    def test_use_nnue_on_and_off_between_the_moves_of_a_game(self):
        program = fastest()
        fen = MIDDLEGAME
        with harness.Engine(program, ["-nolog"], timeout=60) as e:
            e.tell("uci")
            e.until("uciok")
            e.tell("ucinewgame")
            built_in = search(e, fen, 7)
            between(e, "setoption name Use NNUE value true", "readyok")
            net = search(e, fen, 7)
            self.assertNotEqual(net[:2], built_in[:2])
            # A game goes on under the net, then without it.
            e.tell("position fen %s moves %s" % (fen, net[2]))
            e.tell("go depth 5")
            reply = e.until("bestmove")[-1].split()[1]
            self.assertNotIn(reply, ("0000", "(none)"))
            between(e, "setoption name Use NNUE value false", "readyok")
            self.assertEqual(search(e, fen, 7), built_in)
            between(e, "setoption name Use NNUE value true", "readyok")
            self.assertEqual(search(e, fen, 7), net)
            self.assertEqual(e.quit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
