#!/usr/bin/env bash
# The clean measured CI run: .ci/run on a fresh clone, without ccache, on two
# cores, then where the time went.
#
#   tools/measure_ci.sh [COMMIT] [WORKDIR]
#
# COMMIT (default HEAD) is cloned from this repository into WORKDIR (default
# a new folder under /tmp, kept for a look at the logs). Prints the load
# before and after, the run's wall time and processor-seconds (user + sys of
# every process of the run), each build's steps, compile-seconds, wall and
# critical path (tools/ninja_times.py), the ctest time and the count of test
# entries. KP_MEASURE_CPUS (default 0,1) are the cores the run may use.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
work=${2:-$(mktemp -d /tmp/kp-measure.XXXXXX)}
cpus=${KP_MEASURE_CPUS:-0,1}

rev=$(git -C "$here" rev-parse "$rev")
git clone -q --no-local "$here" "$work/src"
git -C "$work/src" checkout -q "$rev"
echo "commit $rev, in $work/src, on cores $cpus"
echo "load before: $(uptime)"
set +e
( cd "$work/src" && CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S' -o "$work/time" \
    taskset -c "$cpus" .ci/run ) >"$work/run.log" 2>&1
status=$?
set -e
echo "load after:  $(uptime)"
read -r wall user sys <"$work/time" || true
echo "status $status (log: $work/run.log)"
awk -v w="$wall" -v u="$user" -v s="$sys" \
  'BEGIN { printf "wall %.0f s, processor %.0f s (user %.0f, sys %.0f)\n", w, u + s, u, s }'
for b in build/sanitize build/gcc-check; do
  [ -f "$work/src/$b/.ninja_log" ] && python3 "$here/tools/ninja_times.py" "$work/src/$b" --top 5
done
grep -E '^(Total Test time|[0-9]+% tests passed)' "$work/run.log" || true
exit $status
