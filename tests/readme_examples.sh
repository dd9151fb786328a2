#!/usr/bin/env bash
# README's example of a run-time error is a real run's: the same lines, and
# the same status, with each address (which differs from build to build)
# taken as any eight hexadecimal digits.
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
echo "README's example matches a real run"
