"""The words of "go" that narrow a search: "searchmoves" (the root moves it
may play, also with MultiPV: every word up to the next keyword of the line,
the illegal ones left out and named in one line, every move searched when
none of the list is legal; one move listed is searched to the limit given)
and "mate" (the search ends once it has a mate in that many moves or
fewer, and shows its score as "score mate N"). Neither carries over to the
next "go".

Legality is judged by stockfish, never by the engine itself.
"""
import os
import re
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
from test_uci import UciTest  # noqa: E402

PROGRAMS = engines.programs()

START = "position startpos"
PV_FIRST = re.compile(r"^info (?:multipv (\d+) )?depth (\d+) .*score (cp -?\d+|mate -?\d+) .* pv (\S+)")
# White mates in two: 1. Kf7 Kh7 2. Rh1#; there is no mate in one.
MATE_IN_TWO = "position fen 7k/8/5K2/8/8/8/8/6R1 w - - 0 1"
# Black, to move after 1. Kf7, is mated in one whatever it plays.
MATED_IN_ONE = "position fen 7k/5K2/8/8/8/8/8/6R1 b - - 0 1"


def pv_lines(lines):
    """(multipv number or None, depth, score text, first move) of every
    principal-variation line."""
    found = []
    for line in lines:
        m = PV_FIRST.match(line)
        if m:
            found.append((m.group(1), int(m.group(2)), m.group(3), m.group(4)))
    return found


CASTLING = "position fen r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 0 1"
PROMOTION = "position fen 8/P5k1/8/8/8/8/8/4K3 w - - 0 1"


