#!/usr/bin/env bash
# tests/layers.sh must refuse each include that points the wrong way and
# each namespace outside its file's folder, and let pass what only looks
# like one: each row plants one line into a copy of the run-time's folders
# and expects the check to fail and to name the file, or to pass.
# Usage: tests/layers_planted.sh [SOURCE_DIR]
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file that gets the include | header it includes
planted_includes=(
  "textio/real/decimal_digits.h|textio/text_stream.h"
  "textio/real/format_real.cpp|errors/run_time_error.h"
  "textio/real/extended80.h|textio/write_real.h"
  "platform/x87.h|textio/real/extended80.h"
  "textio/text_stream.h|report/report.h"
  "report/report.h|app/frame.h"
)

# file that gets the line | namespace the check must name | the line
planted_namespaces=(
  "report/check_io.h|errors|namespace errors { void check_io(); }"
  "errors/fault_filter.cpp|platform|namespace platform { int planted; }"
  "platform/cpu.h|errors|namespace errors {}"
  "app/frame.cpp|report|namespace report {}"
  "textio/write_real.h|textio::real|namespace textio::real {}"
  "textio/text_stream.cpp|textio::real::internal|namespace textio { namespace real::internal {} }"
  "textio/real/extended80.h|textio::reals|namespace textio::reals {}"
  "textio/line_input.cpp|{anonymous}::textio|namespace { namespace textio {} }"
  "report/report.cpp|errors|extern \"C\" { namespace errors {} }"
)

# file that gets the line | the line, which the check must let pass
harmless=(
  "platform/cpu.h|namespace platform::planted { namespace {} }"
  "report/report.cpp|// namespace errors {"
  "report/report.cpp|/* namespace errors { */"
  "app/frame.cpp|const char* planted = \"namespace errors {\"; const char brace = '{';"
  "errors/fault_filter.cpp|namespace p = platform; using namespace platform;"
  "textio/text_stream.h|namespace textio { struct Planted { int x{1'000}; }; }"
)

failed=0
check_copy() {
  rm -rf "$work/tree" && mkdir "$work/tree"
  cp -r "$src"/{platform,errors,textio,report,app} "$work/tree/"
  [ -z "$1" ] || echo "$2" >>"$work/tree/$1"
  bash "$src/tests/layers.sh" "$work/tree" 2>&1
}
unplanted=$(check_copy "" "" || true)
# Plants `line` into `file` and expects the check to refuse it with the
# complaint `expected`, or, when that is empty, to say what it says of the
# tree without it.
expect() {
  local file=$1 line=$2 expected=$3 out
  if out=$(check_copy "$file" "$line"); then
    [ -n "$expected" ] || return 0
    echo "not refused: $file with $line" >&2
    failed=1
  elif [ -z "$expected" ]; then
    [ "$out" = "$unplanted" ] && return
    echo "refused, though harmless: $file with $line: $out" >&2
    failed=1
  elif ! grep -qF "$expected" <<<"$out"; then
    echo "refused without naming $expected: $out" >&2
    failed=1
  fi
}

for row in "${planted_includes[@]}"; do
  file=${row%%|*} header=${row#*|}
  expect "$file" "#include \"$header\"" "$file includes $header"
done
for row in "${planted_namespaces[@]}"; do
  IFS='|' read -r file name line <<<"$row"
  expect "$file" "$line" "$file declares namespace $name,"
done
for row in "${harmless[@]}"; do
  expect "${row%%|*}" "${row#*|}" ""
done
# The tree as it stands passes.
bash "$src/tests/layers.sh" "$src" >/dev/null || { echo "the tree itself fails" >&2; failed=1; }
[ $failed = 0 ] && echo "every planted include and namespace is refused, and nothing else"
exit $failed
