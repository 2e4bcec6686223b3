#!/bin/bash
# The program started as another program starts it: -render and -viewer on
# event files that render_fixture makes, each run judged by its exit status
# and the files it leaves. Every run is offscreen, with private settings,
# runtime and home folders; the settings folder must be byte-identical after
# every run.
#
# usage: render_mode_runs.sh KESTRELPAD RENDER_FIXTURE
set -u
KP=$(realpath "$1")
FX=$(realpath "$2")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$T/config" XDG_RUNTIME_DIR="$T/runtime" XDG_DATA_HOME="$T/data"
export XDG_CACHE_HOME="$T/cache" HOME="$T/home"
# The sanitizers' findings end a run with its own status; Qt's and the font
# libraries' allocations that live to the exit are not the program's leaks.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$T/config/Hollowbyte" "$T/runtime" "$T/data" "$T/cache" "$T/home" "$T/in"
chmod 700 "$T/runtime"
printf '[config]\neventWait=0\n\n[fileIO]\nloadPath=%s\n' "$T/home" \
  > "$T/config/Hollowbyte/Kestrelpad4 Zarvo.ini"

passed=0
failed=0
ok() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then ok; else fail "$what"; fi
}

settings_state() { (cd "$T/config" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+ ; \
  find . -type f -print0 | sort -z | xargs -0 sha256sum); }
SETTINGS=$(settings_state)

# run NAME EXPECTED ARGS...: the program with the arguments (in the current
# folder), its status against the expected one; the settings unchanged.
# ELAPSED holds the run's milliseconds.
run() {
  local name=$1 expected=$2
  shift 2
  local start end status
  start=$(date +%s%N)
  timeout 90 "$KP" "$@" 2> "$T/stderr.txt"
  status=$?
  end=$(date +%s%N)
  ELAPSED=$(((end - start) / 1000000))
  if [ "$status" -eq "$expected" ]; then ok; else
    fail "$name: exit status $status, expected $expected"
    sed 's/^/    /' "$T/stderr.txt" | tail -20
  fi
  [ "$(settings_state)" == "$SETTINGS" ] && ok || fail "$name: the settings folder changed"
}

names() { (cd "$1" && ls -A | tr '\n' ' '); }
bits() { od -An -tu2 -j28 -N2 "$1" | tr -d ' '; }
protection() { "$FX" protected "$1"; }

# 1. The inputs.
if ! "$FX" make "$T/in"; then
  echo "the fixture could not be made"
  exit 1
fi
IN="$T/in"
SUM=$(sha256sum < "$IN/fx.ke4")
unchanged() { [ "$(sha256sum < "$1")" == "$SUM" ]; }

# 2. Render into an output folder, the result line on descriptor 3.
OUT="$T/out"
mkdir -p "$OUT"
cd "$IN"
run "render" 8 -render "-O$OUT" -W3 fx.ke4 3> "$OUT/result.txt"
cd "$T"
check "render: nothing on standard error" [ ! -s "$T/stderr.txt" ]
check "render: the result line" [ "$(cat "$OUT/result.txt")" == "kP2 query 8" ]
check "render: a 24-bit picture" [ "$(bits "$OUT/fx.bmp")" == "24" ]
check "render: the picture is the painted composite" cmp -s "$OUT/fx.bmp" "$IN/expected.bmp"
check "render: the converted record is protected" [ "$(protection "$OUT/fx.ke4")" == "protected" ]
check "render: the input is unchanged" unchanged "$IN/fx.ke4"
check "render: nothing else in the output folder" [ "$(names "$OUT")" == "fx.bmp fx.ke4 result.txt " ]

# 3. The converted record is protected: rendering it again refuses it.
OUT2="$T/out2"
mkdir -p "$OUT2"
run "render of a protected record" 11 -render "-O$OUT2" "$OUT/fx.ke4"
check "protected: only the empty marker" [ "$(names "$OUT2")" == "fx.prt " ]
check "protected: the marker is empty" [ ! -s "$OUT2/fx.prt" ]

# 4. Inputs that are no event file, a missing one, none at all, and a
# picture (which would open as a document that never plays).
echo "not an event file" > "$IN/x.txt"
run "a text file" 10 -render "$IN/x.txt"
check "a text file: its marker beside it" [ -f "$IN/x.bad" ]
OUT4="$T/out4"
mkdir -p "$OUT4"
run "a missing path" 10 -render "-O$OUT4" "$IN/missing.ke4"
run "no path" 10 -render "-O$OUT4"
check "no path: no marker of its own" [ "$(names "$OUT4")" == "missing.bad " ]
OUT4P="$T/out4p"
mkdir -p "$OUT4P"
run "a picture" 10 -render "-O$OUT4P" "$IN/expected.bmp"
check "a picture: its marker" [ "$(names "$OUT4P")" == "expected.bad " ]

