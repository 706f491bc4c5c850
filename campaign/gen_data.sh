#!/bin/sh
# Starts K runs of "-gen_data" in the background, one per core, each with
# its own seed and its own output file and log, and returns at once; the
# runs are independent (different seeds play different games) and their
# files join with cat. A run appends whole games to its file, so stopping
# one (kill PID) loses at most the game in progress.
#
# Usage: campaign/gen_data.sh PROGRAM K FIRST_SEED OUT_DIR LOG_DIR GAMES [settings...]
#   files OUT_DIR/s<SEED>.vpk, logs LOG_DIR/gen-<dir name>-s<SEED>.log,
#   settings as for -gen_data (nodes N, depth N, plies N, option NAME=VALUE).
# Prints one line per run: its process id, seed and file.
# Example: campaign/gen_data.sh build/engine64-popcnt 6 101 /work/data/gen0 /work/logs 1000000 nodes 5000
set -e
if [ $# -lt 6 ]; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
program=$1 count=$2 first=$3 out=$4 logs=$5 games=$6
shift 6
case $count in ''|*[!0-9]*) echo "K must be a whole number: $count" >&2; exit 2 ;; esac
case $first in ''|*[!0-9]*) echo "FIRST_SEED must be a whole number: $first" >&2; exit 2 ;; esac
[ -x "$program" ] || { echo "no program $program" >&2; exit 2; }
mkdir -p "$out" "$logs"
out=$(cd "$out" && pwd) logs=$(cd "$logs" && pwd)
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
name=$(basename "$out")
k=0
while [ "$k" -lt "$count" ]; do
  seed=$((first + k))
  file=$out/s$seed.vpk
  log=$logs/gen-$name-s$seed.log
  # The runs work in the output folder: no log file is written there.
  (cd "$out" && exec nohup "$program" -gen_data "$file" "$games" seed "$seed" "$@" </dev/null >"$log" 2>&1) &
  echo "$! seed $seed $file"
  k=$((k + 1))
done
