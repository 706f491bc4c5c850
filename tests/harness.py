"""Running programs through pipes: what the process tests, the game
harness, the benchmarks and the scripts share.

- Where things are: ROOT (the source tree), BUILD (the build directory,
  from the environment variable VORN_BUILD_DIR, which ctest sets; by
  default build/ under the source tree), DATA (tests/data).
- How a built program is started: command(). engine32 is a 32-bit x86
  program; where the kernel cannot run 32-bit programs (some virtual
  machines switch that emulation off) it runs under qemu-i386 user-mode
  emulation, which runs the same binary unchanged, and slowdown() says by
  how much longer to wait for it.
- Engine: one running program with its standard input and output as
  pipes; a reader thread collects the output, so every read can time out.
- Stockfish: Debian's stockfish as move lister, perft counter and board,
  the oracle of the tests. Only "go perft" and "d" are used, so its
  playing strength plays no part in what is judged.

Python 3 standard library only.
"""
import atexit
import math
import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("VORN_BUILD_DIR", os.path.join(ROOT, "build")))
DATA = os.path.join(ROOT, "tests", "data")
PROGRAMS = ["engine32", "engine64", "engine64-popcnt"]

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
START_EPD = " ".join(START_FEN.split()[:4])  # as the engine writes positions


def set_build(path):
    """Uses the programs of another build directory from now on."""
    global BUILD, _native32
    BUILD = os.path.abspath(path)
    _native32 = None


def find_program(name, path=None):
    """An installed program: path when given and present, else name on the
    search path or in Debian's /usr/games; None when there is none."""
    for candidate in (path, shutil.which(name), "/usr/games/" + name):
        if candidate and os.path.exists(candidate):
            return candidate
    return None


def find_stockfish(path=None):
    """The stockfish program (path, else $STOCKFISH, else installed)."""
    return find_program("stockfish", path or os.environ.get("STOCKFISH"))


_native32 = None
_temp_dirs = []


def scratch_dir():
    """A fresh working directory, removed when the process ends."""
    path = tempfile.mkdtemp(prefix="vorn-")
    _temp_dirs.append(path)
    return path


@atexit.register
def _remove_scratch_dirs():
    for path in _temp_dirs:
        shutil.rmtree(path, ignore_errors=True)


def native_32bit_ok():
    """Whether this kernel executes 32-bit x86 programs itself."""
    global _native32
    if _native32 is None:
        path = os.path.join(BUILD, "engine32")
        try:
            r = subprocess.run([path, "-quiet", "-nolog"], input=b"quit\n",
                               capture_output=True, timeout=20,
                               cwd=tempfile.gettempdir())
            _native32 = r.returncode == 0
        except OSError:
            _native32 = False
    return _native32


def programs():
    """The Linux programs that were built."""
    return [p for p in PROGRAMS if os.path.exists(os.path.join(BUILD, p))]


def command(program, args=()):
    """The command line that runs a built program with args."""
    path = os.path.join(BUILD, program)
    if program == "engine32" and not native_32bit_ok():
        qemu = shutil.which("qemu-i386")
        if not qemu:
            raise RuntimeError("engine32 needs 32-bit support or qemu-i386")
        return [qemu, path, *args]
    return [path, *args]


def slowdown(program):
    """How much slower a program runs here (emulated engine32 is slower)."""
    return 10.0 if program == "engine32" and not native_32bit_ok() else 1.0


class NoLine(AssertionError):
    """No output line matched: the output ended (ended is True) or the
    time ran out first. got holds the lines read meanwhile."""

    def __init__(self, message, ended, got):
        super().__init__(message)
        self.ended, self.got = ended, got


class Engine:
    """One running program with its standard input and output as pipes.

    program is the name of a built program (started by command(), its
    waits stretched by slowdown()) or a whole command line (a list).
    timeout is the wait, in seconds, of line(), until() and wait() when
    they are given none; math.inf waits without a limit."""

    def __init__(self, program, args=(), cwd=None, env=None, stderr=subprocess.PIPE,
                 timeout=10.0):
        if isinstance(program, str):
            self.program, argv, self.slowdown = program, command(program, args), slowdown(program)
        else:
            argv = [*program, *args]
            self.program, self.slowdown = os.path.basename(argv[0]), 1.0
        self.cwd = cwd or scratch_dir()
        self.timeout = timeout
        self.proc = subprocess.Popen(argv, cwd=self.cwd, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=stderr)
        self.lines = queue.Queue()
        self.seen = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def _stretched(self, timeout):
        timeout = self.timeout if timeout is None else timeout
        return None if timeout == math.inf else timeout * self.slowdown

    def send(self, text):
        """Writes text as it is (one write, str or bytes), flushed."""
        self.proc.stdin.write(text.encode() if isinstance(text, str) else text)
        self.proc.stdin.flush()

    def tell(self, text):
        """Sends text as one line; False when the program's input is gone."""
        try:
            self.send(text + "\n")
            return True
        except (OSError, ValueError):
            return False

    def _next(self, seconds):
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            return None
        if line is not None:
            self.seen.append(line)
        return line

    def line(self, timeout=None):
        """The next output line, or None at end of output or time-out."""
        return self._next(self._stretched(timeout))

    def line_within(self, seconds):
        """The next output line if one arrives within seconds of real time
        (not stretched for slow programs), else None. For checks that
        nothing is printed, where a short look is enough."""
        return self._next(seconds)

    def until(self, predicate, timeout=None):
        """Lines up to and including the first that satisfies predicate
        (a function or a prefix text); raises NoLine (an AssertionError)
        when the output ends or the time runs out first."""
        test = predicate if callable(predicate) else (lambda l: l.startswith(predicate))
        limit = self._stretched(timeout)
        deadline = None if limit is None else time.time() + limit
        got = []
        while True:
            left = None if deadline is None else deadline - time.time()
            line = self._next(None if left is None else max(left, 0.01))
            if line is None:
                ended = left is None or left > 0
                raise NoLine("%s: no line matching before %s; got %r"
                             % (self.program, "end" if ended else "time-out", got), ended, got)
            got.append(line)
            if test(line):
                return got

    def close_input(self):
        self.proc.stdin.close()

    def wait(self, timeout=None):
        """Exit status, or None when the program is still running."""
        try:
            return self.proc.wait(timeout=self._stretched(timeout))
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def quit(self, timeout=None):
        """Sends "quit", closes the input and waits for the end, killing the
        program when it does not end; its exit status, None when killed."""
        self.tell("quit")
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        status = self.wait(timeout)
        if status is None:
            self.kill()
        return status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


