"""Stockfish as the rules referee of the tests and the game harness.

Only stockfish's move lister ("go perft 1") and board print ("d") are
used, so its playing strength plays no part in what is judged here.
Python 3 standard library only.
"""
import os
import queue
import re
import shutil
import subprocess
import threading
import time

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def find_stockfish():
    for candidate in (os.environ.get("STOCKFISH"), shutil.which("stockfish"), "/usr/games/stockfish"):
        if candidate and os.path.exists(candidate):
            return candidate
    return None


class UciProcess:
    """A program spoken to in UCI through pipes. Output lines are collected
    by a reader thread, so every read has a time-out."""

    def __init__(self, command, cwd=None):
        self.command = command
        self.proc = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        """Sends one or more lines; False when the program has gone."""
        try:
            self.proc.stdin.write((text + "\n").encode())
            self.proc.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError):
            return False

    def line(self, timeout):
        """The next line; None at end of output; TimeoutError on time-out."""
        try:
            return self.lines.get(timeout=max(timeout, 0.0))
        except queue.Empty:
            raise TimeoutError("no output within %.1f s" % timeout)

    def until(self, predicate, timeout):
        """Lines up to and including the first one that satisfies predicate
        (a function or a prefix). None when the output ends first;
        TimeoutError on time-out."""
        test = predicate if callable(predicate) else (lambda l: l.startswith(predicate))
        deadline = time.monotonic() + timeout
        got = []
        while True:
            line = self.line(deadline - time.monotonic())
            if line is None:
                return None
            got.append(line)
            if test(line):
                return got

    def alive(self):
        return self.proc.poll() is None

    def close(self, timeout=5.0):
        """Sends quit and waits; kills the program if it does not end.
        The exit status, or None when it had to be killed."""
        self.send("quit")
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None


def position_command(moves, fen=None):
    text = "position " + ("fen " + fen if fen else "startpos")
    return text + (" moves " + " ".join(moves) if moves else "")


class Referee:
    """Legal moves and positions as stockfish sees them."""

    def __init__(self, path=None):
        path = path or find_stockfish()
        if not path:
            raise RuntimeError("stockfish is not installed")
        self.uci = UciProcess([path])
        self.uci.send("uci")
        if self.uci.until("uciok", 30) is None:
            raise RuntimeError("stockfish did not start")

    def _ask(self, position, command, last):
        self.uci.send(position)
        self.uci.send(command)
        got = self.uci.until(last, 30)
        if got is None:
            raise RuntimeError("stockfish ended")
        return got

    def legal_moves(self, position):
        """The legal moves (coordinate texts) after a "position" line."""
        moves = set()
        for line in self._ask(position, "go perft 1", "Nodes searched"):
            m = re.fullmatch(r"([a-h][1-8][a-h][1-8][qrbn]?): 1", line)
            if m:
                moves.add(m.group(1))
        return moves

    def fen(self, position):
        """(FEN, side to move in check) after a "position" line."""
        fen, check = None, None
        for line in self._ask(position, "d", "Checkers:"):
            if line.startswith("Fen: "):
                fen = line[5:].strip()
            elif line.startswith("Checkers:"):
                check = bool(line[9:].strip())
        return fen, check

    def close(self):
        self.uci.close()


def normal_epd(fen):
    """The first four FEN fields, with an en passant square kept only when
    a pawn of the side to move stands beside the pawn that just advanced
    two squares (programs differ in whether they write the others)."""
    placement, side, rights, ep = fen.split()[:4]
    if ep != "-":
        board = board_of(placement)
        file, rank = "abcdefgh".index(ep[0]), int(ep[1])
        pawn_rank = rank - 1 if side == "w" else rank + 1
        mine = "P" if side == "w" else "p"
        beside = [board.get((f, pawn_rank)) for f in (file - 1, file + 1) if 0 <= f < 8]
        if mine not in beside:
            ep = "-"
    return " ".join([placement, side, rights, ep])


def board_of(placement):
    """(file 0-7, rank 1-8) -> piece letter."""
    board = {}
    for r, row in enumerate(placement.split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[(f, 8 - r)] = ch
                f += 1
    return board


def insufficient_material(fen):
    """No sequence of legal moves can mate: bare kings, one minor piece,
    or bishops that all stand on squares of one colour."""
    board = board_of(fen.split()[0])
    others = [(sq, p) for sq, p in board.items() if p not in "Kk"]
    if any(p in "PpRrQq" for _, p in others):
        return False
    if len(others) <= 1:
        return True
    if all(p in "Bb" for _, p in others):
        return len({(f + r) % 2 for (f, r), _ in others}) == 1
    return False
