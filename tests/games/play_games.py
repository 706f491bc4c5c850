#!/usr/bin/env python3
"""Plays complete games between the engine and stockfish over UCI, as a
chess interface would, and reports what went wrong.

The harness keeps both clocks (base time plus an increment per move) and
charges the engine for the time from "go" (or "ponderhit") to its
"bestmove". Every move the engine names, and every expected reply it
names with "ponder", is checked for legality by a second stockfish used
only as a referee ("position ... moves ..." then "go perft 1"). A game
ends by mate, stalemate, the fifty-move rule, threefold repetition or
insufficient material, or is adjudicated a draw at the move cap.

With pondering on, the harness sends "go ponder" on the reply the engine
expects, then "ponderhit" when the opponent plays it or "stop" (and
discards the answer, after checking it) when it does not. Games cycle
through the chosen Ponder and Threads settings and alternate colours over
a list of short openings.

With --chess960 every game starts from a Chess960 start position (a
spread of the 960, each played with both colours), UCI_Chess960 is set
for the engine, the opponent and the referee, and castling moves are the
king taking its own rook; the castlings played by each side, king side
and queen side, are counted in the summary.

The exit status is 0 when no illegal move, time loss or crash happened,
1 otherwise, 2 when the games could not be set up.

With --fens FILE the games start from the positions of FILE (one FEN a
line, "#" starts a comment), each played twice with colours reversed, the
side to move as the FEN says: endings to convert, for example.

With --opponent the other side is that UCI program instead of stockfish,
playing on the same clock as the engine (base time plus increment, "go
wtime ... btime ..."); an opponent that oversteps its clock loses the
game (counted as a win, not as a fault of the engine). --option and
--opponent-option set UCI options (NAME=VALUE) of either side before each
game, for example ParamFile=set.txt or Hash=16.

usage: play_games.py --engine PATH [--games N] [--time SECONDS]
                     [--inc SECONDS] [--ponder on|off|both]
                     [--threads 1|2|both] [--sf-skill N] [--sf-nodes N]
                     [--max-plies N] [--nodes N] [--moves-file FILE] [--quiet]
                     [--option NAME=VALUE ...] [--opponent CMD]
                     [--opponent-option NAME=VALUE ...]
                     [--chess960] [--fens FILE]
"""
import argparse
import itertools
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import referee as rules  # noqa: E402
from harness import Engine, NoLine, board_of, chess960_fen  # noqa: E402  (referee put tests/ on the path)

OPENINGS = [
    "",
    "e2e4 e7e5",
    "d2d4 d7d5",
    "e2e4 c7c5",
    "d2d4 g8f6 c2c4 e7e6",
    "e2e4 e7e6 d2d4 d7d5",
    "c2c4 e7e5",
    "g1f3 d7d5",
    "e2e4 c7c6",
    "e2e4 e7e5 g1f3 b8c6 f1b5",
]

GRACE = 3.0   # seconds past an empty clock before a silent engine counts as hung


def start(argv, cwd=None):
    """A UCI program, started with "uci"; its lines up to "uciok" are
    still to be read."""
    proc = Engine(argv, cwd=cwd, stderr=subprocess.DEVNULL)
    proc.tell("uci")
    return proc


def until(proc, predicate, timeout):
    """The lines of proc up to the first that satisfies predicate; None
    when its output ends first, TimeoutError when the time runs out."""
    try:
        return proc.until(predicate, timeout)
    except NoLine as e:
        if e.ended:
            return None
        raise TimeoutError("no output within %.1f s" % timeout)


class Tally:
    def __init__(self):
        self.wins = self.losses = self.draws = 0
        self.illegal = self.time_losses = self.crashes = 0
        self.notes = []          # other faults worth showing, not counted as failures
        self.ponder_hits = self.ponder_misses = 0
        # Castlings played: {("engine" or "opponent", "king" or "queen"): count}.
        self.castlings = {}
        self.min_clock = None

    def failed(self):
        return self.illegal + self.time_losses + self.crashes > 0


