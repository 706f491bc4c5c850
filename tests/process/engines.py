"""The process tests' helpers. Starting programs through pipes is
tests/harness.py's (re-exported here, so a test needs only this module);
what is particular to the tests is below: whole runs with a given input,
the log file, the UCI handshake, a test base with scratch directories, and
running "bench" and reading its lines.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import (BUILD, DATA, PROGRAMS, ROOT, START_EPD, START_FEN, Engine,  # noqa: E402,F401
                     NoLine, Stockfish, command, find_stockfish, native_32bit_ok, programs,
                     scratch_dir, slowdown)


def embedded_net():
    """The name of the net built into the programs (as eval/net_embedded.cpp
    has it) and its hidden width (from the file's header)."""
    with open(os.path.join(ROOT, "eval", "net_embedded.cpp")) as f:
        name = re.search(r'nnue_embedded_name\[\] = "([^"]+)"', f.read()).group(1)
    with open(os.path.join(ROOT, "nets", name), "rb") as f:
        return name, struct.unpack_from("<I", f.read(8), 4)[0]


def run(program, text, args=(), cwd=None, timeout=60.0):
    """Runs a program with text as its whole input; (exit status, lines)."""
    r = subprocess.run(command(program, args), input=text.encode(), capture_output=True,
                       cwd=cwd or scratch_dir(),
                       timeout=timeout * slowdown(program))
    return r.returncode, r.stdout.decode("utf-8", "replace").splitlines()


def run_bytes(program, data, args=(), cwd=None, timeout=60.0):
    """Runs a program with data (bytes) as its whole input;
    (exit status, standard output as bytes)."""
    r = subprocess.run(command(program, args), input=data, capture_output=True,
                       cwd=cwd or scratch_dir(),
                       timeout=timeout * slowdown(program))
    return r.returncode, r.stdout


def output_lines(data):
    """Output bytes split at line feeds only, so a stray carriage return
    stays visible inside its line."""
    text = data.decode("utf-8", "replace")
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n") if text else []


LOG_FILE = "vorn.log"


def log_lines(cwd):
    """The lines of the log file in a working directory, or None when the
    program left no log file there."""
    path = os.path.join(cwd, LOG_FILE)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return output_lines(f.read())


# The identification and option lines of the UCI handshake, in order.
UCI_ID = [
    "id name Vorn 2.6",
    "id author Brannoc",
    "option name Hash type spin default 64 min 0 max 8192",
    "option name Threads type spin default 1 min 1 max 64",
    "option name Ponder type check default true",
    "option name MultiPV type spin default 1 min 1 max 20",
    "option name Clear Hash type button",
    "option name Communication Overhead type spin default 25 min 0 max 5000",
    "option name OwnBook type check default false",
    "option name Log type check default false",
    "option name ParamFile type string default <empty>",
    "option name UCI_Chess960 type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2000 min 1350 max 2400",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
    "option name Use NNUE type check default false",
    "option name EvalFile type string default <empty>",
]


class ProgramTest(unittest.TestCase):
    """A test of the built programs, each run in a working directory of its
    own that is removed afterwards."""

    def setUp(self):
        self.assertTrue(programs(), "no program built in %s" % BUILD)
        self._dirs = []

    def tearDown(self):
        for d in self._dirs:
            d.cleanup()

    def workdir(self):
        d = tempfile.TemporaryDirectory(prefix="vorn-")
        self._dirs.append(d)
        return d.name


# ---------------------------------------------------------------- bench
# "bench [DEPTH]" prints a head line, one line per position, the time and
# the totals last; a testing framework reads the last lines for an integer
# followed by "nodes" and one followed by "nps".
BENCH_HEAD = re.compile(r"^Bench: (\d+) positions, depth (\d+), 1 thread, Hash 16 MB(?:, net (\S+))?$")
BENCH_POSITION = re.compile(r"^Position +(\d+): +(\d+) nodes +(\d+\.\d{3}) s$")
BENCH_TIME = re.compile(r"^Time: (\d+\.\d{3}) s$")
BENCH_TOTAL = re.compile(r"^Bench: (\d+) nodes (\d+) nps$")


class BenchRun:
    """One finished bench run: status, lines, what the lines say (depth,
    nodes per position, total nodes, nodes per second, time) and the wall
    time it took. parse_error is None when every line read as it should."""

    def __init__(self, status, out, err, seconds):
        self.status, self.seconds = status, seconds
        self.lines = out.decode("utf-8", "replace").splitlines()
        self.stderr = err.decode("utf-8", "replace")
        self.depth = self.nodes = self.nps = self.time = self.net = None
        self.positions = []
        self.parse_error = self._parse()

    def _parse(self):
        lines = self.lines
        if len(lines) < 3:
            return "too few lines"
        head = BENCH_HEAD.match(lines[0])
        if not head:
            return "head line %r" % lines[0]
        self.depth = int(head.group(2))
        self.net = head.group(3)  # the net's name with "bench ... nnue", else None
        for number, line in enumerate(lines[1:-2], 1):
            m = BENCH_POSITION.match(line)
            if not m or int(m.group(1)) != number:
                return "position line %d: %r" % (number, line)
            self.positions.append(int(m.group(2)))
        if len(self.positions) != int(head.group(1)):
            return "%d position lines for %s positions" % (len(self.positions), head.group(1))
        time_line, total = BENCH_TIME.match(lines[-2]), BENCH_TOTAL.match(lines[-1])
        if not time_line or not total:
            return "last lines %r" % lines[-2:]
        self.time = float(time_line.group(1))
        self.nodes, self.nps = int(total.group(1)), int(total.group(2))
        return None

    def describe(self):
        return "status %s, %s nodes, %s nps, %.1f s" % (self.status, self.nodes, self.nps,
                                                        self.seconds)


def bench_argv(program, depth=None, args=()):
    """The command line of "bench" for a built program's name (see
    command()) or a whole command line (a list)."""
    words = ["bench"] + ([str(depth)] if depth is not None else []) + list(args)
    if isinstance(program, str):
        return command(program, words)
    return [*program, *words]


def start_bench(argv, cwd=None, env=None):
    """Starts a bench run; finish it with finish_bench()."""
    proc = subprocess.Popen(argv, cwd=cwd or scratch_dir(), env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return proc, time.time()


def finish_bench(started, timeout):
    proc, t0 = started
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return BenchRun(None, out, err, time.time() - t0)
    return BenchRun(proc.returncode, out, err, time.time() - t0)


def run_bench(argv, cwd=None, env=None, timeout=600.0):
    """Runs bench to its end; a BenchRun (status None when it was killed
    after timeout seconds)."""
    return finish_bench(start_bench(argv, cwd, env), timeout)
