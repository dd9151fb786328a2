#!/usr/bin/env bash
# README's example of a run-time error is a real run's: the same lines, and
# the same status, with each address (which differs from build to build)
# taken as any eight hexadecimal digits. Its other commands that a reader
# copies run as README gives them, and each stands whole on one line.
# Usage: tests/readme_examples.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

# The example: the block of README's exit-status section, the command on its
# first line, its output after it, then "$ echo $?" and the status.
example=$(sed -n '/^## Exit status/,/^## /p' "$source_dir/README.md" |
          sed -n '/^```$/,/^```$/p' | sed '1d;$d')
command=$(sed -n '1s/^\$ //p' <<< "$example")
expected_status=$(tail -n 1 <<< "$example")
expected=$(sed '1d' <<< "$example" | sed '/^\$ echo \$?$/,$d')
[ "$command" = "./build/hypotenuse <&-" ] || { echo "README's example is not the one checked here: $command" >&2; exit 1; }

status=0
actual=$("$build_dir/hypotenuse" <&- | tr -d '\r') || status=$?
shape() { sed 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g'; }
if [ "$(shape <<< "$actual")" != "$(shape <<< "$expected")" ]; then
  echo "README's example output differs from a real run's:" >&2
  diff <(shape <<< "$expected") <(shape <<< "$actual") >&2 || true
  exit 1
fi
if [ "$status" != "$expected_status" ]; then
  echo "README's example status is $expected_status, a real run's $status" >&2
  exit 1
fi

# A code span that runs across a line break is copied with the break in
# it: every one stands whole on its line.
broken=$(awk '/^ *```/ { fence = !fence; next }
              !fence && gsub(/`/, "`") % 2 { print "README.md:" NR ": " $0 }' "$source_dir/README.md")
if [ -n "$broken" ]; then
  echo "README has code spans across line breaks:" >&2
  echo "$broken" >&2
  exit 1
fi

# Each command as README gives it, run where build/ is the build: what it
# must print (a line of its output, exactly) and its status.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(cd "$build_dir" && pwd)" "$work/build"
commands=(
  "./build/hypotenuse </dev/null | grep -x \$'c =  5.000000000000000E+000\\r'"
  "echo '5 -32767 -1 1' | build/format-real"
  "build/hypotenuse <&- | build/symbolize-report build/hypotenuse"
)
outputs=(
  $'c =  5.000000000000000E+000\r'
  "[ 5.000000000000000E+000]"
  "  \$XXXXXXXX  app::main_program() at app/main_program.cpp:NN"
)
for i in "${!commands[@]}"; do
  command=${commands[$i]}
  grep -qF -- "$command" "$source_dir/README.md" ||
    { echo "README does not give the command checked here: $command" >&2; exit 1; }
  status=0
  out=$(cd "$work" && bash -c "$command") || status=$?
  shape_lines=$(sed 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g; s/:[0-9][0-9]*$/:NN/' <<< "$out")
  if [ "$status" != 0 ] || ! grep -qxF -- "${outputs[$i]}" <<< "$shape_lines"; then
    echo "README's command did not give its line (status $status): $command" >&2
    echo "$out" >&2
    exit 1
  fi
done
echo "README's examples match real runs"