class Game:
    """One game: engine against stockfish, clocks kept here."""

    def __init__(self, args, ref, number, engine_white, ponder, threads, opening, fen=None):
        self.args = args
        self.ref = ref
        self.number = number
        self.engine_white = engine_white
        self.ponder = ponder
        self.threads = threads
        self.moves = opening.split()
        self.fen = fen           # the start position, None for the standard one
        self.clock = {"w": args.time, "b": args.time}
        self.positions = {}
        self.result = None       # "1-0", "0-1", "1/2-1/2"
        self.reason = ""
        self.fault = None        # "illegal", "time", "crash"
        self.min_clock = args.time
        self.pondering = None    # the move the engine ponders on
        self.ponder_moves = None # the moves of the position it ponders

    def command(self, moves):
        """The "position" line of the game after moves."""
        return rules.position_command(moves, self.fen)

    def count_castling(self, who, move, tally):
        """Counts move when it castles: the king onto its own rook under
        Chess960, the king's two-square step otherwise."""
        fen = self.ref.fen(self.command(self.moves))[0]
        board = board_of(fen)
        king, rook = ("K", "R") if fen.split()[1] == "w" else ("k", "r")
        if board.get(move[:2]) != king:
            return
        if board.get(move[2:4]) == rook or abs(ord(move[2]) - ord(move[0])) == 2:
            wing = "king" if move[2] > move[0] else "queen"
            tally.castlings[(who, wing)] = tally.castlings.get((who, wing), 0) + 1

    # ------------------------------------------------------------ engine
    def start_engine(self):
        self.cwd = tempfile.mkdtemp(prefix="vorn-game-")
        self.eng = start(shlex.split(self.args.engine), cwd=self.cwd)
        if not until(self.eng, "uciok", 30):
            return False
        self.eng.tell("setoption name Threads value %d" % self.threads)
        self.eng.tell("setoption name Ponder value %s" % ("true" if self.ponder else "false"))
        for name, value in self.args.option:
            self.eng.tell("setoption name %s value %s" % (name, value))
        if self.args.chess960:
            self.eng.tell("setoption name UCI_Chess960 value true")
        self.eng.tell("ucinewgame")
        self.eng.tell("isready")
        return bool(until(self.eng, "readyok", 30))

    def go_line(self, ponder=False):
        ms = lambda s: max(int(s * 1000), 0)
        inc = ms(self.args.inc)
        if self.args.nodes:
            # A fixed node count for both sides: the evaluation's quality
            # without the speed of the program that computes it.
            return "go %snodes %d" % ("ponder " if ponder else "", self.args.nodes)
        return "go %swtime %d btime %d winc %d binc %d" % (
            "ponder " if ponder else "", ms(self.clock["w"]), ms(self.clock["b"]), inc, inc)

    def await_bestmove(self, side, started):
        """The engine's bestmove line, charged to its clock from started;
        None after a fault (recorded)."""
        limit = self.clock[side] + GRACE
        try:
            got = until(self.eng, "bestmove", max(limit - (time.monotonic() - started), 0.1))
        except TimeoutError:
            self.min_clock = min(self.min_clock, self.clock[side] - (time.monotonic() - started))
            return self.lose("time", "no bestmove %.1f s after its clock ran out" % GRACE)
        if got is None:
            return self.lose("crash", "the engine ended (status %s)" % self.eng.proc.poll())
        used = time.monotonic() - started
        self.clock[side] -= used
        self.min_clock = min(self.min_clock, self.clock[side])
        if self.clock[side] < 0:
            # The engine's own last "time" beside the time measured here
            # tells a late engine from a late reader.
            said = ""
            for words in (line.split() for line in got if line.startswith("info")):
                if "time" in words[:-1]:
                    said = ", its last info time %s ms" % words[words.index("time") + 1]
            return self.lose("time", "clock at %.3f s, %.3f s used%s" % (self.clock[side], used, said))
        self.clock[side] += self.args.inc
        return got[-1]

    def lose(self, fault, reason):
        self.fault = fault
        self.result = "0-1" if self.engine_white else "1-0"
        self.reason = "%s: %s" % ({"illegal": "illegal move", "time": "lost on time",
                                    "crash": "crash"}[fault], reason)
        return None

    def engine_move(self, side, tally):
        if self.pondering:
            tally.ponder_hits += 1
            self.eng.tell("ponderhit")
            started = time.monotonic()
            self.pondering = None
        else:
            self.eng.tell(self.command(self.moves))
            self.eng.tell(self.go_line())
            started = time.monotonic()
        line = self.await_bestmove(side, started)
        if line is None:
            return False
        words = line.split()
        move = words[1] if len(words) > 1 else ""
        position = self.command(self.moves)
        if move not in self.ref.legal_moves(position):
            self.lose("illegal", "%r after %s" % (line, position))
            return False
        self.count_castling("engine", move, tally)
        self.moves.append(move)
        expected = words[3] if len(words) == 4 and words[2] == "ponder" else None
        if expected:
            after = self.command(self.moves)
            if expected not in self.ref.legal_moves(after):
                self.lose("illegal", "ponder move of %r after %s" % (line, position))
                return False
            if self.ponder and self.ref.legal_moves(self.command(self.moves + [expected])):
                self.ponder_moves = self.moves + [expected]
                self.eng.tell(self.command(self.ponder_moves))
                self.eng.tell(self.go_line(ponder=True))
                self.pondering = expected
        return True

    def stop_pondering(self, tally):
        """Ends a ponder search that missed; its answer must still be a
        legal move of the position it searched."""
        position = self.command(self.ponder_moves)
        self.pondering = None
        self.eng.tell("stop")
        try:
            got = until(self.eng, "bestmove", 5.0)
        except TimeoutError:
            return self.lose("time", "no bestmove within 5 s of stop")
        if got is None:
            return self.lose("crash", "the engine ended (status %s)" % self.eng.proc.poll())
        words = got[-1].split()
        move = words[1] if len(words) > 1 else ""
        if move == "null":
            tally.notes.append("game %d: %r after stop on %s" % (self.number, got[-1], position))
        elif move not in self.ref.legal_moves(position):
            return self.lose("illegal", "%r after stop, %s" % (got[-1], position))
        return True

    # ------------------------------------------------------------ opponent
    def opponent_move(self, sf, side, tally):
        sf.tell(self.command(self.moves))
        started = time.monotonic()
        if self.args.opponent:
            # An outside opponent plays on its clock and loses when it runs out.
            sf.tell(self.go_line())
            try:
                got = until(sf, "bestmove", self.clock[side] + GRACE)
            except TimeoutError:
                got = None
            if not got:
                raise RuntimeError("the opponent stopped answering")
            self.clock[side] -= time.monotonic() - started
            if self.clock[side] < 0:
                self.result = "1-0" if self.engine_white else "0-1"
                self.reason = "the opponent lost on time"
                return False
            self.clock[side] += self.args.inc
            move = got[-1].split()[1]
            self.count_castling("opponent", move, tally)
            self.moves.append(move)
            return True
        sf.tell("go nodes %d" % self.args.sf_nodes)
        got = until(sf, "bestmove", 60)
        if not got:
            raise RuntimeError("stockfish (opponent) stopped answering")
        self.clock[side] += self.args.inc - (time.monotonic() - started)
        self.clock[side] = max(self.clock[side], 0.05)   # the opponent is never flagged
        move = got[-1].split()[1]
        self.count_castling("opponent", move, tally)
        self.moves.append(move)
        return True

    # ------------------------------------------------------------ rules
    def game_over(self):
        position = self.command(self.moves)
        legal = self.ref.legal_moves(position)
        fen, check = self.ref.fen(position)
        fields = fen.split()
        side = fields[1]
        if not legal:
            if check:
                self.result, self.reason = ("0-1" if side == "w" else "1-0"), "mate"
            else:
                self.result, self.reason = "1/2-1/2", "stalemate"
            return True
        if int(fields[4]) >= 100:
            self.result, self.reason = "1/2-1/2", "fifty moves"
            return True
        key = rules.normal_epd(fen)
        self.positions[key] = self.positions.get(key, 0) + 1
        if self.positions[key] >= 3:
            self.result, self.reason = "1/2-1/2", "threefold repetition"
            return True
        if rules.insufficient_material(fen):
            self.result, self.reason = "1/2-1/2", "insufficient material"
            return True
        if len(self.moves) >= self.args.max_plies:
            self.result, self.reason = "1/2-1/2", "adjudicated at %d plies" % self.args.max_plies
            return True
        return False

    def play(self, sf, tally):
        if not self.start_engine():
            self.lose("crash", "no handshake")
            self.eng.quit(timeout=5)
            shutil.rmtree(self.cwd, ignore_errors=True)
            return
        # Positions of the opening count towards repetitions too.
        for i in range(len(self.moves)):
            key = rules.normal_epd(self.ref.fen(self.command(self.moves[:i]))[0])
            self.positions[key] = self.positions.get(key, 0) + 1
        sf.tell("ucinewgame")
        engine_side = "w" if self.engine_white else "b"
        while not self.game_over():
            first = self.fen.split()[1] if self.fen else "w"
            side = first if len(self.moves) % 2 == 0 else ("b" if first == "w" else "w")
            if side == engine_side:
                if not self.engine_move(side, tally):
                    break
            else:
                if not self.opponent_move(sf, side, tally):
                    break
                if self.pondering and self.moves[-1] != self.pondering:
                    tally.ponder_misses += 1
                    if not self.stop_pondering(tally):
                        break
        if self.pondering and self.fault is None:
            # The game ended while the engine pondered: end that search.
            self.stop_pondering(tally)
        status = self.eng.quit(timeout=5)
        shutil.rmtree(self.cwd, ignore_errors=True)
        if self.fault is None and status != 0:
            self.lose("crash", "exit status %s after quit" % status)


