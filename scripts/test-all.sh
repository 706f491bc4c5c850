#!/usr/bin/env bash
# Installs what the tests need, builds all six programs (three for Linux,
# three for Windows) with the tests and benchmarks, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
bash scripts/build-windows.sh
cd build
ctest --output-on-failure --timeout 1200
