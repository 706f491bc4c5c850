#!/usr/bin/env bash
# Installs what the tests need, builds all six programs (three for Linux,
# three for Windows) with the tests and benchmarks, and runs every test:
# ctest on the release build (with the make build of tests/process/test_make.py
# and the bench of every program, the Windows ones under Wine), the search
# signature and the bench of the profile-trained engine64-popcnt
# (scripts/build-fast.sh), then the unit tests and a multi-threaded
# search under AddressSanitizer and UndefinedBehaviorSanitizer (a debug
# build, which also checks the position record after every make and
# unmake), the multi-threaded search under ThreadSanitizer, and a short
# run of every fuzz target (clang, libFuzzer). Every build treats compiler
# warnings as errors; before any build, the sources' formatting is checked
# (scripts/check-format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "== the sources are formatted as .clang-format says"
bash scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=ON
cmake --build build -j2
VORN_WERROR=ON bash scripts/build-windows.sh
# The profile-trained build that README's first command makes.
VORN_WERROR=ON sh scripts/build-fast.sh build-fast engine64-popcnt >/dev/null

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=address -DVORN_ENGINE32=OFF -DVORN_WERROR=ON
cmake --build build-asan -j2 --target unit_tests engine64
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DVORN_SANITIZE=thread -DVORN_ENGINE32=OFF -DVORN_WERROR=ON
cmake --build build-tsan -j2 --target engine64

ctest --test-dir build --output-on-failure --timeout 1200
echo "== the profile-trained engine64-popcnt searches the same tree"
VORN_BUILD_DIR=build-fast python3 tests/process/test_search.py Signature
python3 tests/process/test_bench.py --compare build/engine64-popcnt build-fast/engine64-popcnt
echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -L 'unit|sanitize'
# The game record and the board editor read outside files and edit boards:
# their process test runs on the sanitizer build too.
ctest --test-dir build-asan --output-on-failure -R '^process[.]test_record$'
echo "== under ThreadSanitizer"
ctest --test-dir build-tsan --output-on-failure -L sanitize
echo "== fuzz targets, 20 s each"
VORN_WERROR=ON bash scripts/fuzz.sh all 20
