"""The make build as a distributed testing framework's worker uses it: in a
clean copy of the source tree, "make -j EXE=NAME CXX=COMPILER" with g++
and with clang++, then two copies of "./NAME bench" at once, as a worker
with two threads runs them. Both must count the nodes of CMake's engine64
and engine64-popcnt (VORN_BUILD_DIR), the last lines must read as such a
framework reads them, and each run must end well within its 60 s.

Each build is profile-trained (a minute of training and two builds), so
this takes minutes; the build times are printed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402

COMPILERS = ["g++", "clang++"]
TIME_LIMIT = 40.0


def framework_reading(lines):
    """(nodes, nps) as a testing framework reads the output: from the last
    line back, the first integer followed by "nodes" and the first followed
    by "nps", after everything but letters, digits and blanks is blanked."""
    nodes = nps = None
    for line in reversed(lines):
        line = re.sub(r"[^a-zA-Z0-9 ]+", " ", line).lower()
        m = re.search(r"([0-9]+)\s*nps", line)
        if nps is None and m:
            nps = int(m.group(1))
        m = re.search(r"([0-9]+)\s*nodes", line)
        if nodes is None and m:
            nodes = int(m.group(1))
    return nodes, nps


def copy_tree(to):
    """The source tree as a fresh checkout has it: the files git knows of
    (committed or not yet), none of the build directories."""
    r = subprocess.run(["git", "-C", engines.ROOT, "ls-files", "--cached", "--others",
                        "--exclude-standard", "-z"], capture_output=True, timeout=120)
    if r.returncode != 0:
        raise unittest.SkipTest("the source tree is not a git checkout")
    for name in r.stdout.decode().split("\0"):
        source = os.path.join(engines.ROOT, name)
        if not name or not os.path.isfile(source):
            continue
        os.makedirs(os.path.dirname(os.path.join(to, name)), exist_ok=True)
        shutil.copy2(source, os.path.join(to, name))


class MakeBuild(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        programs = [p for p in ("engine64", "engine64-popcnt") if p in engines.programs()]
        if len(programs) != 2:
            raise RuntimeError("engine64 and engine64-popcnt must be built in %s" % engines.BUILD)
        runs = [engines.start_bench(engines.bench_argv(p)) for p in programs]
        cls.reference = {p: engines.finish_bench(s, 300) for p, s in zip(programs, runs)}
        for p, r in cls.reference.items():
            if r.status != 0 or r.parse_error:
                raise RuntimeError("%s bench: %s" % (p, r.parse_error or r.lines[-3:]))

    def test_build_and_bench_with_each_compiler(self):
        reference = self.reference["engine64"]
        self.assertEqual(self.reference["engine64-popcnt"].positions, reference.positions)
        for compiler in COMPILERS:
            with self.subTest(compiler):
                if not shutil.which(compiler):
                    self.fail("%s is not installed" % compiler)
                tree = tempfile.mkdtemp(prefix="vorn-make-")
                self.addCleanup(shutil.rmtree, tree, True)
                copy_tree(tree)
                name = "vorn-" + compiler.replace("+", "p")
                started = time.time()
                r = subprocess.run(["make", "-j2", "EXE=" + name, "CXX=" + compiler], cwd=tree,
                                   capture_output=True, text=True, timeout=1800)
                took = time.time() - started
                self.assertEqual(r.returncode, 0, r.stderr[-3000:])
                trained = "STEP=use" in r.stdout
                print("\n%s: make took %.0f s, %s" % (
                    compiler, took, "profile-trained" if trained else "without training"),
                    file=sys.stderr)
                self.assertTrue(trained, "no profile training with %s" % compiler)
                program = os.path.join(tree, name)
                self.assertTrue(os.access(program, os.X_OK))

                runs = [engines.start_bench(engines.bench_argv([program]), cwd=tree) for _ in range(2)]
                done = [engines.finish_bench(s, 120) for s in runs]
                for copy, b in enumerate(done, 1):
                    print("  copy %d: %s" % (copy, b.describe()), file=sys.stderr)
                    self.assertEqual(b.status, 0, b.lines[-3:])
                    self.assertIsNone(b.parse_error)
                    self.assertLess(b.seconds, TIME_LIMIT, b.describe())
                    self.assertEqual(b.positions, reference.positions)
                    self.assertEqual(framework_reading(b.lines), (reference.nodes, b.nps))
                # The run left the tree as it was: no log, nothing else.
                self.assertFalse(os.path.exists(os.path.join(tree, engines.LOG_FILE)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
