#!/usr/bin/env bash
# The archive's README is for the reader of the archive or of an installed
# copy: its first instruction unpacks the archive cpack makes, its commands
# run as it gives them from the folder that makes (and from an install's
# prefix), it names each program in bin/ and nothing of the source tree,
# and its example report is marked as another build's when it is not this
# one's.
# Usage: tests/archive_readme.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "archive README: $*" >&2; exit 1; }
. "$(dirname "$0")/installed_files.sh"

# The archive as a user downloads it, packed outside the build folder.
mkdir "$work/download"
cpack --config "$build_dir/CPackConfig.cmake" -B "$work/pack" >/dev/null ||
  fail "cpack made no archive"
archives=("$work"/pack/hypotenuse-*.tar.gz)
[ ${#archives[@]} = 1 ] && [ -f "${archives[0]}" ] || fail "not one archive: ${archives[*]}"
cp "${archives[0]}" "$work/download/"
name=$(basename "${archives[0]}" .tar.gz)
readme_of_archive=$(tar -xzOf "${archives[0]}" "$name/README.md") || fail "no $name/README.md"

# Its first instruction, run as written where the archive lies, makes the
# folder the other commands run in; the archive holds that folder alone,
# in the reader's layout.
unpack="tar -xzf $name.tar.gz && cd $name"
grep -qxF -- "$unpack" <<< "$readme_of_archive" || fail "does not give: $unpack"
folder=$(cd "$work/download" && bash -c "$unpack && pwd") || fail "failed as written: $unpack"
[ "$folder" = "$work/download/$name" ] || fail "'$unpack' went to $folder"
listing=$(listing_of "$folder")
expected=$(programs_and_pages "f 644 COPYRIGHT" "f 644 README.md")
[ "$listing" = "$expected" ] ||
  fail "the archive's folder holds otherwise:"$'\n'"$(diff <(echo "$expected") <(echo "$listing"))"

# The same README in an installed copy, whose commands run from the prefix.
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmp -s "$folder/README.md" "$work/prefix/share/doc/hypotenuse/README.md" ||
  fail "the installed README is not the archive's"
readme=$folder/README.md

# Each program of bin/ is named; the Windows README names the .exe files.
for program in "$folder"/bin/*; do
  grep -qF "bin/${program##*/}" "$readme" || fail "bin/${program##*/} is not named"
done
for exe in hypotenuse.exe runtime-probe.exe format-real.exe; do
  grep -qF "bin\\$exe" "$source_dir/cmake/archive/README-windows.md" ||
    fail "the Windows README does not name bin\\$exe"
done
# Nothing a reader of the archive does not have.
for readme_of in "$readme" "$source_dir/cmake/archive/README-windows.md"; do
  if grep -nE 'build/|scripts/|tools/|ctest|cmake ' "$readme_of" >&2; then
    fail "${readme_of##*/} names the source tree"
  fi
done

# Its commands, run in the archive's folder and in the prefix: a line each
# must print (after the addresses and source lines are made shapes), and
# the status. man finds the page from bin/ on the PATH, with no MANPATH.
commands=(
  "bin/hypotenuse </dev/null | grep -x \$'c =  5.000000000000000E+000\\r'"
  "bin/hypotenuse <&- | bin/symbolize-report bin/hypotenuse"
  "echo '5 -32767 -1 1' | bin/format-real"
  "bin/runtime-probe div0"
  "PATH=\$PWD/bin:\$PATH man format-real"
)
lines=(
  $'c =  5.000000000000000E+000\r'
  "  \$XXXXXXXX  app::main_program() at app/main_program.cpp:NN"
  "[ 5.000000000000000E+000]"
  $'Runtime error 200 at $XXXXXXXX\r'
  "$(MANPATH= MANWIDTH=80 man -l "$source_dir/man/format-real.1" 2>/dev/null | sed -n 1p)"
)
statuses=(0 0 0 200 0)
for i in "${!commands[@]}"; do
  command=${commands[$i]}
  grep -qxF -- "$command" "$readme" || fail "does not give the command checked here: $command"
  for where in "$folder" "$work/prefix"; do
    status=0
    out=$(cd "$where" && env -u MANPATH MANWIDTH=80 MANPAGER=cat PAGER=cat bash -c "$command" 2>&1) ||
      status=$?
    shaped=$(sed 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g; s/:[0-9][0-9]*$/:NN/' <<< "$out")
    [ "$status" = "${statuses[$i]}" ] || fail "status $status, not ${statuses[$i]}: $command in $where"
    grep -qxF -- "${lines[$i]}" <<< "$shaped" ||
      fail "no line '${lines[$i]}' from: $command in $where"$'\n'"$out"
  done
done

# Its example report has a real run's shape; its addresses are this
# build's, or it says they are another build's.
example=$(sed -n '/^\$ bin\/hypotenuse <&-$/,/^```$/p' "$readme" | sed '1d;$d')
[ -n "$example" ] || fail "no example report"
actual=$(cd "$folder" && bin/hypotenuse <&- | tr -d '\r') || true
shape() { sed 's/\$[0-9A-F]\{8\}/$XXXXXXXX/g'; }
[ "$(shape <<< "$example")" = "$(shape <<< "$actual")" ] ||
  fail "the example report differs from a real run's:"$'\n'"$actual"
for readme_of in "$readme" "$source_dir/cmake/archive/README-windows.md"; do
  if [ "$readme_of" != "$readme" ] || [ "$example" != "$actual" ]; then
    grep -qF "an example from another build" "$readme_of" ||
      fail "${readme_of##*/}: its example addresses are not this build's, and it does not say so"
  fi
done
echo "the archive's README is its reader's"
