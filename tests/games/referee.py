"""The rules of a game between programs, judged by stockfish.

Stockfish (tests/harness.py) lists the legal moves and sets positions up;
the rules it has no command for (repetition, dead positions) are read
here from its FENs. Python 3 standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import START_FEN, board_of, find_stockfish  # noqa: E402,F401
from harness import Stockfish as Referee  # noqa: E402,F401


def position_command(moves, fen=None):
    text = "position " + ("fen " + fen if fen else "startpos")
    return text + (" moves " + " ".join(moves) if moves else "")


def normal_epd(fen):
    """The first four FEN fields, with an en passant square kept only when
    a pawn of the side to move stands beside the pawn that just advanced
    two squares (programs differ in whether they write the others)."""
    placement, side, rights, ep = fen.split()[:4]
    if ep != "-":
        board = board_of(placement)
        pawn_rank = str(int(ep[1]) - 1 if side == "w" else int(ep[1]) + 1)
        mine = "P" if side == "w" else "p"
        beside = [board.get(f + pawn_rank) for f in "abcdefgh"
                  if abs(ord(f) - ord(ep[0])) == 1]
        if mine not in beside:
            ep = "-"
    return " ".join([placement, side, rights, ep])


def insufficient_material(fen):
    """No sequence of legal moves can mate: bare kings, one minor piece,
    or bishops that all stand on squares of one colour."""
    board = board_of(fen.split()[0])
    others = [(sq, p) for sq, p in board.items() if p not in "Kk"]
    if any(p in "PpRrQq" for _, p in others):
        return False
    if len(others) <= 1:
        return True
    if all(p in "Bb" for _, p in others):
        return len({(ord(sq[0]) + int(sq[1])) % 2 for sq, _ in others}) == 1
    return False
