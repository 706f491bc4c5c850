"""An opening book made without the engine, to compare its "mkbook" with.

Debian's pgn-extract reads the games and prints the position after every
move as a FEN comment (with the move in coordinates); this script computes
the book keys from those FENs, counts the results of the first 50 plies of
every game from the side to move's point of view, caps the counters at
60000, drops the positions with draws + 2 x wins of 5 or less, sorts the
keys downwards and packs 14-byte little-endian records.

    python3 book_reference.py GAMES.pgn [GAMES2.pgn ...] OUT.opn
"""
import os
import re
import shutil
import struct
import subprocess
import sys

PLIES = 50
CAP = 60000
RECORD = struct.Struct("<HIHHHH")  # key1, key2, stm_wins, stm_losses, draws, reserved

# hasharea: x = 77, then x = (x * 33 + 12345) mod 65536, 772 times.
HASHAREA = []
_x = 77
for _ in range(772):
    _x = (_x * 33 + 12345) % 65536
    HASHAREA.append(_x)
# Section of each piece type: pawn, knight, bishop, rook, queen, king.
OF2 = {"p": 0, "n": 128, "b": 256, "r": 384, "q": 512, "k": 640}


def pgn_extract():
    path = shutil.which("pgn-extract") or "/usr/games/pgn-extract"
    if not os.path.exists(path):
        raise RuntimeError("pgn-extract is not installed (Debian package pgn-extract)")
    return path


def fen_keys(fen):
    """(key1, key2) of a FEN's position."""
    placement, side, _castling, ep = fen.split()[:4]
    white_to_move = side == "w"
    hash1, hash2 = 0, 0
    for row, text in enumerate(placement.split("/")):
        rank = 7 - row
        file = 0
        for ch in text:
            if ch.isdigit():
                file += int(ch)
                continue
            square = rank * 8 + file
            white = ch.isupper()
            i = OF2[ch.lower()] + square + (0 if white else 64)
            if white == white_to_move:
                hash1 ^= HASHAREA[i]
            hash2 ^= (HASHAREA[i + 1] << 16) + HASHAREA[i + 2]
            file += 1
    ep_square = 64 if ep == "-" else (int(ep[1]) - 1) * 8 + ord(ep[0]) - ord("a")
    hash2 = (hash2 + ep_square) % 2 ** 32
    key1 = hash1 | 0x8000 if white_to_move else hash1 & 0x7FFF
    return key1, hash2


MOVE_AND_FEN = re.compile(r"(\S+) \{ ([^}]*) \}")


def games(path):
    """The games of a PGN file as pgn-extract reads them: (tags, plies)
    with plies a list of (coordinate move, FEN after it). Comments, variations
    and annotation glyphs are dropped; games with an illegal move are kept
    up to it."""
    out = subprocess.run([pgn_extract(), "--fencomments", "-Wlalg", "-C", "-V", "-N", "-s",
                          "--keepbroken", "-w", "100000", path],
                         capture_output=True, check=True).stdout.decode("latin-1")
    found = []
    tags, moves = {}, []
    for line in out.splitlines():
        match = re.match(r'\[(\w+) "(.*)"\]$', line)
        if match:
            if match.group(1) == "Event" and (tags or moves):  # pgn-extract writes Event first
                found.append((tags, moves))
                tags, moves = {}, []
            tags[match.group(1)] = match.group(2)
        elif line.strip():
            moves.extend(MOVE_AND_FEN.findall(line))
    if tags or moves:
        found.append((tags, moves))
    return found


def winner(result):
    return 0 if result == "1-0" else 1 if result == "0-1" else 2


def count(paths, plies=PLIES):
    """{(key1, key2): [stm_wins, stm_losses, draws]} over the first plies of
    every game of the files, uncapped; and the number of positions."""
    counts, positions = {}, 0
    for path in paths:
        for tags, moves in games(path):
            if "FEN" in tags:
                continue
            won = winner(tags.get("Result", "*"))
            for _move, fen in moves[:plies]:
                key = fen_keys(fen)
                side = 0 if fen.split()[1] == "w" else 1
                entry = counts.setdefault(key, [0, 0, 0])
                entry[2 if won == 2 else 0 if won == side else 1] += 1
                positions += 1
    return counts, positions


def kept(counts):
    """The book records: capped, pruned, sorted downwards."""
    records = []
    for (key1, key2), (wins, losses, draws) in counts.items():
        wins, losses, draws = min(wins, CAP), min(losses, CAP), min(draws, CAP)
        if draws + 2 * wins > 5:
            records.append((key1, key2, wins, losses, draws, 0))
    records.sort(reverse=True)
    return records


def pack(records):
    return b"".join(RECORD.pack(*r) for r in records)


def read_book(data):
    """The records of a book file, checked: whole records, keys strictly
    downwards, reserved 0, counters capped."""
    if len(data) % RECORD.size:
        raise AssertionError("book size %d is not a multiple of 14" % len(data))
    records = [RECORD.unpack_from(data, at) for at in range(0, len(data), RECORD.size)]
    for i, r in enumerate(records):
        if r[5] != 0:
            raise AssertionError("record %d: reserved %d" % (i, r[5]))
        if max(r[2:5]) > CAP:
            raise AssertionError("record %d: counter above %d" % (i, CAP))
        if i and r[:2] >= records[i - 1][:2]:
            raise AssertionError("record %d: keys not strictly downwards" % i)
    return records


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    counts, positions = count(argv[1:-1])
    records = kept(counts)
    with open(argv[-1], "wb") as f:
        f.write(pack(records))
    print("%d positions, %d distinct, %d kept" % (positions, len(counts), len(records)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