DIVIDE_LINE = re.compile(r"([a-h][1-8][a-h][1-8][qrbn]?): (\d+)")


def position_line(where):
    """A "position" command for a FEN or for a "position" command."""
    return where if where.startswith("position ") else "position fen " + where


class Stockfish:
    """Legal moves, perft counts and positions as stockfish sees them.
    Positions are given as FEN or as a "position" command. With chess960
    set, stockfish plays by the Chess960 rules (UCI_Chess960): castling
    moves are the king taking its own rook (e1h1), and its FENs name the
    castling rooks by their files."""

    def __init__(self, path=None, chess960=False):
        path = find_stockfish(path)
        if not path:
            raise RuntimeError("stockfish is not installed")
        self.engine = Engine([path], stderr=subprocess.DEVNULL, timeout=60)
        self.engine.tell("uci")
        names = [l[8:] for l in self.engine.until("uciok") if l.startswith("id name ")]
        self.version = names[0] if names else "stockfish"
        if chess960:
            self.engine.tell("setoption name UCI_Chess960 value true")

    def identify(self):
        return self.version

    def _ask(self, where, request, last, timeout=None):
        self.engine.tell(position_line(where))
        self.engine.tell(request)
        return self.engine.until(last, timeout)

    def divide(self, where, depth):
        """Leaf counts at depth per root move, and their total."""
        moves, total = {}, None
        for line in self._ask(where, "go perft %d" % depth, "Nodes searched", math.inf):
            m = DIVIDE_LINE.fullmatch(line)
            if m:
                moves[m.group(1)] = int(m.group(2))
            elif line.startswith("Nodes searched"):
                total = int(line.split(":")[1])
        return moves, total

    def perft(self, where, depth):
        return self.divide(where, depth)[1]

    def legal_moves(self, where):
        """The legal moves in coordinate notation, sorted."""
        return sorted(self.divide(where, 1)[0])

    def fen(self, where):
        """(FEN, whether the side to move is in check)."""
        fen, check = None, None
        for line in self._ask(where, "d", "Checkers:"):
            if line.startswith("Fen: "):
                fen = line[5:].strip()
            elif line.startswith("Checkers:"):
                check = bool(line[9:].strip())
        return fen, check

    def play(self, fen, move):
        """(FEN after the move, whether the side to move is then in check)."""
        return self.fen("position fen %s moves %s" % (fen, move))

    def in_check(self, where):
        return self.fen(where)[1]

    def close(self):
        self.engine.quit()


# The knights' places among the five squares the bishops and the queen
# leave, in the order of the usual numbering of Chess960 start positions.
_KNIGHTS = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]


def chess960_row(n):
    """White's first rank in Chess960 start position n (0..959; 518 is the
    standard one): bishops, queen and knights by the digits of n, then
    rook, king and rook on the three squares left."""
    row = [None] * 8
    n, light = divmod(n, 4)
    row[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    row[2 * dark] = "B"
    n, queen = divmod(n, 6)
    row[[i for i in range(8) if row[i] is None][queen]] = "Q"
    empty = [i for i in range(8) if row[i] is None]
    for k in _KNIGHTS[n]:
        row[empty[k]] = "N"
    for i, piece in zip([i for i in range(8) if row[i] is None], "RKR"):
        row[i] = piece
    return "".join(row)


def chess960_fen(n, shredder=False):
    """The FEN of Chess960 start position n, its castling field KQkq or, with
    shredder, the rooks' files (HAha)."""
    row = chess960_row(n)
    rooks = ["abcdefgh"[i] for i, p in enumerate(row) if p == "R"]
    rights = (rooks[1].upper() + rooks[0].upper() + rooks[1] + rooks[0]) if shredder else "KQkq"
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (row.lower(), row, rights)


def board_of(fen):
    """Square name ("e4") -> piece letter, from a FEN's placement field."""
    board = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board["abcdefgh"[f] + str(8 - r)] = ch
                f += 1
    return board
