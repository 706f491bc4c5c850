"""Expected output of the PGN scans, made without the engine.

Debian's pgn-extract replays the games ("--fencomments" writes the FEN
after every move, so the FEN before a move is the one after the move
before it, or the FEN tag, or the initial position); this module reads
the score comments itself. A position is in check when the move before
it carries "+" or "#" (the first position of a game is looked at).

usage: pgn_reference.py MODE FILE   prints the lines a scan in mode 2 or 3
                                    should write, then its totals line
"""
import re
import subprocess
import sys
from decimal import Decimal, ROUND_DOWN

PGN_EXTRACT = "/usr/games/pgn-extract"
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}
NO_SCORE, FIRST_NO_SCORE, UNREADABLE = -30000, -10000, -29999


def clamp(score):
    return max(-9999, min(9999, score))


def comment_score(text, black_move):
    """The score a comment gives a move, from the mover's point of view."""
    text = text.lstrip(" \t")
    if "book" in text:
        return 0
    if "eval " in text:
        m = re.match(r"\s*([+-]?\d+(?:\.\d*)?)", text.split("eval ", 1)[1])
        if not m:
            return UNREADABLE
        score = clamp(int(Decimal(m.group(1)).to_integral_value(ROUND_DOWN)))
        return -score if black_move else score
    if "/" in text:
        m = re.match(r"[+-]?\d+(?:\.\d*)?", text)
        if m:
            centipawns = (Decimal(m.group(0)) * 100).to_integral_value(ROUND_DOWN)
            return clamp(int(centipawns))
    return UNREADABLE


def fen_in_check(fen):
    """Whether the side to move is in check in a FEN: needed only for the
    first position of a set-up game, which has no move before it."""
    rows = fen.split()[0].split("/")
    board = {}
    for r, row in enumerate(rows):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[(7 - r, f)] = ch
                f += 1
    white = fen.split()[1] == "w"
    king = "K" if white else "k"
    kr, kf = next(sq for sq, piece in board.items() if piece == king)

    def enemy(piece):
        return piece.isupper() != white

    def at(r, f):
        return board.get((r, f)) if 0 <= r < 8 and 0 <= f < 8 else None

    pawn_rank = kr + (1 if white else -1)
    for df in (-1, 1):
        piece = at(pawn_rank, kf + df)
        if piece and piece.lower() == "p" and enemy(piece):
            return True
    for dr, df in ((1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)):
        piece = at(kr + dr, kf + df)
        if piece and piece.lower() == "n" and enemy(piece):
            return True
    for dr, df, kinds in ((1, 0, "rq"), (-1, 0, "rq"), (0, 1, "rq"), (0, -1, "rq"),
                          (1, 1, "bq"), (1, -1, "bq"), (-1, 1, "bq"), (-1, -1, "bq")):
        r, f = kr + dr, kf + df
        while 0 <= r < 8 and 0 <= f < 8:
            piece = board.get((r, f))
            if piece:
                if enemy(piece) and piece.lower() in kinds:
                    return True
                break
            r, f = r + dr, f + df
    return False


def games(path):
    """Per game: (tags, [(move, comment text or None, FEN after)])."""
    out = subprocess.run([PGN_EXTRACT, "-s", "-V", "-N", "--fencomments", "-w", "1000000",
                          "--nomovenumbers", path], capture_output=True, check=True).stdout
    text = out.decode("utf-8", "replace")
    result = []
    tags, moves = {}, []
    for line in text.split("\n"):
        m = re.match(r'\[(\w+) "(.*)"\]$', line)
        if m:
            if moves or "__moves" in tags:
                result.append((tags, moves))
                tags, moves = {}, []
            tags[m.group(1)] = m.group(2)
            continue
        if not line.strip():
            continue
        tags["__moves"] = True
        for token in re.findall(r"\{[^}]*\}|\S+", line):
            if token.startswith("{"):
                if moves:  # a comment before the first move scores nothing
                    moves[-1][1].append(token[1:-1])
            elif token not in RESULTS:
                moves.append((token, []))
    if tags:
        result.append((tags, moves))
    games = []
    for tags, moves in result:
        replay = []
        for move, comments in moves:
            # The last comment of a move is the FEN that pgn-extract added.
            fen = comments[-1].strip()
            original = "".join(comments[:-1]) if len(comments) > 1 else None
            replay.append((move, original, fen))
        games.append((tags, replay))
    return games


def expected(mode, path):
    """The lines a scan in mode 2 or 3 writes and its totals line."""
    lines = []
    all_games = games(path)
    for tags, replay in all_games:
        fen = tags.get("FEN", START)
        winner = {"1-0": 0, "0-1": 1}.get(tags.get("Result", ""), 2)
        check = fen_in_check(fen)
        for i, (move, comment, after) in enumerate(replay):
            fields = fen.split()
            mover = 1 if fields[1] == "b" else 0
            fifty = int(fields[4])
            score = FIRST_NO_SCORE if i == 0 else NO_SCORE
            if comment is not None:
                score = comment_score(comment, mover == 1)
            epd = " ".join(fields[:4])
            if mode == 2:
                if 20 <= i < 251 and fifty < 21 and -599 <= score < 600 and not check:
                    r = 0.5 if winner == 2 else 1.0 if winner == mover else 0.0
                    p = 1 / (1 + 10 ** (-1.05 * score / 400))
                    if abs(r - p) < 0.5:
                        lines.append("%s bm %s; ce %d; tune %0.3f;" % (epd, move, score, 0.75 * r + 0.25 * p))
            else:
                if i < 201 and not check:
                    lines.append("%s bm %s; ce %d;" % (epd, move, score))
                if abs(score) > 500:
                    break
            fen = after
            check = move.endswith("+") or move.endswith("#")
    return lines, "games= %d, positions= %d" % (len(all_games), len(lines))


if __name__ == "__main__":
    found, totals = expected(int(sys.argv[1]), sys.argv[2])
    print("\n".join(found))
    print(totals)
