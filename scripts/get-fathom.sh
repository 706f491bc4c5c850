#!/bin/sh
# Obtains Fathom, the Syzygy tablebase probing library, as Debian's source
# package "fathom" into deps/fathom under the source root (not part of the
# repository). Every program compiles its src/tbprobe.c as C with its own
# compiler, so the 32-bit and the Windows programs get it as well as the
# x86-64 Linux ones. Does nothing when the source is already there.
#
# "apt-get source" needs a deb-src line; run as root, the script adds one
# beside Debian's own sources (and runs apt-get update) when there is none.
# Unpacking needs dpkg-dev (dpkg-source).
# Usage: scripts/get-fathom.sh [destination, default deps/fathom]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/deps/fathom}
[ -f "$dest/src/tbprobe.c" ] && exit 0

if ! apt-cache showsrc fathom 2>/dev/null | grep -q '^Package: fathom'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "get-fathom: no deb-src line gives the source package fathom; run this script as root once" >&2
    exit 1
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/deb-src.sources
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/deb-src.list
  fi
  apt-get update -q
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get source -q fathom >"$work/apt.log" 2>&1); then
  cat "$work/apt.log" >&2
  exit 1
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'fathom-*' | head -n 1)
if [ ! -f "$unpacked/src/tbprobe.c" ]; then
  echo "get-fathom: apt-get source fathom gave no src/tbprobe.c" >&2
  exit 1
fi
mkdir -p "$(dirname "$dest")"
rm -rf "$dest"
mv "$unpacked" "$dest"
echo "get-fathom: Fathom's source is in $dest"
