#!/bin/sh
# Cross-builds the Windows programs with mingw-w64, under the source root:
#   build-win32/engine32.exe
#   build-win64/engine64.exe and build-win64/engine64-popcnt.exe
# Needs the Debian packages cmake, make, g++-mingw-w64-i686-win32 and
# g++-mingw-w64-x86-64-win32. With VORN_WERROR=ON in the environment (as
# scripts/test-all.sh runs it) compiler warnings are errors: Windows has a
# 32-bit long, so printf formats and conversions can warn here and not on
# Linux.
# The programs are linked with link-time optimisation. With
# VORN_WINDOWS_PGO=ON the two x86-64 programs are built profile-guided as
# well: built instrumented, trained under Wine (scripts/profile-train.sh,
# the profile record is written through Wine's drive Z:), built again from
# the record; this takes a few minutes more. engine32.exe is not trained:
# Wine's 32-bit side cannot start on kernels without 32-bit support.
# Usage: [VORN_WERROR=ON] [VORN_WINDOWS_PGO=ON] scripts/build-windows.sh [parallel jobs, default 2]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}

build() {  # build directory, toolchain file, profile step (generate, use or empty)
  cmake -S "$root" -B "$root/$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" \
    -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_WERROR="${VORN_WERROR:-OFF}" -DVORN_PGO="$3"
  cmake --build "$root/$1" -j "$jobs"
}

build build-win32 mingw-i686.cmake ""
if [ "${VORN_WINDOWS_PGO:-OFF}" = ON ]; then
  build build-win64 mingw-x86_64.cmake generate
  find "$root/build-win64" -name '*.gcda' -exec rm -f {} +
  WINEPREFIX=${WINEPREFIX:-$root/build-win64/wine-prefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
  unset DISPLAY WAYLAND_DISPLAY
  for program in engine64.exe engine64-popcnt.exe; do
    sh "$root/scripts/profile-train.sh" "$root/build-win64/training" "$root/build-win64/$program" wine
  done
  build build-win64 mingw-x86_64.cmake use
else
  build build-win64 mingw-x86_64.cmake ""
fi
ls -l "$root/build-win32/engine32.exe" "$root/build-win64/engine64.exe" \
  "$root/build-win64/engine64-popcnt.exe"
