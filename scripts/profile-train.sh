#!/bin/sh
# The training run of a profile-guided build (about a minute natively):
# fixed-depth searches of the benchmark positions, perft from the start
# position and from Kiwipete, and the evaluation of the positions of
# tests/data/fens.txt. It runs in its own directory, where the searches
# leave their files, with copies of the data, so that a program under Wine
# reads them by relative names.
# Usage: scripts/profile-train.sh DIR PROGRAM [LAUNCHER ...]
#   e.g. scripts/profile-train.sh build-fast/training build-fast/engine64-popcnt
#        scripts/profile-train.sh build-win64/training build-win64/engine64.exe wine
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
rm -rf "$dir"
mkdir -p "$dir"
cp "$root/tests/data/bench.epd" "$dir/bench.epd"
cd "$dir"
echo "training $program" >&2
"$@" "$program" -nolog -quiet -hash 64 -d 11 -anepd bench.epd >/dev/null
{
  echo "perft 5"
  echo "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
  echo "perft 4"
  sed -n 's/^\([^#].*\)$/fen \1\nev/p' "$root/tests/data/fens.txt"
  echo quit
} | "$@" "$program" -c -nolog >/dev/null
