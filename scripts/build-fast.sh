#!/bin/sh
# Builds the fastest program for this machine in three steps: a build that
# records how often each branch runs (-fprofile-generate), a training run
# of about a minute (searches of the benchmark positions to a fixed depth,
# perft from two positions, the evaluation of a few hundred positions),
# and a build that compiles again with that record (-fprofile-use), all
# with link-time optimisation. Needs g++, cmake and Fathom's source, which
# scripts/get-fathom.sh fetches first when it is missing (Debian's source
# package; as root it adds the deb-src line it needs).
#
# The program is engine64-popcnt where the processor has the POPCNT
# instruction, else engine64. The script prints the program's path as its
# last line, so
#   p=$(sh scripts/build-fast.sh) && "$p"
# builds and starts it.
#
# Usage: scripts/build-fast.sh [build directory, default build-fast]
#                              [program, default by processor]
# With VORN_WERROR=ON in the environment compiler warnings are errors.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-fast}
case $dir in /*) ;; *) dir=$root/$dir ;; esac
program=$2
if [ -z "$program" ]; then
  if grep -qw popcnt /proc/cpuinfo 2>/dev/null; then program=engine64-popcnt; else program=engine64; fi
fi
# Everything the build prints goes to standard error: standard output is
# left for the program's path.
configure() {  # VORN_PGO step
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORN_ENGINE32=OFF -DVORN_TESTS=OFF \
    -DVORN_LTO=ON -DVORN_PGO="$1" -DVORN_WERROR="${VORN_WERROR:-OFF}" >&2
  cmake --build "$dir" -j2 --target "$program" >&2
}

# The tablebase prober's source (a no-op when it is there).
sh "$root/scripts/get-fathom.sh" >&2
configure generate
# A record left by an earlier training would be added to this one.
find "$dir" -name '*.gcda' -exec rm -f {} +
sh "$root/scripts/profile-train.sh" "$dir/training" "$dir/$program"
configure use
echo "$dir/$program"
