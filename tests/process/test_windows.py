"""The Windows programs, cross-built with mingw-w64 and run under Wine.

Where the programs come from: scripts/build-windows.sh builds
build-win32/engine32.exe and build-win64/engine64.exe and
engine64-popcnt.exe under the source root (VORN_SOURCE_DIR, by default two
levels above this file); scripts/test-all.sh runs it in its build step,
before the tests, with warnings as errors. This test only runs what was
built, and fails when a program is missing.

Wine runs without a display, in a fresh prefix made once per run in a
temporary directory and removed at the end. Packages (Debian bookworm):
cmake make g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64;
running engine32.exe also needs wine32:i386 (dpkg --add-architecture i386)
and a kernel that executes 32-bit programs. Where Wine's 32-bit side
cannot run (a kernel with its 32-bit emulation switched off: Wine's 32-bit
loader is itself a 32-bit program, and under qemu-i386 it fails to map
Wine's fixed system areas), engine32.exe is only checked as a file and its
runs are skipped with the reason.

Standard input reaches the programs in two ways, and each program is run
both ways, because the input layer works differently for them:
- "host pipe": the pipe of this test. Wine shows it to the program as a
  handle that PeekNamedPipe cannot look into, so the engine reads it on its
  own reader thread.
- "windows pipe": a small Windows program (relay.exe, built here from the
  source below) starts the engine with a Windows anonymous pipe as its
  standard input, as a chess interface on Windows does, and copies its own
  input into it; the engine peeks that pipe without blocking. Closing the
  relay's input closes the pipe.
The console path (the "-c" switch typed at a real console) is run on a
pseudo-terminal, which Wine turns into a Windows console.
"""
import errno
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VORN_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))

EXES = {  # program: (build directory, PE machine, PE optional-header magic)
    "engine32.exe": ("build-win32", 0x14C, 0x10B),
    "engine64.exe": ("build-win64", 0x8664, 0x20B),
    "engine64-popcnt.exe": ("build-win64", 0x8664, 0x20B),
}
# The DLLs a statically linked mingw program may import: parts of Windows
# itself. A runtime DLL of the compiler (libstdc++-6, libgcc_s_*,
# libwinpthread-1) would not be found on a user's machine.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "winmm.dll", "advapi32.dll", "user32.dll",
               "ntdll.dll", "ws2_32.dll"}

LINE_TIMEOUT = 120.0  # Wine start-up on a busy machine is slow
EXIT_TIMEOUT = 60.0

RELAY_SOURCE = r"""
// Starts the program named on the command line with a Windows anonymous
// pipe as its standard input and copies our standard input into the pipe,
// closing it when our input ends; exits with the program's exit status as
// soon as the program ends.
#include <windows.h>
static HANDLE pipe_in;
static DWORD WINAPI Copy(LPVOID) {
  char buf[4096];
  DWORD got, put;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0)
    if (!WriteFile(pipe_in, buf, got, &put, nullptr)) break;
  CloseHandle(pipe_in);
  return 0;
}
int main() {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE rd;
  if (!CreatePipe(&rd, &pipe_in, &sa, 0)) return 101;
  SetHandleInformation(pipe_in, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = rd;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  char *cmd = GetCommandLineA();  // our own name first, then the program's line
  bool quoted = *cmd == '"';
  for (cmd++; *cmd && (quoted ? *cmd != '"' : *cmd != ' '); cmd++) {}
  if (*cmd == '"') cmd++;
  while (*cmd == ' ') cmd++;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return 102;
  CloseHandle(rd);
  CloseHandle(CreateThread(nullptr, 0, Copy, nullptr, 0, nullptr));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 103;
  GetExitCodeProcess(pi.hProcess, &code);
  ExitProcess(code);
}
"""

STATE = {}  # filled once by setUpModule


def wine_binary(name):
    """A Wine loader or server; Debian keeps them in /usr/lib/wine."""
    for path in (shutil.which(name), os.path.join("/usr/lib/wine", name)):
        if path and os.access(path, os.X_OK):
            return path
    return None


