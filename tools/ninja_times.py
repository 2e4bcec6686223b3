#!/usr/bin/env python3
"""Where a build's time went, from its .ninja_log and its build graph.

    tools/ninja_times.py BUILD_DIR [--top N]

Prints the steps, their compile-seconds (the sum of every step's time), the
wall from the first step's start to the last one's end, the critical path
(the longest chain of steps each waiting on the one before, by their
measured times) with its steps, and the longest single steps. Only the
latest build in the log counts (ninja starts its clock again at each
build).
"""
import argparse
import os
import re
import subprocess
import sys


def read_log(build):
    """{output: (start_ms, end_ms)} of the latest build in the log."""
    entries = []
    with open(os.path.join(build, ".ninja_log")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 4:
                continue
            entries.append((int(parts[0]), int(parts[1]), parts[3]))
    # A build starts its clock at 0: the latest build begins after the last
    # time the start went back.
    first = 0
    for i in range(1, len(entries)):
        if entries[i][0] < entries[i - 1][0] and entries[i][1] < entries[i - 1][0]:
            first = i
    times = {}
    for start, end, out in entries[first:]:
        times[out] = (start, end)
    return times


def read_graph(build):
    """{output: set(inputs)} of every build step, from `ninja -t graph`."""
    dot = subprocess.run(["ninja", "-C", build, "-t", "graph"], capture_output=True,
                         text=True, check=True).stdout
    label = {}
    edges = []
    for line in dot.splitlines():
        m = re.match(r'"(0x[0-9a-f]+)" \[label="(.*?)"(, shape=ellipse)?', line)
        if m:
            label[m.group(1)] = (m.group(2), bool(m.group(3)))
            continue
        m = re.match(r'"(0x[0-9a-f]+)" -> "(0x[0-9a-f]+)"', line)
        if m:
            edges.append((m.group(1), m.group(2)))
    inputs_of_step = {}
    outputs_of_step = {}
    direct = {}
    # Nodes may be named after the edges that reach them: read all first.
    for a, b in edges:
        a_name, a_step = label.get(a, (a, False))
        b_name, b_step = label.get(b, (b, False))
        if b_step:
            inputs_of_step.setdefault(b, set()).add(a_name)
        elif a_step:
            outputs_of_step.setdefault(a, set()).add(b_name)
        else:
            direct.setdefault(b_name, set()).add(a_name)
    deps = dict(direct)
    for step, outs in outputs_of_step.items():
        ins = inputs_of_step.get(step, set())
        for o in outs:
            deps.setdefault(o, set()).update(ins)
    return deps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--top", type=int, default=10)
    args = ap.parse_args()
    times = read_log(args.build)
    if not times:
        sys.exit("no steps in %s/.ninja_log" % args.build)
    # One step may write several outputs: count each step once.
    steps = {}
    for out, (s, e) in times.items():
        steps.setdefault((s, e), []).append(out)
    total = sum(e - s for (s, e) in steps)
    wall = max(e for (_, e) in steps) - min(s for (s, _) in steps)
    print("%s: %d steps, %.0f compile-s, %.0f s wall" % (args.build, len(steps), total / 1000, wall / 1000))

    deps = read_graph(args.build)
    memo = {}

    def path(node, seen=()):
        if node in memo:
            return memo[node]
        best = (0, None)
        for d in deps.get(node, ()):
            if d in seen:
                continue
            c = path(d, seen + (node,))
            if c[0] > best[0]:
                best = (c[0], d)
        own = 0
        if node in times:
            s, e = times[node]
            own = e - s
        memo[node] = (best[0] + own, best[1])
        return memo[node]

    sys.setrecursionlimit(100000)
    end = max(times, key=lambda o: path(o)[0])
    length = path(end)[0]
    print("critical path: %.0f s" % (length / 1000))
    node = end
    chain = []
    while node is not None:
        if node in times:
            s, e = times[node]
            if e - s >= 1000:
                chain.append("  %6.1f s  %s" % ((e - s) / 1000, node))
        node = path(node)[1]
    for line in reversed(chain):
        print(line)
    print("longest steps:")
    for (s, e), outs in sorted(steps.items(), key=lambda kv: kv[0][0] - kv[0][1])[:args.top]:
        print("  %6.1f s  %s" % ((e - s) / 1000, outs[0]))


if __name__ == "__main__":
    main()
