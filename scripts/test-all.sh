#!/usr/bin/env bash
# Installs what the tests need, builds all six programs (three for Linux,
# three for Windows) with the tests and benchmarks, and runs every test:
# ctest on the release build, the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer (a debug build, which also checks the
# position record after every make and unmake), and a multi-threaded
# search under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
bash scripts/build-windows.sh

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_ENGINE32=OFF
cmake --build build-asan -j2 --target unit_tests
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ./build-asan/tests/unit_tests --gtest_brief=1
echo "== game record and board editor under the same sanitizers"
cmake --build build-asan -j2 --target engine64
VORN_BUILD_DIR="$PWD/build-asan" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 python3 tests/process/test_record.py

echo "== multi-threaded search under ThreadSanitizer"
bash scripts/tsan-test.sh

cd build
ctest --output-on-failure --timeout 1200
