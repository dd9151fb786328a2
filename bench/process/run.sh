#!/usr/bin/env bash
# Whole-process comparison of hypotenuse with C programs doing the same job:
# wall time with hyperfine (input at its end, output to a pipe) and peak
# resident memory with GNU time. Usage: bench/process/run.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cc -O2 -static -nostdlib -fno-stack-protector "$here/bare_syscalls.c" -o "$out/bare-syscalls"
cc -O2 -static "$here/c_stdio.c" -o "$out/c-stdio-static" -lm
cc -O2 "$here/c_stdio.c" -o "$out/c-stdio-dynamic" -lm

programs=("$build/hypotenuse" "$out/bare-syscalls" "$out/c-stdio-static" "$out/c-stdio-dynamic")
for p in "${programs[@]}"; do
  [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }
done

# -N: no shell in between; hyperfine gives each run /dev/null as input,
# and --output=pipe puts its output on a pipe.
hyperfine -N --output=pipe --warmup 100 --runs 2000 --style basic --export-json "$out/t.json" \
  "${programs[@]}" >/dev/null 2>&1
python3 - "$out/t.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
floor = next(r["median"] for r in results if r["command"].endswith("bare-syscalls"))
print("%-22s %10s %10s" % ("program", "median ms", "vs bare"))
for r in results:
    name = r["command"].rsplit("/", 1)[-1]
    print("%-22s %10.3f %10.2f" % (name, r["median"] * 1e3, r["median"] / floor))
PY

echo
echo "peak resident memory (KiB), input at its end, output to a pipe:"
for p in "${programs[@]}"; do
  kb=$( { /usr/bin/time -f '%M' "$p" </dev/null | cat >/dev/null; } 2>&1 | tail -1)
  printf '  %-20s %s\n' "$(basename "$p")" "$kb"
done