def engine_points(game):
    if game.result == "1/2-1/2":
        return 0.5
    return 1.0 if (game.result == "1-0") == game.engine_white else 0.0


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--engine", required=True, help="the engine's command line")
    p.add_argument("--games", type=int, default=4)
    p.add_argument("--time", type=float, default=2.0, help="base time per side, seconds")
    p.add_argument("--inc", type=float, default=0.05, help="increment per move, seconds")
    p.add_argument("--ponder", choices=["on", "off", "both"], default="both")
    p.add_argument("--threads", choices=["1", "2", "both"], default="both")
    p.add_argument("--sf-skill", type=int, default=5, help="stockfish's Skill Level (0-20)")
    p.add_argument("--sf-nodes", type=int, default=20000, help="stockfish's nodes per move")
    p.add_argument("--max-plies", type=int, default=200)
    p.add_argument("--nodes", type=int, default=0,
                   help="both sides search this many nodes a move (no clock); 0: play on the clock")
    p.add_argument("--moves-file", help="append each game's position line to this file")
    p.add_argument("--quiet", action="store_true", help="only the summary")
    p.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                   help="a UCI option of the engine, set before each game")
    p.add_argument("--opponent", help="an outside UCI opponent's command line in place of stockfish")
    p.add_argument("--opponent-option", action="append", default=[], metavar="NAME=VALUE",
                   help="a UCI option of the opponent")
    p.add_argument("--chess960", action="store_true", help="Chess960 games from a spread of start positions")
    p.add_argument("--fens", help="start positions, one FEN a line, each played with both colours")
    args = p.parse_args(argv)
    fens = []
    if args.fens:
        with open(args.fens) as f:
            fens = [l.split("#")[0].strip() for l in f if l.split("#")[0].strip()]
        if not fens:
            print("%s holds no position" % args.fens)
            return 2
    split = lambda items: [tuple(item.split("=", 1)) for item in items]
    args.option, args.opponent_option = split(args.option), split(args.opponent_option)
    if any(len(o) != 2 for o in args.option + args.opponent_option):
        print("options are given as NAME=VALUE")
        return 2

    path = rules.find_stockfish()
    if not path:
        print("stockfish is not installed")
        return 2
    ponders = {"on": [True], "off": [False], "both": [False, True]}[args.ponder]
    threads = {"1": [1], "2": [2], "both": [1, 2]}[args.threads]
    settings = list(itertools.product(ponders, threads))

    ref = rules.Referee(path, chess960=args.chess960)
    for opening in OPENINGS:
        played = []
        for move in opening.split():
            if move not in ref.legal_moves(rules.position_command(played)):
                print("opening %r: %s is not legal" % (opening, move))
                return 2
            played.append(move)
    sf = start(shlex.split(args.opponent) if args.opponent else [path])
    until(sf, "uciok", 30)
    if not args.opponent:
        sf.tell("setoption name Skill Level value %d" % args.sf_skill)
    sf.tell("setoption name Threads value 1")
    for name, value in args.opponent_option:
        sf.tell("setoption name %s value %s" % (name, value))
    if args.chess960:
        sf.tell("setoption name UCI_Chess960 value true")
    sf.tell("isready")
    until(sf, "readyok", 30)

    if args.opponent:
        print("%d games, %.2f s + %.3f s per move, engine %s, opponent %s on the same clock"
              % (args.games, args.time, args.inc, args.engine, args.opponent), flush=True)
    else:
        print("%d games, %.2f s + %.3f s per move, engine %s, stockfish skill %d at %d nodes a move"
              % (args.games, args.time, args.inc, args.engine, args.sf_skill, args.sf_nodes), flush=True)
    tally = Tally()
    began = time.time()
    try:
        for number in range(1, args.games + 1):
            # Each setting in turn; every second round with colours reversed
            # and each pair of rounds from the next opening.
            k, rounds = (number - 1) % len(settings), (number - 1) // len(settings)
            ponder, count = settings[k]
            white = (k + rounds) % 2 == 0
            opening = OPENINGS[(rounds // 2) % len(OPENINGS)]
            fen = None
            if args.chess960:
                # Start positions spread over the 960, the castling field
                # written either way.
                chosen = (((number - 1) // 2) * 389 + 77) % 960
                fen, opening = chess960_fen(chosen, shredder=chosen % 2 == 1), ""
            elif fens:
                fen, opening = fens[(rounds // 2) % len(fens)], ""
            game = Game(args, ref, number, white, ponder, count, opening, fen)
            game.play(sf, tally)
            points = engine_points(game)
            if points == 1:
                tally.wins += 1
            elif points == 0:
                tally.losses += 1
            else:
                tally.draws += 1
            if game.fault == "illegal":
                tally.illegal += 1
            elif game.fault == "time":
                tally.time_losses += 1
            elif game.fault == "crash":
                tally.crashes += 1
            tally.min_clock = game.min_clock if tally.min_clock is None else min(tally.min_clock, game.min_clock)
            line = game.command(game.moves)
            if args.moves_file:
                with open(args.moves_file, "a") as f:
                    f.write("%s ; game %d %s %s\n" % (line, number, game.result, game.reason))
            if not args.quiet or game.fault:
                print("game %d: engine %s, ponder %s, threads %d: %s (%s), %d plies, least clock left %.2f s"
                      % (number, "white" if game.engine_white else "black", "on" if ponder else "off",
                         count, game.result, game.reason, len(game.moves), game.min_clock), flush=True)
            if game.fault:
                print("  " + line, flush=True)
    finally:
        sf.quit()
        ref.close()

    games = tally.wins + tally.losses + tally.draws
    print("score: engine %.1f / %d (+%d -%d =%d) in %.0f s"
          % (tally.wins + 0.5 * tally.draws, games, tally.wins, tally.losses, tally.draws, time.time() - began))
    print("illegal moves: %d, time losses: %d, crashes: %d, least clock left: %.2f s"
          % (tally.illegal, tally.time_losses, tally.crashes, tally.min_clock or 0.0))
    print("ponder searches: %d ended by ponderhit, %d by stop" % (tally.ponder_hits, tally.ponder_misses))
    print("castlings: engine %d king side, %d queen side; opponent %d king side, %d queen side"
          % tuple(tally.castlings.get((who, wing), 0) for who in ("engine", "opponent") for wing in ("king", "queen")))
    for note in tally.notes:
        print("note: " + note)
    return 1 if tally.failed() else 0


if __name__ == "__main__":
    sys.exit(main())
