#!/usr/bin/env python3
"""Writes cmake/test_times.txt again from a run of the whole suite.

    cd build/sanitize && QT_QPA_PLATFORM=offscreen ctest -LE case -j2
    tools/test_times.py build/sanitize

Takes the measured seconds of every entry of the run (ctest keeps them in
Testing/Temporary/CTestCostData.txt): for a test program the seconds of all
its shards and the cases its sources held (which the configure step wrote
in test_cases/), for another entry its own seconds. The build's shards
follow the table at the next configure (cmake/KpHelpers.cmake). Measure on
two cores, as CI runs (taskset -c 0,1), on an otherwise quiet machine.
"""
import os
import subprocess
import sys

HEADER = """\
# The measured times of the test run's entries: the number of shards of a
# test program and the order the entries start in follow them
# (cmake/KpHelpers.cmake). For a test program: the seconds of all its
# shards and the cases its sources held then; for another entry: its
# seconds. Written by tools/test_times.py from a run of the suite
# (docs/building.md says how); a program or entry not listed takes a rule
# of thumb until the table is written again.
#
# entry                       seconds  cases
"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    listed = subprocess.run(["ctest", "-N", "-LE", "case"], cwd=build, capture_output=True,
                            text=True, check=True).stdout
    entries = [line.split(":", 1)[1].strip() for line in listed.splitlines()
               if line.strip().startswith("Test") and "#" in line]
    cost = {}
    with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")) as f:
        for line in f:
            if line.startswith("---"):
                break
            parts = line.split()
            if len(parts) == 3:
                cost[parts[0]] = float(parts[2])
    missing = [e for e in entries if e not in cost]
    if missing:
        sys.exit("not measured (run the whole suite first): " + ", ".join(missing))
    programs = {}
    plain = {}
    for e in entries:
        if ":" in e:
            programs[e.split(":")[0]] = programs.get(e.split(":")[0], 0.0) + cost[e]
        else:
            plain[e] = cost[e]
    lines = []
    for name in sorted(programs):
        with open(os.path.join(build, "test_cases", name)) as f:
            cases = int(f.read())
        lines.append("%-28s %7d  %5d\n" % (name, max(1, round(programs[name])), cases))
    for name in sorted(plain):
        lines.append("%-28s %7d\n" % (name, max(1, round(plain[name]))))
    with open(os.path.join(root, "cmake", "test_times.txt"), "w") as f:
        f.write(HEADER)
        f.writelines(lines)
    print("cmake/test_times.txt: %d programs, %d other entries, %.0f s in all"
          % (len(programs), len(plain), sum(programs.values()) + sum(plain.values())))


if __name__ == "__main__":
    main()