# 5. The viewer waits its seconds after the end, then reports; it plays a
# protected record.
run "viewer" 13 -viewer -T1 "$IN/fx.ke4"
check "viewer: waited at least a second ($ELAPSED ms)" [ "$ELAPSED" -ge 1000 ]
run "viewer of a protected record" 13 -viewer "$OUT/fx.ke4"
check "viewer: nothing written beside the inputs" [ "$(names "$OUT")" == "fx.bmp fx.ke4 result.txt " ]

# 6. A record cut inside a stroke and one with a damaged packet end the run.
OUT6="$T/out6"
mkdir -p "$OUT6"
run "a cut record" 10 -render "-O$OUT6" "$IN/cut.ke4"
check "a cut record ends quickly ($ELAPSED ms)" [ "$ELAPSED" -lt 60000 ]
OUT6D="$T/out6d"
mkdir -p "$OUT6D"
run "a damaged packet" 10 -render "-O$OUT6D" "$IN/damaged.ke4"
check "a damaged packet ends quickly ($ELAPSED ms)" [ "$ELAPSED" -lt 60000 ]
check "cut and damaged: their markers" [ "$(names "$OUT6") $(names "$OUT6D")" == "cut.bad  damaged.bad " ]

# 7. Without -O the results go beside the input, but never over it.
OWN="$T/own"
mkdir -p "$OWN"
cp "$IN/fx.ke4" "$OWN/fx.ke4"
run "render beside the input" 9 -render "$OWN/fx.ke4"
check "beside the input: the picture" cmp -s "$OWN/fx.bmp" "$IN/expected.bmp"
check "beside the input: the input is unchanged" unchanged "$OWN/fx.ke4"
check "beside the input: standard error says why" grep -q "fx.ke4" "$T/stderr.txt"

# 8. An output folder that cannot be written; result descriptors that are
# closed or read-only.
run "an output folder below a file" 9 -render "-O$IN/x.txt/sub" "$IN/fx.ke4"
OUT8="$T/out8"
mkdir -p "$OUT8"
run "a closed result descriptor" 8 -render "-O$OUT8" -W9 "$IN/fx.ke4"
run "a read-only result descriptor" 10 -render "-O$OUT8" -W7 "$IN/x.txt" 7< "$IN/x.txt"
check "a read-only result descriptor: nothing written to it" [ "$(cat "$IN/x.txt")" == "not an event file" ]

# 9. An older event stream.
OUT9="$T/out9"
mkdir -p "$OUT9"
run "an older stream" 8 -render "-O$OUT9" "$IN/older/fx.qde"
check "older stream: the picture and the record" [ "$(names "$OUT9")" == "fx.bmp fx.qde " ]
check "older stream: a 24-bit picture" [ "$(bits "$OUT9/fx.bmp")" == "24" ]
check "older stream: the record is protected" [ "$(protection "$OUT9/fx.qde")" == "protected" ]
OUT9P="$T/out9p"
mkdir -p "$OUT9P"
run "a protected older stream" 11 -viewer "-O$OUT9P" "$OUT9/fx.qde"
check "a protected older stream: its marker" [ "$(names "$OUT9P")" == "fx.prt " ]

# 10. The settings folder was checked after every run; a damaged settings
# file is neither used nor set aside by a batch run.
INI="$T/config/Hollowbyte/Kestrelpad4 Zarvo.ini"
cp "$INI" "$T/ini.kept"
printf '[config]\neventWait=0\n[window\ngridW=64\n' > "$INI"
SETTINGS=$(settings_state)
OUT10="$T/out10"
mkdir -p "$OUT10"
run "a damaged settings file" 8 -render "-O$OUT10" "$IN/fx.ke4"
cp "$T/ini.kept" "$INI"

# 11. Without any display (none set, no platform named): a render run takes
# the offscreen platform itself and writes nothing to standard error; the
# viewer, which shows its replay, says it needs a display and ends with its
# own status, without an abort.
SETTINGS=$(settings_state)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
OUT11="$T/out11"
mkdir -p "$OUT11"
run "render without a display" 8 -render "-O$OUT11" "$IN/fx.ke4"
check "without a display: nothing on standard error" [ ! -s "$T/stderr.txt" ]
check "without a display: the painted composite" cmp -s "$OUT11/fx.bmp" "$IN/expected.bmp"
run "viewer without a display" 2 -viewer "$IN/fx.ke4"
check "viewer without a display: it says why" grep -q "WAYLAND_DISPLAY" "$T/stderr.txt"
check "viewer without a display: one line of its own" [ "$(wc -l < "$T/stderr.txt")" -eq 1 ]
export QT_QPA_PLATFORM=offscreen
echo "render_mode_runs: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
