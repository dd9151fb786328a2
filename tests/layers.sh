#!/usr/bin/env bash
# Every #include of the run-time points down: a file includes headers of
# its own folder or of the folders below it, never above. Each folder is
# one layer; the layers, lowest first:
#   platform/  errors/  textio/  report/  app/
# Usage: tests/layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(platform errors textio report app)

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
for folder in "${layers[@]}"; do
  for file in "$folder"/*; do
    own=$(layer_of "$file")
    while read -r header; do
      if [ "$(layer_of "$header")" -gt "$own" ]; then
        echo "$file includes $header, from a folder above its own" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
[ $status = 0 ] && echo "every include points down"
exit $status
