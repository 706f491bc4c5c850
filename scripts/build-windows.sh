#!/bin/sh
# Cross-builds the Windows programs with mingw-w64, under the source root:
#   build-win32/engine32.exe
#   build-win64/engine64.exe and build-win64/engine64-popcnt.exe
# Needs the Debian packages cmake, make, g++-mingw-w64-i686-win32 and
# g++-mingw-w64-x86-64-win32. With VORN_WERROR=ON in the environment (as
# scripts/test-all.sh runs it) compiler warnings are errors: Windows has a
# 32-bit long, so printf formats and conversions can warn here and not on
# Linux.
# Usage: [VORN_WERROR=ON] scripts/build-windows.sh [parallel jobs, default 2]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}

build() {  # build directory, toolchain file
  cmake -S "$root" -B "$root/$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
    -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_WERROR="${VORN_WERROR:-OFF}"
  cmake --build "$root/$1" -j "$jobs"
}

build build-win32 mingw-i686.cmake
build build-win64 mingw-x86_64.cmake
ls -l "$root/build-win32/engine32.exe" "$root/build-win64/engine64.exe" \
  "$root/build-win64/engine64-popcnt.exe"
