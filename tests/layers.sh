#!/usr/bin/env bash
# Every #include of the run-time points down: a file includes headers of
# its own layer or of those below it, never above. The layers, lowest first:
#   platform, errors (less the report's files), textio, report, app.
# Usage: tests/layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layer_of() {
  case $1 in
    platform/*) echo 0 ;;
    errors/check_io.*|errors/report.*) echo 3 ;;
    errors/*) echo 1 ;;
    textio/*) echo 2 ;;
    app/*) echo 4 ;;
    *) echo 9 ;;
  esac
}

status=0
for file in platform/* errors/* textio/* app/*; do
  own=$(layer_of "$file")
  while read -r header; do
    below=$(layer_of "$header")
    if [ "$below" -gt "$own" ]; then
      echo "$file includes $header, a layer above its own" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
[ $status = 0 ] && echo "every include points down"
exit $status
