#!/usr/bin/env bash
# Regenerates the stored corpus (tests/data/): builds the generator
# corpus_gen in the Sanitize build the tests use and has it write the
# documents, event files and manifest.txt again with today's code.
#
# Run it only on purpose: when a change of a file format or of replay is
# meant. Commit the new files with the change and say in the message why
# the hashes moved. Usage: tools/regen_corpus.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/sanitize}"
if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DKP_BUILD_TESTS=ON "${launcher[@]}"
fi
cmake --build "$build" --target corpus_gen
"$build/tests/corpus_gen" "$root/tests/data"
git -C "$root" status --short -- tests/data
