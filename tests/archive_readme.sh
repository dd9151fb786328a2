#!/usr/bin/env bash
# The archive's README is for the reader of the archive: installed as cpack
# packs it, it names each program in bin/, names nothing of the source tree,
# and its commands run from the unpacked folder as it gives them.
# Usage: tests/archive_readme.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "archive README: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$work/unpacked" >/dev/null
readme=$work/unpacked/README.md
[ -f "$readme" ] || fail "no README.md beside bin/"

# Each program of bin/ is named; the Windows README names the .exe files.
for program in "$work"/unpacked/bin/*; do
  grep -qF "bin/${program##*/}" "$readme" || fail "bin/${program##*/} is not named"
done
for exe in hypotenuse.exe runtime-probe.exe format-real.exe; do
  grep -qF "bin\\$exe" "$source_dir/cmake/archive/README-windows.md" ||
    fail "the Windows README does not name bin\\$exe"
done
# Nothing a reader of the archive does not have.
for readme_of in "$readme" "$source_dir/cmake/archive/README-windows.md"; do
  if grep -nE 'build/|scripts/|tools/|ctest|cmake ' "$readme_of" >&2; then
    fail "${readme_of##*/} names the source tree"
  fi
done

# Its commands, run in the unpacked folder: a line each must print (after
# the addresses and source lines are made shapes), and the status.
commands=(
  "bin/hypotenuse </dev/null | grep -x \$'c =  5.000000000000000E+000\\r'"
  "bin/hypotenuse <&- | bin/symbolize-report bin/hypotenuse"
  "echo '5 -32767 -1 1' | bin/format-real"
  "bin/runtime-probe div0"
)
lines=(
  $'c =  5.000000000000000E+000\r'
  "  \$XXXXXXXX  app::main_program() at app/main_program.cpp:NN"
  "[ 5.000000000000000E+000]"
  $'Runtime error 200 at $XXXXXXXX\r'
)
statuses=(0 0 0 200)
for i in "${!commands[@]}"; do
  command=${commands[$i]}
  grep -qxF -- "$command" "$readme" || fail "does not give the command checked here: $command"
  status=0
  out=$(cd "$work/unpacked" && bash -c "$command") || status=$?
  shaped=$(sed 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g; s/:[0-9][0-9]*$/:NN/' <<< "$out")
  [ "$status" = "${statuses[$i]}" ] || fail "status $status, not ${statuses[$i]}: $command"
  grep -qxF -- "${lines[$i]}" <<< "$shaped" || fail "no line '${lines[$i]}' from: $command"$'\n'"$out"
done

# Its example report has a real run's shape.
example=$(sed -n '/^\$ bin\/hypotenuse <&-$/,/^```$/p' "$readme" | sed '1d;$d')
[ -n "$example" ] || fail "no example report"
actual=$(cd "$work/unpacked" && bin/hypotenuse <&- | tr -d '\r') || true
shape() { sed 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g'; }
[ "$(shape <<< "$example")" = "$(shape <<< "$actual")" ] ||
  fail "the example report differs from a real run's:"$'\n'"$actual"
echo "the archive's README is its reader's"
