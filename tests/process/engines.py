"""The process tests' helpers. Starting programs through pipes is
tests/harness.py's (re-exported here, so a test needs only this module);
what is particular to the tests is below: whole runs with a given input,
the log file, the UCI handshake and a test base with scratch directories.
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import (BUILD, DATA, PROGRAMS, ROOT, START_EPD, START_FEN, Engine,  # noqa: E402,F401
                     NoLine, Stockfish, command, find_stockfish, native_32bit_ok, programs,
                     scratch_dir, slowdown)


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
    "option name UCI_Chess960 type check default false",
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
