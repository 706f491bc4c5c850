"""Starting the built programs through pipes, for the process-level tests.

The build directory comes from the environment variable VORN_BUILD_DIR
(ctest sets it); by default it is ../../build relative to this file.

engine32 is a 32-bit x86 program. Where the kernel cannot run 32-bit
programs (some virtual machines switch that emulation off) it is run under
qemu-i386 user-mode emulation, which runs the same binary unchanged.
"""
import os
import atexit
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("VORN_BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAMS = ["engine32", "engine64", "engine64-popcnt"]

_native32 = None
_temp_dirs = []


def scratch_dir():
    """A fresh working directory, removed when the test process ends."""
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


class Engine:
    """One running program with its standard input and output as pipes.

    Output lines are collected by a reader thread, so reads can time out."""

    def __init__(self, program, args=(), cwd=None):
        self.program = program
        self.cwd = cwd or scratch_dir()
        self.proc = subprocess.Popen(command(program, args), cwd=self.cwd,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.seen = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        """Writes text as it is (one write), flushed."""
        self.proc.stdin.write(text.encode() if isinstance(text, str) else text)
        self.proc.stdin.flush()

    def line(self, timeout=10.0):
        """The next output line, or None at end of output or time-out."""
        try:
            line = self.lines.get(timeout=timeout * slowdown(self.program))
        except queue.Empty:
            return None
        if line is not None:
            self.seen.append(line)
        return line

    def until(self, predicate, timeout=10.0):
        """Lines up to and including the first that satisfies predicate
        (a function or a prefix text); raises AssertionError on time-out."""
        test = predicate if callable(predicate) else (lambda l: l.startswith(predicate))
        got = []
        deadline = time.time() + timeout * slowdown(self.program)
        while True:
            left = deadline - time.time()
            line = self.line(timeout=max(left, 0.01) / slowdown(self.program))
            if line is None:
                raise AssertionError("%s: no line matching before %s; got %r"
                                     % (self.program, "time-out" if left > 0 else "end", got))
            got.append(line)
            if test(line):
                return got

    def line_within(self, seconds):
        """The next output line if one arrives within seconds of real time
        (not stretched for slow programs), else None. For checks that
        nothing is printed, where a short look is enough."""
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            return None
        if line is not None:
            self.seen.append(line)
        return line

    def close_input(self):
        self.proc.stdin.close()

    def wait(self, timeout=10.0):
        """Exit status, or None when the program is still running."""
        try:
            return self.proc.wait(timeout=timeout * slowdown(self.program))
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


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
