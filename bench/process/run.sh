#!/usr/bin/env bash
# Whole-process comparison of hypotenuse with C programs doing the same job:
# wall time, input at its end and output to a pipe, from runs taken in turn
# (interleaved.c), and peak resident memory with GNU time.
# Usage: bench/process/run.sh [build-dir]; ROUNDS=200 for a smaller run (the
# first measurement takes ROUNDS rounds, the second a quarter of them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
. "$here/../tools.sh"
bench_needs cc:gcc /usr/bin/time:time
[ -x "$build/hypotenuse" ] || { echo "no $build/hypotenuse: build it first" >&2; exit 1; }
rounds=${ROUNDS:-2000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cc -O2 -static -nostdlib -fno-stack-protector "$here/bare_syscalls.c" -o "$out/bare-syscalls"
cc -O2 -static -nostdlib -fno-stack-protector "$here/required_calls.c" -o "$out/required-calls"
cc -O2 -static "$here/c_stdio.c" -o "$out/c-stdio-static" -lm
cc -O2 "$here/c_stdio.c" -o "$out/c-stdio-dynamic" -lm
cc -O2 "$here/interleaved.c" -o "$out/interleaved"

# A file that lld has just written runs slower here, by about 3% of a whole
# run, than a copy of it, the form an installed program has; GNU ld's output
# runs as fast as its copy. So hypotenuse is timed as a copy beside the
# others.
cp "$build/hypotenuse" "$out/hypotenuse"

programs=("$out/hypotenuse" "$out/bare-syscalls" "$out/required-calls" "$out/c-stdio-static"
  "$out/c-stdio-dynamic")
for p in "${programs[@]}"; do
  [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }
done

# One run of each program in turn: the machine's drift during a
# measurement falls on all of them alike. The ratio is to the bare-syscall
# program, the floor for this job; required-calls adds to it the system
# calls and the stack page that the run-time owes every run.
#
# The floor, required-calls and hypotenuse are measured among themselves.
# A C library's run, two to four times as long, leaves the caches cold for
# the next run: mixed in, it lengthens the runs of hypotenuse, whose code
# and variables span more cache lines than the floor's, by 1-3% more than
# the floor's, which runs of the small programs among themselves (or in a
# row) do not show.
echo "the floor, the owed calls and hypotenuse, $rounds rounds:"
"$out/interleaved" "$rounds" "$out/bare-syscalls" "$out/required-calls" "$out/hypotenuse"
echo
echo "with the C programs, $((rounds / 4)) rounds:"
"$out/interleaved" "$((rounds / 4))" "$out/bare-syscalls" "$out/hypotenuse" "$out/c-stdio-static" \
  "$out/c-stdio-dynamic"

echo
echo "peak resident memory (KiB), input at its end, output to a pipe:"
for p in "${programs[@]}"; do
  kb=$( { /usr/bin/time -f '%M' "$p" </dev/null | cat >/dev/null; } 2>&1 | tail -1)
  printf '  %-20s %s\n' "$(basename "$p")" "$kb"
done
