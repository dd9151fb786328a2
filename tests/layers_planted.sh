#!/usr/bin/env bash
# tests/layers.sh must refuse each include that points the wrong way: each
# row plants one include into a copy of the run-time's folders and expects
# the check to fail and to name the file.
# Usage: tests/layers_planted.sh [SOURCE_DIR]
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file that gets the include | header it includes
planted=(
  "textio/real/decimal_digits.h|textio/text_stream.h"
  "textio/real/format_real.cpp|errors/run_time_error.h"
  "textio/real/extended80.h|textio/write_real.h"
  "platform/x87.h|textio/real/extended80.h"
  "textio/text_stream.h|report/report.h"
  "report/report.h|app/frame.h"
)

failed=0
for row in "${planted[@]}"; do
  file=${row%%|*} header=${row#*|}
  rm -rf "$work/tree" && mkdir "$work/tree"
  cp -r "$src"/{platform,errors,textio,report,app} "$work/tree/"
  echo "#include \"$header\"" >>"$work/tree/$file"
  if out=$(bash "$src/tests/layers.sh" "$work/tree" 2>&1); then
    echo "not refused: $file including $header" >&2
    failed=1
  elif ! grep -qF "$file includes $header" <<<"$out"; then
    echo "refused without naming $file including $header: $out" >&2
    failed=1
  fi
done
# The tree as it stands passes.
bash "$src/tests/layers.sh" "$src" >/dev/null || { echo "the tree itself fails" >&2; failed=1; }
[ $failed = 0 ] && echo "every planted include is refused"
exit $failed
