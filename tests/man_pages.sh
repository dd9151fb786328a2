#!/usr/bin/env bash
# The manual pages are true and clean: each lints without a word from groff
# or mandoc, has the sections a page of its kind needs, runs each command
# of its EXAMPLES as the reader would (the programs on the PATH, one
# folder for the page's commands) and gets the output the page shows, with
# each code address and source line number taken as any; each exit status
# its EXIT STATUS names is met by a run here, and what it says of each
# variable in ENVIRONMENT holds.
# Usage: tests/man_pages.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "man/$page: $*" >&2; failures=$((failures + 1)); }

mkdir "$work/bin"
for program in hypotenuse format-real runtime-probe symbolize-report; do
  ln -s "$build_dir/$program" "$work/bin/$program"
done
export PATH="$work/bin:$PATH"

# The runs that meet each status a page names, by program.
declare -A meets=(
  [hypotenuse:0]="hypotenuse </dev/null >/dev/null"
  [hypotenuse:101]="hypotenuse </dev/null >/dev/full"
  [format-real:0]="echo '5 0 -1 1' | format-real >/dev/null"
  [format-real:1]="echo '5 0 -1' | format-real 2>/dev/null"
  [format-real:2]="format-real --no-such-option 2>/dev/null"
  [runtime-probe:0]="runtime-probe halt 0 >/dev/null"
  [runtime-probe:2]="runtime-probe 2>/dev/null"
  [runtime-probe:101]="runtime-probe halt 0 >/dev/full"
  [symbolize-report:0]="hypotenuse <&- | symbolize-report \"\$(command -v hypotenuse)\" >/dev/null"
  [symbolize-report:1]="echo | symbolize-report \"\$(command -v hypotenuse)\" 2>/dev/null"
  [symbolize-report:2]="symbolize-report 2>/dev/null"
)

# For each variable a page's ENVIRONMENT names, a run that holds the page
# to what it says of it: the command succeeds when it does.
symbolize="symbolize-report \"\$(command -v hypotenuse)\""
declare -A environment=(
  [symbolize-report:ADDR2LINE]="hypotenuse <&- | ADDR2LINE=/no/addr2line $symbolize 2>&1 >/dev/null |
    grep -qx \"symbolize-report: addr2line is missing: no command '/no/addr2line' .*\""
  [symbolize-report:OBJDUMP]="hypotenuse <&- | OBJDUMP=/no/objdump $symbolize 2>&1 >/dev/null |
    grep -qx \"symbolize-report: objdump is missing: no command '/no/objdump' .*\""
  [symbolize-report:PATH]="hypotenuse <&- | PATH=/no-bin:\$PATH $symbolize >/dev/null"
  [symbolize-report:TMPDIR]="mkdir tmp && hypotenuse <&- | TMPDIR=\$PWD/tmp $symbolize >/dev/null &&
    rmdir tmp"
)

# A page's section, its heading line left out.
section() { awk -v name="$1" '/^\.SH / { on = $0 == ".SH " name; next } on' "$2"; }
# The text of an example line: the escapes the pages use, undone.
plain() { sed -e 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g; s/\\&//g'; }
shape() { sed -e 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g; s/\(:[0-9][0-9]*\)$/:NN/'; }

for file in "$source_dir"/man/*.1; do
  page=${file##*/}
  program=${page%.1}
  lint=$(groff -man -ww -z "$file" 2>&1)
  [ -z "$lint" ] || fail "groff -man -ww -z: $lint"
  lint=$(mandoc -Tlint "$file" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc -Tlint: $lint"

  wanted=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO")
  [ "$program" = hypotenuse ] || wanted+=(OPTIONS)
  [ "$program" != symbolize-report ] || wanted+=(ENVIRONMENT)
  for name in "${wanted[@]}"; do
    grep -qx "\.SH $name" "$file" || grep -qx "\.SH \"$name\"" "$file" || fail "no $name section"
  done
  section NAME "$file" | grep -q "^${program//-/\\\\-} \\\\- " || fail "NAME does not name $program"

  # Each numbered status the page names, met.
  statuses=$(section "EXIT STATUS" "$file" | awk 'previous == ".TP" && /^\.B [0-9]+$/ { print $2 }
                                                   { previous = $0 }')
  [ -n "$statuses" ] || fail "EXIT STATUS names no status"
  for status in $statuses; do
    command=${meets[$program:$status]-}
    if [ -z "$command" ]; then
      fail "no run here meets status $status"
      continue
    fi
    got=0
    (cd "$work" && bash -c "$command") </dev/null || got=$?
    [ "$got" = "$status" ] || fail "status $got, not $status: $command"
  done

  variables=$(section ENVIRONMENT "$file" | awk 'previous == ".TP" && /^\.B [A-Z0-9_]+$/ { print $2 }
                                               { previous = $0 }')
  for variable in $variables; do
    command=${environment[$program:$variable]-}
    if [ -z "$command" ]; then
      fail "no run here holds it to what it says of $variable"
    elif ! (cd "$work" && bash -c "$command") </dev/null; then
      fail "not as it says of $variable: $command"
    fi
  done

  # The examples: "$ COMMAND" lines inside .EX/.EE, each followed by what
  # it prints, on standard output and standard error as a terminal shows
  # them; every command of one page runs in one folder of its own.
  mkdir "$work/$program"
  section EXAMPLES "$file" | awk '/^\.EX$/ { on = 1; next } /^\.EE$/ { on = 0; next } on' |
    plain > "$work/$program.examples"
  [ -s "$work/$program.examples" ] || fail "no example"
  if grep -n '\\' "$work/$program.examples" | grep -v '\\r\|\\n' >&2; then
    fail "an escape in an example that this test does not read"
  fi
  command=""
  expected=""
  run_example() {
    [ -n "$command" ] || return 0
    local actual
    actual=$(cd "$work/$program" && bash -c "$command" 2>&1 </dev/null) || true
    if [ "$(shape <<< "$actual")" != "$(shape <<< "$expected")" ]; then
      fail "the example's output differs from a real run's: $command"$'\n'"$(diff <(shape <<< "$expected") <(shape <<< "$actual"))"
    fi
  }
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      run_example
      command=${line#'$ '}
      expected=""
    else
      expected+=${expected:+$'\n'}$line
    fi
  done < "$work/$program.examples"
  run_example
done

# A page for each program.
for program in hypotenuse format-real runtime-probe symbolize-report; do
  page=$program.1
  [ -f "$source_dir/man/$page" ] || fail "missing"
done
[ "$failures" = 0 ] || exit 1
echo "every manual page is clean and its examples and statuses are met"
