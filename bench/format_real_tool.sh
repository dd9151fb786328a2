#!/usr/bin/env bash
# Throughput of format-real as a filter: 2 million typical lines (doubles
# of magnitudes 1e-20 to 1e20 with 17 significant digits, the program's own
# width, decimals and kind), beside awk printing the same numbers with
# "%.15E": with hyperfine, then one run of each in turn for their ratio.
# Usage: bench/format_real_tool.sh [build-dir]; LINES=200000 for a smaller run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
. "$here/tools.sh"
bench_needs hyperfine:hyperfine python3:python3
[ -x "$build/format-real" ] || { echo "no $build/format-real: build it first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

lines=${LINES:-2000000}
awk -v n="$lines" 'BEGIN {
  srand(1)
  for (i = 0; i < n; i++) {
    v = (2 * rand() - 1) * 10 ^ int(41 * rand() - 20)
    printf "%.17g -32767 -1 1\n", v
  }
}' > "$out/lines"

hyperfine --warmup 1 --runs 10 --style basic --export-json "$out/t.json" \
  -n format-real "'$build/format-real' < '$out/lines' > /dev/null" \
  -n awk "awk '{printf \"%.15E\\n\", \$1}' '$out/lines' > /dev/null" >/dev/null 2>&1
python3 - "$out/t.json" "$lines" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
n = int(sys.argv[2])
print("%-12s %10s %10s %12s" % ("command", "median s", "spread s", "us a line"))
for r in results:
    spread = max(r["times"]) - min(r["times"])
    print("%-12s %10.3f %10.3f %12.3f" % (r["command"], r["median"], spread, r["median"] / n * 1e6))
PY

# The same two, one run of each in turn: on a machine whose speed drifts,
# the ratio within a round holds better than either time.
rounds=9
for ((i = 0; i < rounds; i++)); do
  start=$(date +%s%N)
  "$build/format-real" < "$out/lines" > /dev/null
  middle=$(date +%s%N)
  awk '{printf "%.15E\n", $1}' "$out/lines" > /dev/null
  end=$(date +%s%N)
  echo "$((middle - start)) $((end - middle))"
done | python3 -c '
import statistics, sys
rows = [tuple(map(int, line.split())) for line in sys.stdin]
n = int(sys.argv[1])
tool = statistics.median(r[0] for r in rows) / 1e9
awk = statistics.median(r[1] for r in rows) / 1e9
ratio = statistics.median(r[0] / r[1] for r in rows)
print("in turn, %d rounds: format-real %.3f s (%.3f us a line), awk %.3f s, "
      "format-real / awk %.3f (median of the rounds)" % (len(rows), tool, tool / n * 1e6, awk, ratio))
' "$lines"
