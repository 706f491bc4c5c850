#!/usr/bin/env python3
"""The rooms of the source tree stand in one order, from the operating
system up to the front end, and every file includes only headers of its
own room and of the rooms below it:

    platform, board, records, output, movegen, eval, search, book, tools, frontend

Reads the sources and builds nothing. Prints every include that runs back
up (file, line, the header and both rooms) and fails when there is one.
It first checks itself on a small tree made for the purpose, with one
include running up, so that a checker that finds nothing cannot pass.

usage: tests/include_order.py [SOURCE_ROOT]
"""
import os
import re
import sys
import tempfile

ROOMS = ["platform", "board", "records", "output", "movegen", "eval", "search", "book", "tools", "frontend"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def faults(root):
    """Every include of a room file that names a header of a higher room,
    or a header of no room at all: (path, line number, text)."""
    found = []
    for level, room in enumerate(ROOMS):
        folder = os.path.join(root, room)
        if not os.path.isdir(folder):
            found.append((room, 0, "the room %s/ is missing" % room))
            continue
        for dirpath, _, names in os.walk(folder):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        target = header.split("/")[0] if "/" in header else None
                        rel = os.path.relpath(path, root)
                        if target not in ROOMS:
                            found.append((rel, number, '"%s" is in no room' % header))
                        elif ROOMS.index(target) > level:
                            found.append((rel, number, '"%s": %s/ includes %s/, a room above it'
                                          % (header, room, target)))
    return found


def self_check():
    """A tree with one include running up (board/ to frontend/) and one
    running down must give exactly the first."""
    with tempfile.TemporaryDirectory() as root:
        for room in ROOMS:
            os.makedirs(os.path.join(root, room))
        with open(os.path.join(root, "board", "bad.cpp"), "w") as f:
            f.write('#include "board/board.h"\n#include "frontend/uci.h"\n')
        with open(os.path.join(root, "frontend", "good.cpp"), "w") as f:
            f.write('#include "board/board.h"\n#include <cstdio>\n')
        got = faults(root)
        return len(got) == 1 and got[0][0] == os.path.join("board", "bad.cpp") and got[0][1] == 2


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
        "VORN_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if not self_check():
        print("include_order: the check did not find the include a board/ file makes of frontend/")
        return 1
    found = faults(root)
    for path, number, text in found:
        print("%s:%d: %s" % (path, number, text))
    print("include_order: %d rooms, %d includes running up" % (len(ROOMS), len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
