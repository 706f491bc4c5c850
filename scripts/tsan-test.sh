#!/usr/bin/env bash
# Builds engine64 with ThreadSanitizer in build-tsan and runs searches on
# several threads through it: a fixed-depth search, a timed one stopped by
# the clock, one stopped by "stop", a change of the thread count between
# searches, and "quit". Fails when the program reports a data race (or
# any other ThreadSanitizer finding), or when a search gives no best move.
#
# usage: scripts/tsan-test.sh [build dir, default build-tsan]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-tsan}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_ENGINE32=OFF -DVORN_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -g -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j2 --target engine64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report="$work/tsan"

# Each line waits for what the previous one asked for, so the commands
# reach the program while searches run, as an interface sends them.
status=0
python3 - "$root/$build/engine64" "$work" "$report" <<'EOF' || status=$?
import os, subprocess, sys, threading, time
program, cwd, report = sys.argv[1:4]
env = dict(os.environ, TSAN_OPTIONS="log_path=%s halt_on_error=0 second_deadlock_stack=1" % report)
proc = subprocess.Popen([program, "-nolog"], cwd=cwd, env=env, stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, text=True, bufsize=1)
lines = []
cond = threading.Condition()
def read():
    for line in proc.stdout:
        with cond:
            lines.append(line.rstrip("\n"))
            cond.notify_all()
    with cond:
        lines.append(None)
        cond.notify_all()
threading.Thread(target=read, daemon=True).start()

def send(text):
    proc.stdin.write(text + "\n")
    proc.stdin.flush()

read_up_to = 0  # lines before this index have been looked at


def wait_for(prefix, seconds):
    """The first line from the unread ones that starts with prefix."""
    global read_up_to
    deadline = time.time() + seconds
    with cond:
        while True:
            while read_up_to < len(lines):
                line = lines[read_up_to]
                read_up_to += 1
                if line is None:
                    sys.exit("program ended while waiting for %r" % prefix)
                if line.startswith(prefix):
                    return line
            left = deadline - time.time()
            if left <= 0:
                sys.exit("no %r within %d s" % (prefix, seconds))
            cond.wait(left)


def best(seconds):
    line = wait_for("bestmove", seconds)
    if line.split()[1] in ("null", "0000"):
        sys.exit("no best move: %r" % line)

send("setoption name Threads value 4")
wait_for("info string Threads set to 4", 60)
send("position startpos")
send("go depth 10")
best(600)
send("position startpos moves e2e4 e7e5 g1f3 b8c6")
send("go movetime 3000")
best(120)
send("go infinite")
time.sleep(2)
send("stop")
best(120)
send("setoption name Threads value 2")
wait_for("info string Threads set to 2", 60)
send("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3")
send("go depth 9")
best(600)
send("quit")
try:
    status = proc.wait(timeout=60)
except subprocess.TimeoutExpired:
    proc.kill()
    sys.exit("quit did not end the program")
if status != 0:
    sys.exit("exit status %d" % status)
EOF

if ls "$report".* >/dev/null 2>&1; then
  echo "tsan-test: ThreadSanitizer reports:"
  cat "$report".*
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "tsan-test: the searches failed (see above)"
  exit 1
fi
echo "tsan-test: searches on 4 and 2 threads ran without a ThreadSanitizer report"