class SearchMoves(UciTest):
    # (position, go line, the moves the answer and every line may start
    # with, the words named as left out).
    CASES = [
        (START, "go depth 6 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}, []),
        (START, "go depth 6 searchmoves g1h3", {"g1h3"}, []),
        # The list ends at "depth", which still limits the search.
        (START, "go searchmoves b1a3 depth 5", {"b1a3"}, []),
        # A word that is no legal move is left out, and the list goes on:
        # e2e4, after it, is searched (and preferred to a2a3).
        (START, "go depth 6 searchmoves a2a3 e2e5 e2e4", {"e2e4"}, ["e2e5"]),
        (START, "go depth 6 searchmoves e2e5 d2d4", {"d2d4"}, ["e2e5"]),
        (START, "go depth 6 searchmoves d2d4 e2e5 g1f3 xyz", {"d2d4", "g1f3"}, ["e2e5", "xyz"]),
        # A listed move twice is one move; letters in upper case name it too.
        (START, "go depth 6 searchmoves h2h4 h2h4", {"h2h4"}, []),
        (START, "go depth 5 searchmoves G1F3 B1C3", {"g1f3", "b1c3"}, []),
        # Castling either way, written as the king's step or as the king
        # taking its rook.
        (CASTLING, "go depth 5 searchmoves e1c1", {"e1c1"}, []),
        (CASTLING, "go depth 5 searchmoves e1g1", {"e1g1"}, []),
        (CASTLING, "go depth 5 searchmoves e1h1 e1a1", {"e1g1", "e1c1"}, []),
        # A promotion needs its letter (either case): without it the word
        # is no move.
        (PROMOTION, "go depth 5 searchmoves a7a8n", {"a7a8n"}, []),
        (PROMOTION, "go depth 5 searchmoves a7a8R", {"a7a8r"}, []),
        (PROMOTION, "go depth 5 searchmoves a7a8 e1d2", {"e1d2"}, ["a7a8"]),
    ]

    def test_the_answer_and_every_line_keep_to_the_listed_moves(self):
        for program in PROGRAMS:
            e = self.start(program)
            with e:
                for position, go, allowed, dropped in self.CASES:
                    with self.subTest(program=program, go=go):
                        e.send(position + "\n" + go + "\n")
                        got, move, ponder = self.bestmove(e)
                        self.assertIn(move, allowed, got)
                        lines = pv_lines(got)
                        self.assertTrue(lines, got)
                        self.assertEqual({first for _, _, _, first in lines} - allowed, set(), got)
                        self.assert_legal(position, move, ponder)
                        if "depth 5" in go:
                            self.assertEqual(max(d for _, d, _, _ in lines), 5, got)
                        named = [l for l in got if l.startswith("info string searchmoves")]
                        if dropped:
                            self.assertEqual(len(named), 1, got)
                            self.assertEqual(named[0].split(":")[-1].split(), dropped, got)
                        else:
                            self.assertEqual(named, [], got)

    def test_one_listed_move_is_searched_to_the_limit_given(self):
        # One move asked for is not one move forced: an interface that asks
        # for one candidate's value expects the whole search.
        e = self.start("engine64")
        with e:
            e.send(START + "\ngo depth 12 searchmoves e2e4\n")
            got, move, _ = self.bestmove(e)
            self.assertEqual((move, max(d for _, d, _, _ in pv_lines(got))), ("e2e4", 12), got)
            began = time.time()
            e.send(START + "\ngo movetime 1000 searchmoves e2e4\n")
            got, move, _ = self.bestmove(e)
            self.assertEqual(move, "e2e4")
            self.assertGreater(time.time() - began, 0.8, "the move time was not used")
            # Infinite: deepening goes on past the easy move's depth until
            # "stop"; the answer comes only then.
            e.send(START + "\ngo infinite searchmoves e2e4\n")
            deadline = time.time() + 20
            deepest = 0
            while deepest < 12 and time.time() < deadline:
                line = e.line(1.0) or ""
                self.assertFalse(line.startswith("bestmove"), "an infinite search answered before stop")
                deepest = max([deepest] + [d for _, d, _, _ in pv_lines([line])])
            self.assertGreaterEqual(deepest, 12)
            e.send("stop\n")
            got, move, _ = self.bestmove(e)
            self.assertEqual(move, "e2e4")

    def test_with_multipv_3_only_the_listed_moves_have_lines(self):
        for program in PROGRAMS:
            e = self.start(program)
            with e:
                self.assertEqual(self.reply(e, "setoption name MultiPV value 3"), ["info string MultiPV set to 3"])
                e.send(START + "\ngo depth 7 searchmoves a2a3 h2h3\n")
                got, move, _ = self.bestmove(e)
                self.assertIn(move, ("a2a3", "h2h3"))
                lines = pv_lines(got)
                # Multi-PV iterations start at depth 6: two lines each, one
                # per move (the final line repeats the first).
                deep = [(n, d, first) for n, d, _, first in lines if d >= 6]
                self.assertEqual(sorted({n for n, _, _ in deep}), ["1", "2"], got)
                for depth in (6, 7):
                    at = [(n, first) for n, d, first in deep if d == depth]
                    self.assertEqual({first for _, first in at}, {"a2a3", "h2h3"}, got)
                    self.assertEqual({n for n, _ in at}, {"1", "2"}, got)

    def test_a_list_without_a_legal_move_searches_every_move_and_nothing_carries_over(self):
        for program in PROGRAMS:
            e = self.start(program)
            with e:
                # A list of illegal words only; an empty list; a list whose
                # one move is White's in a position with Black to move.
                # (position, go line, the answer a wrongly kept list forces)
                for position, go, forced in ((START, "go depth 5 searchmoves e2e5 a2a4", None),
                                             (START, "go depth 5 searchmoves", None),
                                             ("position startpos moves e2e4", "go depth 5 searchmoves e2e4", None)):
                    with self.subTest(program=program, go=go):
                        e.send(position + "\n" + go + "\n")
                        got, move, ponder = self.bestmove(e)
                        self.assert_legal(position, move, ponder)
                        self.assertNotEqual(move, forced, got)
                # The restriction of one go does not reach the next.
                e.send(START + "\ngo depth 6 searchmoves a2a3\n")
                self.assertEqual(self.bestmove(e)[1], "a2a3")
                e.send(START + "\ngo depth 6\n")
                got, move, _ = self.bestmove(e)
                self.assertNotEqual(move, "a2a3", got)


class LimitsOnlyFromGo(UciTest):
    """The clock and limit words are read from "go" lines alone: a file
    name or any other line that happens to hold "wtime 1" sets no limit."""

    STRAY = ["setoption name ParamFile value wtime 1 winc 0 movestogo 1.txt",
             "setoption name NoSuchOption value wtime 1",
             "xyzzy wtime 1 btime 1 movestogo 1 depth 1 nodes 1 movetime 1",
             "position startpos moves e2e4 e7e5 wtime 1"]

    def test_no_other_line_sets_a_limit(self):
        e = self.start("engine64-popcnt" if "engine64-popcnt" in PROGRAMS else PROGRAMS[0])
        with e:
            # A new game gives both sides a minute, and White thinks for a
            # second or two (past depth 12); a stray "wtime 1" read into
            # White's clock would end the search at its first look at the
            # clock, near depth 6.
            e.send("ucinewgame\n")
            for line in self.STRAY:
                e.send(line + "\n")
            self.reply(e, "")
            e.send("position startpos\ngo btime 60000 binc 0\n")
            got, move, ponder = self.bestmove(e)
            self.assertGreaterEqual(max(d for _, d, _, _ in pv_lines(got)), 10, got)


class MateSearch(UciTest):
    def test_go_mate_stops_at_the_mate_and_shows_it_in_moves(self):
        # (position, go line, answer, score of the last line). "go mate"
        # without a clock has no time limit: the search must end by itself.
        cases = [
            (MATE_IN_TWO, "go mate 2", "f6f7", "mate 2"),
            (MATE_IN_TWO, "go mate 5", "f6f7", "mate 2"),
            (MATED_IN_ONE, "go mate 1 depth 4", "h8h7", "mate -1"),
            # A mate in two is no mate in one: the search goes on to its
            # depth limit, in case a shorter mate appears.
            (MATE_IN_TWO, "go mate 1 depth 8", "f6f7", "mate 2"),
            # No mate within reach: the depth limit ends it, scores in centipawns.
            (START, "go mate 3 depth 4", None, None),
            # Without "mate" a mate is shown in centipawns, as always.
            (MATE_IN_TWO, "go depth 5", "f6f7", "cp 9996"),
        ]
        for program in PROGRAMS:
            e = self.start(program)
            with e:
                for position, go, answer, score in cases:
                    with self.subTest(program=program, go=go, position=position):
                        e.send(position + "\n" + go + "\n")
                        got, move, ponder = self.bestmove(e, timeout=30)
                        self.assert_legal(position, move, ponder)
                        lines = pv_lines(got)
                        self.assertTrue(lines, got)
                        if answer:
                            self.assertEqual(move, answer, got)
                            self.assertEqual(lines[-1][2], score, got)
                            if "depth 8" in go:
                                self.assertEqual(max(d for _, d, _, _ in lines), 8, got)
                        else:
                            self.assertEqual(max(d for _, d, _, _ in lines), 4, got)
                            self.assertTrue(all(s.startswith("cp ") for _, _, s, _ in lines), got)

    def test_a_mate_search_with_a_clock_still_answers_in_time(self):
        # A mate in two that a tenth of a second finds, and a search for a
        # mate the start position does not have, under a 1 s move time:
        # the time limit still holds.
        for program in PROGRAMS:
            e = self.start(program)
            with e:
                for position, go in ((MATE_IN_TWO, "go mate 2 movetime 1000"), (START, "go mate 3 movetime 300"),
                                     (START, "go mate 3 wtime 3000 btime 3000")):
                    with self.subTest(program=program, go=go):
                        e.send(position + "\n" + go + "\n")
                        _, move, ponder = self.bestmove(e, timeout=15)
                        self.assert_legal(position, move, ponder)


if __name__ == "__main__":
    unittest.main()
