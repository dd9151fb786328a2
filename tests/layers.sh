#!/usr/bin/env bash
# Every #include of the run-time points down: a file includes headers of
# its own folder or of the folders below it, never above. Each folder is
# one layer; the layers, lowest first:
#   platform/  errors/  textio/  report/  app/
# Beside them the real-number engine, textio/real/, is a layer that builds
# on platform/ alone: it knows no error state and no stream, so textio/
# may include it and it includes nothing of textio/ outside itself.
#
# And each folder is one namespace: a file declares only its folder's
# namespace and namespaces nested in it (platform/ platform and
# platform::internal, say), or anonymous ones. The engine's is
# textio::real, apart from the streams' textio and textio::internal:
# textio/ declares none of textio::real.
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

# The namespace of a folder: its path, with :: for /.
namespace_of() { echo "${1//\//::}"; }

# The full name of every namespace a C++ file opens, one a line, in the
# order they open; an anonymous one is named {anonymous} within its
# enclosing ones. Comments, string and character literals are skipped, so
# a brace or a word in them counts for nothing; braces other than a
# namespace's nest only to be closed again.
declared_namespaces() {
  awk '
    # Moves past the characters from i on that are of `class`; gives them.
    function span(class, taken) {
      taken = ""
      while (i <= n && substr(text, i, 1) ~ class) { taken = taken substr(text, i, 1); i++ }
      return taken
    }
    { text = text $0 "\n" }
    END {
      n = length(text); depth = 0; i = 1
      while (i <= n) {
        c = substr(text, i, 1); d = substr(text, i + 1, 1)
        if (c == "/" && d == "/") {
          j = index(substr(text, i), "\n"); i += j ? j : n; continue
        }
        if (c == "/" && d == "*") {
          j = index(substr(text, i + 2), "*/"); i += j ? j + 3 : n; continue
        }
        if (c == "\"" || c == "\047") {
          for (i++; i <= n && substr(text, i, 1) != c; i++) if (substr(text, i, 1) == "\\") i++
          i++; continue
        }
        if (c ~ /[0-9]/) { span("[0-9A-Za-z_.\047]"); continue }  # digit separators too
        if (c ~ /[A-Za-z_]/) {
          if (span("[A-Za-z0-9_]") != "namespace") continue
          # The name, qualified or none, and then a brace for a definition;
          # an alias (=) or a using-directive (;) opens nothing.
          span("[ \t\n]"); name = span("[A-Za-z0-9_:]"); span("[ \t\n]")
          if (substr(text, i, 1) != "{") continue
          if (name == "") name = "{anonymous}"
          full = depth > 0 && scope[depth] != "" ? scope[depth] "::" name : name
          print full
          scope[++depth] = full; i++
          continue
        }
        if (c == "{") { depth++; scope[depth] = depth > 1 ? scope[depth - 1] : "" }
        if (c == "}" && depth > 0) depth--
        i++
      }
    }' "$1"
}

# Why a file of `folder` may not declare namespace `name`; nothing when it
# may.
namespace_refused() {
  local folder=$1 name=$2 own
  own=$(namespace_of "$folder")
  case $name in
    *"{anonymous}") return ;;
  esac
  if [ "$folder" = textio ]; then
    case $name in
      textio::real | textio::real::*) echo "the engine's, of $engine/"; return ;;
    esac
  fi
  case $name in
    "$own" | "$own"::*) ;;
    *) echo "not $own or one within it" ;;
  esac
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
    case $file in
      *.h | *.cpp) ;;
      *) continue ;;
    esac
    while read -r name; do
      why=$(namespace_refused "$folder" "$name")
      [ -z "$why" ] && continue
      echo "$file declares namespace $name, $why" >&2
      status=1
    done < <(declared_namespaces "$file")
  done
done
[ $status = 0 ] && echo "every include points down, every namespace is its folder's"
exit $status
