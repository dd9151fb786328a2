#!/usr/bin/env bash
# Every case of the GoogleTest binaries keeps its name: the binary lists
# the same cases, byte for byte, in two runs whose addresses differ (one
# with the addresses randomised, one without and with a longer
# environment); no name or printed parameter holds an object's bytes; no
# case is named by its place in its list, which changes when a case is
# added; each name is a GoogleTest name (letters, digits, underscores) and
# unique; and CTest lists each case under the name GoogleTest gives it, so
# that the name a failure prints is the one `ctest -R` takes.
# Usage: tests/case_names.sh CTEST BUILD_DIR TEST_BINARY...
set -euo pipefail
ctest=$1 build=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$1" >&2
  status=1
}

# The full names of a --gtest_list_tests listing, one a line.
full_names() {
  awk '/^[^ ]/ { suite = $1; next } /^  / { print suite $1 }' "$1"
}

# A run whose stack and heap lie elsewhere than in an ordinary run.
elsewhere() {
  local padding
  padding=$(printf '%*s' 8192 '')
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    RT_CASE_NAMES_PADDING=$padding setarch "$(uname -m)" -R "$@"
  else
    RT_CASE_NAMES_PADDING=$padding "$@"
  fi
}

: >"$work/all"
for binary; do
  name=$(basename "$binary")
  if ! "$binary" --gtest_list_tests >"$work/$name.first" 2>&1 ||
     ! elsewhere "$binary" --gtest_list_tests >"$work/$name.second" 2>&1; then
    fail "$name cannot list its cases (a name given twice stops it):"
    tail -n 5 "$work/$name.first" "$work/$name.second" >&2
    continue
  fi
  if ! cmp -s "$work/$name.first" "$work/$name.second"; then
    fail "$name lists its cases otherwise in two runs:"
    diff "$work/$name.first" "$work/$name.second" | head -n 10 | cut -c 1-160 >&2 || true
  fi
  if grep -E 'byte object|<[0-9A-F]{2}(-[0-9A-F]{2})+' "$work/$name.first" >"$work/bytes"; then
    fail "$name names or prints a case by its bytes:"
    cut -c 1-160 "$work/bytes" | head -n 5 >&2
  fi
  full_names "$work/$name.first" >"$work/$name.names"
  if [ ! -s "$work/$name.names" ]; then
    fail "$name lists no case"
  fi
  if grep -Ev '^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?\.[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?$' \
       "$work/$name.names" >"$work/bad"; then
    fail "$name has names that GoogleTest does not take as such:"
    head -n 5 "$work/bad" >&2
  fi
  if grep -E '/[0-9]+$' "$work/$name.names" >"$work/bad"; then
    fail "$name names cases by their place in the list; give INSTANTIATE_TEST_SUITE_P a name generator:"
    head -n 5 "$work/bad" >&2
  fi
  cat "$work/$name.names" >>"$work/all"
done

sort "$work/all" >"$work/gtest"
if [ -n "$(uniq -d "$work/gtest")" ]; then
  fail "names given twice:"
  uniq -d "$work/gtest" | head -n 5 >&2
fi

# CTest's own list: every GoogleTest case under its name, and no other
# name of that form (a script's test has none).
"$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' >"$work/ctest.all"
grep -F . "$work/ctest.all" | sort >"$work/ctest" || true
if ! cmp -s "$work/gtest" "$work/ctest"; then
  fail "CTest names cases otherwise than GoogleTest (< GoogleTest, > CTest):"
  diff "$work/gtest" "$work/ctest" | head -n 10 >&2 || true
fi

[ "$status" -eq 0 ] && echo "$(wc -l <"$work/gtest") cases, each named the same in every run and by CTest"
exit "$status"
