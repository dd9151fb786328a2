#!/usr/bin/env bash
# Every #include of the run-time points down: a file includes headers of
# its own folder or of the folders below it, never above. Each folder is
# one layer; the layers, lowest first:
#   platform/  errors/  textio/  report/  app/
# Beside them the real-number engine, textio/real/, is a layer that builds
# on platform/ alone: it knows no error state and no stream, so textio/
# may include it and it includes nothing of textio/ outside itself.
# Usage: tests/layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(platform errors textio report app)
engine=textio/real

# The layer of a path by its folder; past the top for anything else (a
# test's or a tool's header), which no run-time file may include.
layer_of() {
  local folder=${1%%/*} i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$folder" ] && { echo "$i"; return; }
  done
  echo "${#layers[@]}"
}

status=0
complain() {
  echo "$1 includes $2, $3" >&2
  status=1
}

for folder in "${layers[@]}" "$engine"; do
  for file in "$folder"/*; do
    [ -f "$file" ] || continue
    own=$(layer_of "$file")
    while read -r header; do
      if [ "$folder" = "$engine" ]; then
        case $header in
          platform/* | "$engine"/*) ;;
          *) complain "$file" "$header" "which the engine, on platform/ alone, may not" ;;
        esac
      elif [ "$(layer_of "$header")" -gt "$own" ]; then
        complain "$file" "$header" "from a folder above its own"
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
[ $status = 0 ] && echo "every include points down"
exit $status
