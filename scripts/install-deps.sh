#!/usr/bin/env bash
# Installs what the full build and the tests need on a fresh Debian machine:
# the 32-bit and Windows cross compilers, wine to run the Windows programs,
# qemu's user-mode emulator for the 32-bit Linux program on kernels without
# 32-bit support, stockfish as the reference engine of the tests, and
# pgn-extract as the independent reader of game files in the tests, and
# clang with its runtime libraries for the fuzz targets, and make and
# llvm (llvm-profdata) for the make build's profile training with clang++;
# clang-format for the check that the sources keep their formatting;
# Debian's fathom tool as the tablebase tests' oracle, dpkg-dev to unpack
# source packages, and then Fathom's source (Debian's source package, which
# every program compiles) in deps/fathom (scripts/get-fathom.sh, which adds
# a deb-src line when there is none).
set -euo pipefail
packages=(g++-multilib mingw-w64 wine wine64 wine32:i386 qemu-user stockfish pgn-extract clang libclang-rt-14-dev make llvm
          fathom dpkg-dev clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed"
else
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
$SUDO sh "$(dirname "$0")/get-fathom.sh"
