#!/usr/bin/env python3
"""Writes a development net in the engine's net format ("VNN1"), for work on
the network evaluation before a trained net exists: deterministic small
random weights plus sixteen hidden units that count material, so that its
scores are of a chess-like size (a pawn about 25 centipawns... a queen
about 9 pawns) and searches with it behave like searches.

usage: campaign/make_dev_net.py [--width N] [--seed S] [--out FILE]
The file is written to FILE, by default nets/vorn-<first 12 hex digits of
its SHA-256>.nnue; its name is printed."""
import argparse
import hashlib
import os
import random
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QA, QB, SCALE = 255, 64, 400
# Material units of the counting units, by piece type pawn .. king (one
# unit is about 25 centipawns with the output weights below).
UNITS = [4, 12, 13, 20, 38, 0]
MATERIAL_UNITS = 16


def net_bytes(width, seed):
    rng = random.Random(seed)
    weights = []
    for feature in range(768):
        own, rest = divmod(feature, 384)
        piece_type = rest // 64
        for i in range(width):
            if i < MATERIAL_UNITS:
                units = UNITS[piece_type]
                weights.append(units if own == 0 else -units)
            else:
                weights.append(rng.randint(-24, 24))
    bias = [128 if i < MATERIAL_UNITS else rng.randint(0, 64) for i in range(width)]
    out_us = [32 if i < MATERIAL_UNITS else rng.randint(-8, 8) for i in range(width)]
    out_them = [-32 if i < MATERIAL_UNITS else rng.randint(-8, 8) for i in range(width)]
    data = b"VNN1" + struct.pack("<IIIIi", width, 0, QA, QB, SCALE)
    data += struct.pack("<%dh" % len(weights), *weights)
    data += struct.pack("<%dh" % width, *bias)
    data += struct.pack("<%dh" % (2 * width), *(out_us + out_them))
    data += struct.pack("<i", 0)
    return data


def net_name(data):
    return "vorn-%s.nnue" % hashlib.sha256(data).hexdigest()[:12]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--width", type=int, default=128)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out")
    a = ap.parse_args()
    if a.width < 16 or a.width > 1024 or a.width % 16:
        ap.error("the width is a multiple of 16 from 16 to 1024")
    data = net_bytes(a.width, a.seed)
    out = a.out or os.path.join(ROOT, "nets", net_name(data))
    with open(out, "wb") as f:
        f.write(data)
    print(out)


if __name__ == "__main__":
    main()