def wine_env():
    env = dict(os.environ)
    for key in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    env.update(WINEPREFIX=STATE["prefix"], WINEDEBUG="-all", WINEARCH="win64",
               # No Mono or Gecko installers when the prefix is made.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def exe_path(name):
    return os.path.join(SOURCE, EXES[name][0], name)


WINE32 = "/usr/lib/wine/wine"  # the 32-bit loader (package wine32:i386)


def thirty_two_bit_reason():
    """Why Wine's 32-bit side cannot run programs here, or None when it can.
    The probe is Wine's own 32-bit cmd.exe, so that a fault of engine32.exe
    is never taken for a limit of the machine."""
    if not os.path.exists(WINE32):
        return "wine32:i386 is not installed"
    with tempfile.TemporaryFile() as err:
        try:
            # Output to a file: services Wine starts would keep a pipe open.
            r = subprocess.run([WINE32, "cmd", "/c", "exit 7"], env=wine_env(),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=err, timeout=600)
        except OSError as e:
            if e.errno == errno.ENOEXEC:
                return ("this kernel cannot execute 32-bit programs (Exec format error "
                        "for Wine's 32-bit loader); running engine32.exe needs a kernel "
                        "with 32-bit support")
            return "Wine's 32-bit loader cannot start: %s" % e
        except subprocess.TimeoutExpired:
            return "Wine's 32-bit cmd.exe did not finish within 600 s"
        err.seek(0)
        message = err.read().decode("utf-8", "replace").strip().splitlines()
    if r.returncode != 7:
        return ("Wine's 32-bit side cannot run programs here: cmd /c exit 7 ended with "
                "status %d %r" % (r.returncode, message[-1:]))
    return None


def loader_for(name):
    return WINE32 if name == "engine32.exe" else STATE["wine64"]


def setUpModule():
    missing = [t for t in ("cmake", "x86_64-w64-mingw32-objdump") if not shutil.which(t)]
    wine64 = wine_binary("wine64")
    if not wine64:
        missing.append("wine64")
    if missing:
        raise RuntimeError("missing %s; install: apt-get install cmake make "
                           "g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64"
                           % ", ".join(missing))
    STATE["wine64"] = wine64
    STATE["wineserver"] = wine_binary("wineserver64") or wine_binary("wineserver")
    missing = [name for name in EXES if not os.path.exists(exe_path(name))]
    if missing:
        raise RuntimeError("%s not built; build them with scripts/build-windows.sh"
                           % ", ".join(missing))
    STATE["tmp"] = tempfile.mkdtemp(prefix="vorn-wine-")
    STATE["prefix"] = os.path.join(STATE["tmp"], "prefix")
    relay_exe = os.path.join(STATE["tmp"], "relay.exe")
    with open(os.path.join(STATE["tmp"], "relay.cpp"), "w") as f:
        f.write(RELAY_SOURCE)
    subprocess.run(["x86_64-w64-mingw32-g++", "-O1", "-static", "-o", relay_exe,
                    os.path.join(STATE["tmp"], "relay.cpp")], check=True, timeout=300)
    STATE["relay"] = relay_exe
    # A server that stays up between the runs spares each program its start;
    # it ends by itself a minute after the last program, should this test be
    # killed. Its service processes would inherit any pipe of wineboot, so
    # wineboot's output is not captured.
    os.mkdir(STATE["prefix"])
    subprocess.run([STATE["wineserver"], "-p60"], env=wine_env(), timeout=60)
    subprocess.run([wine64, "wineboot", "--init"], env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600,
                   check=True)
    STATE["why_not_32"] = thirty_two_bit_reason()


def tearDownModule():
    if "prefix" in STATE and STATE.get("wineserver"):
        # Ends the server of our own prefix and anything still running in it.
        subprocess.run([STATE["wineserver"], "-k"], env=wine_env(), capture_output=True,
                       timeout=120)
    if "tmp" in STATE:
        shutil.rmtree(STATE["tmp"], ignore_errors=True)


def WinEngine(name, args=(), via_windows_pipe=False):
    """One program under Wine, its standard input and output as pipes."""
    if via_windows_pipe:  # the relay is a 64-bit program
        command = [STATE["wine64"], STATE["relay"], exe_path(name), *args]
    else:
        command = [loader_for(name), exe_path(name), *args]
    return engines.Engine(command, cwd=tempfile.mkdtemp(prefix="run-", dir=STATE["tmp"]),
                          env=wine_env(), stderr=subprocess.DEVNULL, timeout=LINE_TIMEOUT)


def skip_if_cannot_run(test, name):
    """Inside a subTest: skips it when the program cannot run here."""
    if name == "engine32.exe" and STATE["why_not_32"]:
        test.skipTest(STATE["why_not_32"])


PATHS = [(name, path) for name in EXES for path in ("host pipe", "windows pipe")]


class ExecutableTest(unittest.TestCase):
    """What can be checked of the files themselves, engine32.exe included."""

    def objdump(self, name, option):
        r = subprocess.run(["x86_64-w64-mingw32-objdump", option, exe_path(name)],
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_console_programs_of_the_right_machine(self):
        for name, (_, machine, magic) in EXES.items():
            with self.subTest(name), open(exe_path(name), "rb") as f:
                data = f.read(4096)
                self.assertEqual(data[:2], b"MZ")
                pe = int.from_bytes(data[0x3C:0x40], "little")
                self.assertEqual(data[pe:pe + 4], b"PE\0\0")
                self.assertEqual(int.from_bytes(data[pe + 4:pe + 6], "little"), machine)
                optional = pe + 24
                self.assertEqual(int.from_bytes(data[optional:optional + 2], "little"), magic)
                subsystem = int.from_bytes(data[optional + 68:optional + 70], "little")
                self.assertEqual(subsystem, 3, "not a console program")

    def test_imports_only_system_dlls(self):
        for name in EXES:
            with self.subTest(name):
                dlls = {m.lower() for m in
                        re.findall(r"DLL Name:\s*(\S+)", self.objdump(name, "-p"))}
                self.assertIn("kernel32.dll", dlls)
                self.assertIn("winmm.dll", dlls)  # the timer resolution
                self.assertEqual(dlls - SYSTEM_DLLS, set(), "needs non-system DLLs")

    def test_only_the_popcnt_program_uses_popcnt(self):
        # engine32 and engine64 must run on any processor of their class.
        for name in EXES:
            with self.subTest(name):
                count = len(re.findall(r"\tpopcnt ", self.objdump(name, "-d")))
                if name == "engine64-popcnt.exe":
                    self.assertGreater(count, 0)
                else:
                    self.assertEqual(count, 0)


class WineRunTest(unittest.TestCase):

    def test_isready_and_quit(self):
        # Once the engine is reading, "isready" comes in two writes cut
        # inside the word, then a line with CR LF and a plain one in a single
        # write, then a burst larger than one read of the input layer: bytes
        # must cross its reads unchanged and in order.
        for name, path in PATHS:
            with self.subTest(program=name, input=path):
                skip_if_cannot_run(self, name)
                e = WinEngine(name, via_windows_pipe=(path == "windows pipe"))
                self.addCleanup(e.kill)
                for text in ("isready\n", "isr", "eady\n"):
                    e.send(text)
                    time.sleep(0.5)
                self.assertEqual(e.until("readyok"), ["CMD: isready", "readyok"])
                self.assertEqual(e.until("readyok"), ["CMD: isready", "readyok"])
                e.send("isready\r\nisready\n")
                self.assertEqual(e.until("readyok"), ["CMD: isready", "readyok"])
                self.assertEqual(e.until("readyok"), ["CMD: isready", "readyok"])
                e.send("isready\n" * 1000)  # 8000 bytes
                answers = [e.until("readyok") for _ in range(1000)]
                self.assertEqual(answers, [["CMD: isready", "readyok"]] * 1000)
                e.send("quit\n")
                self.assertEqual(e.wait(EXIT_TIMEOUT), 0)

    def test_end_of_input_ends_the_program(self):
        # The input stays open and idle for a while first: an idle pipe is
        # not its end.
        for name, path in PATHS:
            with self.subTest(program=name, input=path):
                skip_if_cannot_run(self, name)
                e = WinEngine(name, via_windows_pipe=(path == "windows pipe"))
                self.addCleanup(e.kill)
                e.send("isready\n")
                e.until("readyok")
                time.sleep(1.0)
                self.assertIsNone(e.proc.poll(), "ended while its input was still open")
                e.send("isready\n")
                e.until("readyok")
                e.close_input()
                self.assertEqual(e.wait(EXIT_TIMEOUT), 0)

    def test_timed_search_with_idle_input(self):
        # A timed search needs a search thread, the clock, the main loop's
        # sleeps and an input poll that returns at once while the interface
        # is silent: "bestmove" must come after about the time asked for
        # with no further input. The engine's own clock must agree with ours
        # and be finer than whole seconds (a 700 ms search would read 1 s).
        for name, path in PATHS:
            with self.subTest(program=name, input=path):
                skip_if_cannot_run(self, name)
                e = WinEngine(name, via_windows_pipe=(path == "windows pipe"))
                self.addCleanup(e.kill)
                e.send("isready\n")
                e.until("readyok")
                started = time.time()
                e.send("go movetime 700\n")
                lines = e.until("bestmove")
                took = time.time() - started
                infos = [l for l in lines if l.startswith("info ") and " time " in l]
                self.assertTrue(infos, lines)
                reported = int(re.search(r" time (\d+)", infos[-1]).group(1)) / 1000.0
                self.assertTrue(0.6 <= reported <= 0.95, infos[-1])
                self.assertLessEqual(reported, took + 0.05, "its clock runs fast")
                self.assertLess(took, reported + 1.5, "its clock runs slow or the loop stalls")
                e.send("quit\n")
                self.assertEqual(e.wait(EXIT_TIMEOUT), 0)

    def test_console_protocol_through_a_pipe(self):
        for name in EXES:
            with self.subTest(program=name):
                skip_if_cannot_run(self, name)
                e = WinEngine(name, ["-c"])
                self.addCleanup(e.kill)
                e.send("perft 3\n")
                e.until("visited 8902 nodes")
                e.send("quit\n")
                self.assertEqual(e.wait(EXIT_TIMEOUT), 0)

    def test_console_typed_at_a_terminal(self):
        # A pseudo-terminal becomes a Windows console under Wine: the engine
        # sets the console up, waits for a key and reads one typed line.
        for name in EXES:
            with self.subTest(program=name):
                skip_if_cannot_run(self, name)
                status, text = self.type_at_console(
                    name, [("perft 3\r", r"visited 8902"), ("quit\r", None)])
                self.assertTrue(re.search(r"(?m)^\s*visited 8902 nodes", text), text)
                self.assertEqual(status, 0, text)

    def type_at_console(self, name, typed):
        """Starts name -c on a pseudo-terminal, waits for the board, types
        each line and waits for its answer (None: for the end of output);
        (exit status or None, cleaned output)."""
        env = wine_env()
        cwd = tempfile.mkdtemp(prefix="tty-", dir=STATE["tmp"])
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execve(loader_for(name), [loader_for(name), exe_path(name), "-c"], env)
            finally:
                os._exit(127)
        output = bytearray()

        def pump(seconds, until=None):
            deadline = time.time() + seconds
            while time.time() < deadline:
                if until and re.search(until, clean(output)):
                    return True
                ready, _, _ = select.select([fd], [], [], 0.2)
                if ready:
                    try:
                        chunk = os.read(fd, 4096)
                    except OSError:  # the terminal closed: the program ended
                        return False
                    if not chunk:
                        return False
                    output.extend(chunk)
            return False

        try:
            pump(LINE_TIMEOUT, until=r"KQkq")
            # Keys typed before the engine's first look at the console are
            # flushed on purpose; give it a moment to get there.
            time.sleep(1.0)
            for line, answer in typed:
                os.write(fd, line.encode())
                pump(LINE_TIMEOUT, until=answer)
            deadline = time.time() + EXIT_TIMEOUT
            while time.time() < deadline:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    return os.waitstatus_to_exitcode(status), clean(output)
                time.sleep(0.2)
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return None, clean(output)
        finally:
            os.close(fd)


class WineBenchTest(unittest.TestCase):

    def test_bench_counts_the_nodes_of_the_linux_programs(self):
        # The signature of the search tree holds across the operating
        # systems and their compilers: bench at its default depth.
        self.assertIn("engine64", engines.programs(), "engine64 not built in %s" % engines.BUILD)
        linux = engines.run_bench(engines.bench_argv("engine64"))
        self.assertIsNone(linux.parse_error, linux.lines[-3:])
        for name in EXES:
            with self.subTest(name):
                skip_if_cannot_run(self, name)
                r = engines.run_bench([loader_for(name), exe_path(name), "bench"],
                                      cwd=tempfile.mkdtemp(prefix="run-", dir=STATE["tmp"]),
                                      env=wine_env(), timeout=600)
                self.assertEqual(r.status, 0, r.lines[-3:])
                self.assertIsNone(r.parse_error, r.lines[-3:])
                self.assertEqual(r.positions, linux.positions)
                print("\n%s under Wine: %s" % (name, r.describe()), file=sys.stderr)

    def test_bench_with_the_net_counts_the_nodes_of_the_linux_programs(self):
        # The net's integer arithmetic gives the same tree on both systems.
        self.assertIn("engine64", engines.programs(), "engine64 not built in %s" % engines.BUILD)
        linux = engines.run_bench(engines.bench_argv("engine64", None, ["nnue"]))
        self.assertIsNone(linux.parse_error, linux.lines[-3:])
        self.assertIsNotNone(linux.net)
        for name in EXES:
            with self.subTest(name):
                skip_if_cannot_run(self, name)
                r = engines.run_bench([loader_for(name), exe_path(name), "bench", "nnue"],
                                      cwd=tempfile.mkdtemp(prefix="run-", dir=STATE["tmp"]),
                                      env=wine_env(), timeout=600)
                self.assertEqual(r.status, 0, r.lines[-3:])
                self.assertIsNone(r.parse_error, r.lines[-3:])
                self.assertEqual(r.net, linux.net)
                self.assertEqual(r.positions, linux.positions)
                print("\n%s under Wine with the net: %s" % (name, r.describe()), file=sys.stderr)


def clean(raw):
    """Terminal output as plain text: Wine's console writes cursor moves
    (forward n columns for blanks) and cursor show/hide sequences."""
    text = bytes(raw).decode("latin-1")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)
    return text.replace("\r", "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
