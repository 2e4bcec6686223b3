#!/usr/bin/env python3
"""Holds every #include "dir/..." of the sources and tests to the floor table.

    check_floors.py [--root DIR] [--table FILE]   check the tree (exit 1 on a fault)
    check_floors.py --self-test [--root DIR]       plant faults in a scratch copy

The table (cmake/floors.txt) gives each source folder its floor. A library
file includes its own folder and folders of lower floors. testing/F (the
fakes and fixtures for the tests of F's floor and above) includes F and
what lies below F's floor, and testing/ of lower floors. A folder's tests
include their own folder, testing/ of their own floor and below, and what
lies below. A fault names the file, the line and both floors.

Below the platform layer's floor (the engine, kit, model and their
tests, fakes, benchmarks and fuzz targets) no file includes a Qt header.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<((?:Q|Qt)[A-Za-z0-9_/.]*)>')
# The folder whose floor is the first that may use Qt.
QT_FOLDER = "platform"
# Top-level folders that hold no C++ sources of the program.
SKIPPED = {"build", "cmake", "resources", ".git", ".ci"}


def read_table(path):
    floors = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            try:
                floors[parts[1]] = float(parts[0])
            except (IndexError, ValueError):
                sys.exit(f"{path}:{number}: expected 'floor folder'")
    return floors


def folder_of(path, floors):
    """The table folder a path lies in (the longest prefix), or None."""
    best = None
    for folder in floors:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def place_of(path, floors):
    """(kind, folder) of a path: kind 'lib', 'test' (a folder's own tests/,
    or the whole-program tests/), 'testing' (testing/F) or None."""
    if path.startswith("testing/"):
        folder = folder_of(path[len("testing/"):], floors)
        return ("testing", folder) if folder else (None, None)
    folder = folder_of(path, floors)
    if folder is None:
        return None, None
    rest = path[len(folder) + 1:]
    if rest.startswith("tests/") or folder == "tests":
        return "test", folder
    return "lib", folder


def describe(kind, folder, floors):
    name = "testing/" + folder if kind == "testing" else folder
    if kind == "test" and folder != "tests":
        name += "/tests"
    floor = floors[folder]
    return f"{name} (floor {floor:g})"


def allowed(src_kind, src, dst_kind, dst, floors):
    s, t = floors[src], floors[dst]
    if src_kind == "lib":
        if dst_kind != "lib":
            return False  # a library never includes test support
        return dst == src or t < s
    if dst_kind == "test":
        return dst == src and src_kind == "test"  # shared fakes live in testing/
    # testing/F and the tests of F: F itself, testing/F, and below F's floor.
    return dst == src or t < s


def source_files(root, floors):
    for top in sorted(os.listdir(root)):
        if top in SKIPPED or top.startswith(".") or not os.path.isdir(os.path.join(root, top)):
            continue
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")


def check(root, table):
    floors = read_table(table)
    faults = []
    count = 0
    for path in source_files(root, floors):
        src_kind, src = place_of(path, floors)
        if src_kind is None:
            faults.append(f"{path}: its folder has no floor in {os.path.relpath(table, root)}")
            continue
        count += 1
        qt_allowed = QT_FOLDER in floors and floors[src] >= floors[QT_FOLDER]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                q = SYSTEM_INCLUDE.match(line)
                if q and not qt_allowed:
                    faults.append(
                        f"{path}:{number}: includes <{q.group(1)}>: "
                        f"{describe(src_kind, src, floors)} may not include a Qt header")
                    continue
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if "/" not in target:
                    continue  # a file beside the includer
                dst_kind, dst = place_of(target, floors)
                if dst_kind is None:
                    continue  # not one of the table's folders
                if not allowed(src_kind, src, dst_kind, dst, floors):
                    faults.append(
                        f"{path}:{number}: includes \"{target}\": "
                        f"{describe(src_kind, src, floors)} may not include "
                        f"{describe(dst_kind, dst, floors)}")
    return count, faults


def run(root, table):
    count, faults = check(root, table)
    for fault in faults:
        print(fault)
    if faults:
        print(f"floors: {len(faults)} include(s) against the floors in {count} files")
        return 1
    print(f"floors: {count} files keep their floors")
    return 0


def self_test(root):
    """Plants upward includes in scratch copies; each must fail naming the
    file, the line and both floors, and a sound include must pass."""
    script = os.path.abspath(__file__)
    cases = [
        # (file to plant in, include, expected in the report or None when sound)
        ("paint/planted.cpp", "document/paper.h", "paint (floor 2) may not include document (floor 3)"),
        ("paint/planted.cpp", "events/event_mngr.h", "paint (floor 2) may not include events (floor 2)"),
        ("raster/tests/planted_test.cpp", "testing/document/paper_fixture.h",
         "raster/tests (floor 1) may not include testing/document (floor 3)"),
        ("files/planted.cpp", "testing/raster/fake_host.h",
         "files (floor 4) may not include testing/raster (floor 1)"),
        ("document/tests/planted_test.cpp", "raster/tests/block_test_support.h",
         "document/tests (floor 3) may not include raster/tests (floor 1)"),
        ("document/planted.cpp", "paint/stroke.h", None),
        ("kit/planted.cpp", "widgets/palette.h", "kit (floor 2) may not include widgets (floor 8)"),
        ("model/planted.cpp", "<QWidget>", "model (floor 6) may not include a Qt header"),
        ("paint/tests/planted_test.cpp", "<QtGui/QImage>",
         "paint/tests (floor 2) may not include a Qt header"),
        ("widgets/planted.cpp", "<QWidget>", None),
    ]
    failures = 0
    for where, include, expected in cases:
        with tempfile.TemporaryDirectory() as scratch:
            for top in os.listdir(root):
                if top in SKIPPED - {"cmake"} or top.startswith("."):
                    continue
                src = os.path.join(root, top)
                if os.path.isdir(src):
                    shutil.copytree(src, os.path.join(scratch, top),
                                    ignore=shutil.ignore_patterns("build", "data", ".git"))
            planted = os.path.join(scratch, where)
            os.makedirs(os.path.dirname(planted), exist_ok=True)
            with open(planted, "w", encoding="utf-8") as f:
                quoted = include if include.startswith("<") else '"' + include + '"'
                f.write("// planted\n\n#include " + quoted + "\n")
            result = subprocess.run([sys.executable, script, "--root", scratch],
                                    capture_output=True, text=True)
            line = f"{where}:3: includes " + (include if include.startswith("<") else f"\"{include}\"")
            if expected is None:
                ok = result.returncode == 0
            else:
                ok = result.returncode == 1 and any(
                    l.startswith(line) and l.endswith(expected) for l in result.stdout.splitlines())
            print(("ok   " if ok else "FAIL ") + f"{where} including {include}")
            if not ok:
                print(result.stdout + result.stderr)
                failures += 1
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--table")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if args.self_test:
        return self_test(root)
    return run(root, args.table or os.path.join(root, "cmake", "floors.txt"))


if __name__ == "__main__":
    sys.exit(main())
