#!/usr/bin/env python3
"""Speed of the network evaluation against the built-in one: the positions
of "bench", searched on one thread to a fixed depth, with the built-in
evaluation ("bench DEPTH") and with the net ("bench DEPTH nnue [FILE]"),
taking turns so that both meet the same load of the machine. Each turn's
nodes and search time (the sum of bench's per-position times) count; the
figure is nodes per second over all turns of each, and the ratio net /
built-in (goal: 0.8 or more). The trees differ (other evaluations search
other nodes), so only the rates are compared.

usage: bench/nnue_bench.py [--build DIR] [--program NAME] [--depth N]
                           [--rounds N] [--net FILE]
"""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "process"))
import engines  # noqa: E402
import harness  # noqa: E402


def run(program, depth, extra):
    r = engines.run_bench(engines.bench_argv(program, depth, extra), timeout=1800)
    if r.status != 0 or r.parse_error:
        sys.exit("%s bench %s failed: %s" % (program, " ".join(extra), r.parse_error or r.lines[-3:]))
    return r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", help="build directory (default build/)")
    ap.add_argument("--program", default="engine64-popcnt")
    ap.add_argument("--depth", type=int, default=11)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--net", help="a net file (default: the embedded net)")
    a = ap.parse_args()
    if a.build:
        harness.set_build(a.build)
    net_words = ["nnue"] + ([os.path.abspath(a.net)] if a.net else [])
    totals = {"built-in": [0, 0.0], "net": [0, 0.0]}
    name = None
    for round_number in range(1, a.rounds + 1):
        for label, extra in (("built-in", []), ("net", net_words)):
            r = run(a.program, a.depth, extra)
            name = r.net or name
            totals[label][0] += r.nodes
            totals[label][1] += r.time
            print("round %d %-8s %10d nodes %7.3f s %9.0f nps" % (round_number, label, r.nodes, r.time,
                                                                 r.nodes / max(r.time, 0.001)), flush=True)
    rate = {k: n / max(t, 0.001) for k, (n, t) in totals.items()}
    print("%s, depth %d, %d rounds, net %s" % (a.program, a.depth, a.rounds, name))
    print("built-in: %.0f nps" % rate["built-in"])
    print("net:      %.0f nps" % rate["net"])
    print("ratio net / built-in: %.2f" % (rate["net"] / rate["built-in"]))


if __name__ == "__main__":
    main()
