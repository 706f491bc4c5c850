#!/usr/bin/env python3
"""Collects distinct positions (the four FEN fields) from EPD/perft files
into tests/data/fens.txt, the set the position tests read.

usage: tests/data/make/make_fen_set.py FILE... > tests/data/fens.txt
"""
import sys

seen = []
for name in sys.argv[1:]:
    for line in open(name):
        fields = line.replace(";", " ").split()
        if len(fields) < 4 or "/" not in fields[0]:
            continue
        fen = " ".join(fields[:4])
        if fen not in seen:
            seen.append(fen)
print("\n".join(seen))
