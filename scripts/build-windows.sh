#!/bin/sh
# Cross-builds the Windows programs with mingw-w64, under the source root:
#   build-win32/engine32.exe
#   build-win64/engine64.exe and build-win64/engine64-popcnt.exe
# Needs the Debian packages cmake, make, g++-mingw-w64-i686-win32 and
# g++-mingw-w64-x86-64-win32.
# Usage: scripts/build-windows.sh [parallel jobs, default 2]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}

build() {  # build directory, toolchain file
  cmake -S "$root" -B "$root/$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
    -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  cmake --build "$root/$1" -j "$jobs"
}

build build-win32 mingw-i686.cmake
build build-win64 mingw-x86_64.cmake
ls -l "$root/build-win32/engine32.exe" "$root/build-win64/engine64.exe" \
  "$root/build-win64/engine64-popcnt.exe"
