#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, made from the project's test data.

Usage: make_corpus.py OUT_DIR [ENGINE]

Writes OUT_DIR/<target>/<n> files: a few dozen small inputs per target
(FEN lines, move texts, command sequences, EPD and PGN pieces). With
ENGINE (a built engine64), the book target also gets a real book built by
"mkbook" from a few games.
"""
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def data_lines(name, count, skip_comments=True):
    lines = []
    with open(os.path.join(DATA, name), encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if skip_comments and (not line or line.startswith("#")):
                continue
            lines.append(line)
            if len(lines) == count:
                break
    return lines


def games(name, count):
    """The first `count` games of a PGN file, each as its text."""
    text = open(os.path.join(DATA, name), encoding="latin-1").read()
    starts = [m.start() for m in re.finditer(r"^\[Event ", text, re.M)]
    return [text[a:b] for a, b in zip(starts, starts[1:] + [len(text)])][:count]


def write(out, target, items):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for n, item in enumerate(items):
        if isinstance(item, str):
            item = item.encode("latin-1")
        with open(os.path.join(folder, "seed%03d" % n), "wb") as f:
            f.write(item)


def main():
    out = sys.argv[1]
    engine = sys.argv[2] if len(sys.argv) > 2 else None
    fens = data_lines("fens.txt", 40) + [l.split(";")[0] for l in data_lines("perft.epd", 10)]
    fens += [l.split(" ;")[0] for l in data_lines("perft960.epd", 2000) if " ;id hand." in l or " ;id game.1 " in l]
    wac = data_lines("wac.epd", 12)
    write(out, "fen", fens + ["8/8/8/8/8/8/8/K6k w - -", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"])

    texts = ["e4", "e2e4", "Nf3", "g1f3", "exd5", "e7e8=Q", "e7e8q", "b7b8N", "bxa8=R", "O-O", "0-0-0", "o-o",
             "Qh4e1", "Qa5e1", "Nb2d3", "N2d3", "Nbd3", "Kxd2", "exf6", "ef", "abR", "Rxh1+", "Qxf7#", "12.Nf3",
             "3...e5", "Nxe5!?", "a8=Q", "g1=N"]
    write(out, "move", [bytes([k]) + t.encode() for k in (0, 2, 10, 12, 130, 132, 15, 16, 19) for t in texts])

    uci = [
        "uci\nisready\nucinewgame\nposition startpos moves e2e4 e7e5 g1f3\ngo depth 3",
        "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6\nsetoption name Hash value 2\ngo nodes 200",
        "setoption name Threads value 2\nposition fen %s\ngo wtime 1000 btime 1000 winc 10 binc 10" % wac[0].split(" bm")[0],
        "position startpos\ngo ponder wtime 500 btime 500\nponderhit",
        "go infinite\nstop",
        "setoption name MultiPV value 3\ngo movetime 5",
        "setoption name Clear Hash\nsetoption name Ponder value false\nsetoption name OwnBook value true",
        "setoption name Communication Overhead value 100\ngo movestogo 5 wtime 2000 btime 2000",
        "position fen 4k3/1P6/8/8/8/8/8/4K3 w - - moves b7b8q e8d7",
        "setoption name UCI_Chess960 value true\nposition fen 4k3/8/8/8/8/8/8/RK5R w HA - 0 1 moves b1a1 e8d8\ngo depth 2",
        "quit",
    ]
    write(out, "uci", uci)
    console = [
        "new\ne4\ne5\nNf3\nbd\ngo 2",
        "fen %s\nmv" % wac[1].split(" bm")[0],
        "level 40 5:00 0\nponder 1\nmv\nundo\n]\njump 1",
        "e4\nd5\nexd5\nsave\nload tmp.pgn 1\nbd",
        "hash 0\ngo 3\nhash 1\nev\nswap\nlmr",
        "set ss_off\ngo 2\nset\nset LMR_depth 3",
        "perft 2\ndepth 2\nself",
        "edit\nbook\nget x\ndebug 1\nbd",
        "multipv 2\nan\n.\nnoise 0\ntime 5",
        "uci\nposition startpos moves e2e4\ngo depth 2",
        "tune knight_value_op 10",
    ]
    write(out, "console", console)

    write(out, "epd", ["\n".join(wac[:3]) + "\n", "\n".join(data_lines("bench.epd", 4)) + "\n",
                       wac[3] + "\n# comment\n;x\n\n" + fens[0] + " bm e1g1;\n"])
    tune = [l.split(" bm")[0] + ' bm Qg6; ce 35; tune 0.75; id "t%d";' % i for i, l in enumerate(wac[:6])]
    write(out, "tune", ["\n".join(tune) + "\n", tune[0] + "\n" + fens[1] + " tune 1.0;\n", "x tune\n"])

    pgn_games = games("cutechess_fastchess_vs_feeks.pgn", 3) + games("cutechess_avalanche_selfplay.pgn", 2) + \
        games("twic1256.pgn", 2) + games("carlsen_pgnmentor.pgn", 2)
    seeds = []
    for n, g in enumerate(pgn_games):
        seeds.append(bytes([n % 5]) + g.encode("latin-1"))
    seeds.append(bytes([0]) + "".join(pgn_games[:4]).encode("latin-1"))
    write(out, "pgn", seeds)

    books = [b"", bytes(14), bytes(range(14)) * 3]
    if engine:
        folder = tempfile.mkdtemp()
        try:
            with open(os.path.join(folder, "book.pgn"), "w", encoding="latin-1") as f:
                # Enough games for positions to pass the book's pruning.
                f.write("".join(games("twic1256.pgn", 300)))
            subprocess.run([os.path.abspath(engine), "-c", "-nolog"], input="mkbook\nquit\n", text=True,
                           cwd=folder, capture_output=True, timeout=120)
            path = os.path.join(folder, "book.opn")
            if os.path.exists(path):
                book = open(path, "rb").read()
                books += [book, book[: len(book) // 2 + 5], book[::-1][: 14 * 20]]
        finally:
            shutil.rmtree(folder)
    write(out, "book", books)

    # Damaged tables: a body zeroed or randomised from an offset on, and
    # single bytes set, for each of the target's files.
    rng = random.Random(41)
    tables = []
    for which in range(8):
        for at in (5, 64, 200, 1000):
            tables.append(bytes([which, 1, at & 255, at >> 8, 0]) + bytes(600))
            tables.append(bytes([which, 3, at & 255, at >> 8, 0]) + bytes(rng.randrange(256) for _ in range(600)))
        tables.append(bytes([which, 0]) + bytes(rng.randrange(256) for _ in range(32)))
        tables.append(bytes([which, 2]) + bytes(rng.randrange(256) for _ in range(32)))
        tables.append(bytes([which, 3, 64, 0, 0]) + bytes(600))
    write(out, "tb", tables)

    # Net files: the repository's nets cut short (the whole ones are
    # longer than an input), their headers, and headers with a body that
    # the odd first byte repeats to a whole net.
    nets = []
    for path in sorted(glob.glob(os.path.join(HERE, "..", "..", "nets", "*.nnue"))):
        net = open(path, "rb").read()
        nets += [b"\0" + net[:24], b"\0" + net[:4000], b"\1" + net[:24], b"\1" + net[:2000],
                 b"\1" + net[:4] + bytes([255, 3, 0, 0]) + net[8:600]]
    write(out, "net", nets + [b"\0VNN1", b"\1VNN1" + bytes(20) + b"\x7f\xff"])


if __name__ == "__main__":
    main()
