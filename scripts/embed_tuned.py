#!/usr/bin/env python3
"""Writes eval/tuned.cpp from params/tuned.txt: the tuned set that the
option "Tuned" and the switch "-tuned" put in force is that file's very
text, compiled into the program. Run it after changing params/tuned.txt;
tests/process/test_params.py checks that the two agree.

usage: scripts/embed_tuned.py [--check]   (--check: exit 1 if out of date)"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "params", "tuned.txt")
TARGET = os.path.join(ROOT, "eval", "tuned.cpp")


def text():
    with open(SOURCE) as f:
        lines = f.read().splitlines()
    body = "".join('    "%s\\n"\n' % l.replace("\\", "\\\\").replace('"', '\\"') for l in lines)
    return ("// The tuned set, the text of params/tuned.txt (written by\n"
            "// scripts/embed_tuned.py; change that file and run the script).\n"
            '#include "eval/paramfile.h"\n\n'
            "const char tuned_params_text[] =\n" + body.rstrip("\n") + ";\n")


def main():
    want = text()
    have = open(TARGET).read() if os.path.exists(TARGET) else ""
    if "--check" in sys.argv[1:]:
        if have != want:
            sys.exit("eval/tuned.cpp is not params/tuned.txt; run scripts/embed_tuned.py")
        return
    if have != want:
        with open(TARGET, "w") as f:
            f.write(want)


if __name__ == "__main__":
    main()
