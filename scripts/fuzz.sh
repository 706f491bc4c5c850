#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs them.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#
# TARGET is one of fen, move, uci, console, epd, tune, book, pgn, net, tb
# (damaged Syzygy tables), or all
# (the default); each target runs SECONDS (default 60). The corpus a run
# grows is kept in build-fuzz/corpus/TARGET and used again by the next
# run; the seeds come from tests/data. An input that crashes, hangs or
# breaks a target's rule is written to build-fuzz/findings/ and the script
# exits with status 1. VORN_FUZZ_JOBS=N runs N processes per target
# (libFuzzer's -fork). The engine used to make a seed book is
# $VORN_ENGINE, or build/engine64 when it exists; VORN_WERROR=ON treats
# compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-60}
all=(fen move uci console epd tune book pgn net tb)
if [ "$target" = all ]; then
  targets=("${all[@]}")
else
  case " ${all[*]} " in
    *" $target "*) targets=("$target") ;;
    *) echo "fuzz.sh: unknown target $target (one of: ${all[*]} all)" >&2; exit 2 ;;
  esac
fi

build="$PWD/build-fuzz"  # absolute: the targets work in a scratch directory
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON \
  -DVORN_TESTS=OFF -DVORN_ENGINE32=OFF -DVORN_WERROR="${VORN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j2 --target fuzz_targets

engine=${VORN_ENGINE:-build/engine64}
[ -x "$engine" ] || engine=""
rm -rf "$build/seeds"
python3 tests/fuzz/make_corpus.py "$build/seeds" $engine
mkdir -p "$build/findings" "$build/logs"

failed=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  scratch="$build/scratch/$t"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="$PWD/tests/fuzz/$t.dict")
  fork=()
  [ -n "${VORN_FUZZ_JOBS:-}" ] && fork=(-fork="$VORN_FUZZ_JOBS" -ignore_crashes=0)
  log="$build/logs/$t.log"
  status=0
  TMPDIR="$scratch" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "${dict[@]}" "${fork[@]}" \
    "$build/corpus/$t" "$build/seeds/$t" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  if [ "$status" -ne 0 ]; then
    echo "fuzz $t: FAILED (status $status), see $log and $build/findings/"
    grep -m5 -E 'ERROR|\*\*\*|SUMMARY|Test unit written' "$log" || true
    failed+=("$t")
  else
    echo "fuzz $t: ${runs:-?} runs, ${rate:-?}/s, ${cov:-no coverage line}"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
