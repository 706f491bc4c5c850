#!/usr/bin/env python3
"""Writes eval/net_embedded.cpp: the net built into every program, the bytes
of one file of nets/ and its name. A net file is named
vorn-<first 12 hex digits of the SHA-256 of its bytes>.nnue; a file given
from elsewhere (a trainer's output) is first copied into nets/ under that
name.

usage: scripts/embed_net.py NET        embed NET (copied into nets/ if need be)
       scripts/embed_net.py --check    exit 1 unless eval/net_embedded.cpp holds
                                       the bytes of the nets/ file it names
tests/process/test_nnue.py runs the check."""
import hashlib
import os
import re
import shutil
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NETS = os.path.join(ROOT, "nets")
TARGET = os.path.join(ROOT, "eval", "net_embedded.cpp")
LARGEST = 2 << 20


def net_name(data):
    return "vorn-%s.nnue" % hashlib.sha256(data).hexdigest()[:12]


def check_format(data, path):
    """None when the bytes are a net of the engine's format, else why not."""
    if len(data) < 24 or data[:4] != b"VNN1":
        return "%s: not a net file (no VNN1 header)" % path
    width, activation = struct.unpack_from("<II", data, 4)
    if width < 16 or width > 1024 or width % 16 or activation != 0:
        return "%s: width %d or activation %d not allowed" % (path, width, activation)
    size = 24 + 2 * 768 * width + 2 * width + 4 * width + 4
    if len(data) != size:
        return "%s: %d bytes where a net of width %d has %d" % (path, len(data), width, size)
    if len(data) > LARGEST:
        return "%s: larger than %d bytes" % (path, LARGEST)
    return None


def source(name, data):
    rows = []
    for i in range(0, len(data), 32):
        rows.append("    " + ",".join(str(b) for b in data[i:i + 32]) + ",")
    return ("// The net built into the program: the bytes of nets/%s\n"
            "// (written by scripts/embed_net.py; embed another net with that script).\n"
            "// clang-format off\n"
            "#include <cstddef>\n"
            '#include "eval/nnue.h"\n\n'
            'const char nnue_embedded_name[] = "%s";\n'
            "const size_t nnue_embedded_size = %d;\n"
            "const unsigned char nnue_embedded_bytes[] = {\n%s\n};\n" % (name, name, len(data), "\n".join(rows)))


def embedded_name():
    with open(TARGET) as f:
        m = re.search(r'nnue_embedded_name\[\] = "([^"]+)"', f.read())
    return m.group(1) if m else None


def check():
    name = embedded_name()
    if not name:
        sys.exit("eval/net_embedded.cpp names no net")
    path = os.path.join(NETS, name)
    with open(path, "rb") as f:
        data = f.read()
    if net_name(data) != name:
        sys.exit("nets/%s is not named by its SHA-256 (%s)" % (name, net_name(data)))
    with open(TARGET) as f:
        if f.read() != source(name, data):
            sys.exit("eval/net_embedded.cpp is not nets/%s; run scripts/embed_net.py nets/%s" % (name, name))


def embed(path):
    with open(path, "rb") as f:
        data = f.read()
    fault = check_format(data, path)
    if fault:
        sys.exit(fault)
    name = net_name(data)
    kept = os.path.join(NETS, name)
    if not os.path.exists(kept) or os.path.realpath(kept) != os.path.realpath(path):
        os.makedirs(NETS, exist_ok=True)
        shutil.copyfile(path, kept)
    with open(TARGET, "w") as f:
        f.write(source(name, data))
    print("eval/net_embedded.cpp now holds nets/%s (%d bytes)" % (name, len(data)))


def main():
    args = sys.argv[1:]
    if args == ["--check"]:
        check()
    elif len(args) == 1 and not args[0].startswith("-"):
        embed(args[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
