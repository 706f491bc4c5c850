"""The make build (Makefile, for machines without cmake) compiles what
CMake's release build compiles: the same sources, each with the same
flags, for engine64 and engine64-popcnt (the C++ sources and Fathom's C
source, the tablebase prober). CMake's commands come from a
configured build directory (compile_commands.json), make's from a dry run
(make -n), so nothing is compiled here; tests/process/test_make.py builds
with make and runs the result.
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

ROOT = engines.ROOT
CMAKE_TARGETS = {"engine64": ("core64", "engine64"),
                 "engine64-popcnt": ("core64p", "engine64-popcnt")}
# Options of one build system alone that do not change the program:
# CMake keeps LTO objects fat for the unit tests, which link the same
# objects without the link-time step.
ONE_SIDED = {"-ffat-lto-objects"}


def compile_flags(argv, root):
    """(source relative to root, sorted flags) of one compile command, the
    output, include and compile-only options left out."""
    words = argv[1:]
    flags, source, skip = [], None, False
    for w in words:
        if skip:
            skip = False
        elif w in ("-o", "-isystem"):
            skip = True
        elif w.endswith((".cpp", ".c")):
            source = os.path.relpath(os.path.join(root, w), root)
        elif w == "-c" or w.startswith("-I") or w in ONE_SIDED:
            continue
        else:
            flags.append(w)
    return source, sorted(flags)


def make_commands(program, extra=()):
    """The compile commands of make's plain (untrained) build of program."""
    r = subprocess.run(["make", "-n", "-B", "--no-print-directory", "-C", ROOT, "PGO=no", "PROGRAM=" + program,
                        "CXX=g++", *extra], capture_output=True, text=True, timeout=120,
                       env={k: v for k, v in os.environ.items()
                            if k not in ("CXXFLAGS", "LDFLAGS", "MAKEFLAGS")})
    if r.returncode != 0:
        raise AssertionError("make -n failed: %s" % r.stderr)
    return r.stdout.splitlines()


class SameSourcesAndFlags(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        for tool in ("cmake", "make", "g++"):
            if not shutil.which(tool):
                raise unittest.SkipTest("%s is not installed" % tool)
        cls.tmp = tempfile.mkdtemp(prefix="vorn-cmake-")
        r = subprocess.run(["cmake", "-S", ROOT, "-B", cls.tmp, "-DCMAKE_BUILD_TYPE=Release",
                            "-DVORN_ENGINE32=OFF", "-DVORN_TESTS=OFF",
                            "-DCMAKE_CXX_COMPILER=g++", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                           capture_output=True, text=True, timeout=600)
        if r.returncode != 0:
            raise RuntimeError("cmake configure failed: %s" % r.stderr)
        with open(os.path.join(cls.tmp, "compile_commands.json")) as f:
            cls.cmake = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def cmake_sources(self, program):
        dirs = ["CMakeFiles/%s.dir/" % t for t in CMAKE_TARGETS[program]]
        found = {}
        for entry in self.cmake:
            output = entry.get("output") or shlex.split(entry["command"])[
                shlex.split(entry["command"]).index("-o") + 1]
            if any(output.startswith(d) for d in dirs):
                source, flags = compile_flags(shlex.split(entry["command"]), ROOT)
                found[source] = flags
        return found

    def make_sources(self, program):
        found = {}
        for line in make_commands(program):
            words = shlex.split(line)
            if words and " -c " in line and any(w.endswith((".cpp", ".c")) for w in words):
                source, flags = compile_flags(words, ROOT)
                found[source] = flags
        return found

    def test_same_sources_with_the_same_flags(self):
        for program in CMAKE_TARGETS:
            with self.subTest(program):
                cmake, make = self.cmake_sources(program), self.make_sources(program)
                self.assertIn("frontend/main.cpp", cmake)
                self.assertIn("search/tbcheck.c", cmake)  # Fathom's source inside the check of its tables
                self.assertGreater(len(cmake), 30)
                self.assertEqual(sorted(make), sorted(cmake))
                for source in cmake:
                    self.assertEqual(make[source], cmake[source], source)

    def test_program_and_name_chosen_by_default(self):
        # Without PROGRAM the processor decides, as scripts/build-fast.sh
        # does; without EXE the program is "vorn".
        with open("/proc/cpuinfo") as f:
            popcnt = "popcnt" in f.read().split()
        expected = "engine64-popcnt" if popcnt else "engine64"
        r = subprocess.run(["make", "-n", "-B", "--no-print-directory", "-C", ROOT, "PGO=no", "CXX=g++"],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        last = r.stdout.splitlines()[-1]
        self.assertEqual(last, "cp build-make/g++-%s/%s vorn" % (expected, expected))


if __name__ == "__main__":
    unittest.main(verbosity=2)
