#!/usr/bin/env bash
# README's first command builds the program and runs it on a machine with
# a compiler and CMake alone: run as README gives it, in a folder of its
# own that holds the sources, with GoogleTest hidden from CMake, it
# configures (the tests off), builds and prints the program's line.
# Usage: tests/readme_first_command.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "README's first command: $*" >&2; exit 1; }

expected="cmake -S . -B build && cmake --build build -j --target hypotenuse && ./build/hypotenuse"
first=$(sed -n '/^```sh$/,/^```$/p' "$source_dir/README.md" | sed -n 2p)
[ "$first" = "$expected" ] || fail "is not the one checked here: $first"

. "$(dirname "$0")/source_folder.sh"
link_sources "$source_dir" "$work/sources"
# A cmake that finds no GoogleTest, as on a machine without it.
real_cmake=$(command -v cmake)
mkdir "$work/bin"
cat > "$work/bin/cmake" <<WRAPPER
#!/usr/bin/env bash
case " \$* " in
  *" -S "*) exec "$real_cmake" "\$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ;;
  *) exec "$real_cmake" "\$@" ;;
esac
WRAPPER
chmod +x "$work/bin/cmake"

status=0
out=$(cd "$work/sources" && PATH=$work/bin:$PATH bash -c "$first" </dev/null 2>&1) || status=$?
[ "$status" = 0 ] || fail "status $status:"$'\n'"$(tail -n 30 <<< "$out")"
grep -qx -- '-- The tests are off: GoogleTest (libgtest-dev) was not found, or RT_TESTS is OFF' <<< "$out" ||
  fail "configure did not say the tests are off:"$'\n'"$out"
[ "$(tail -n 1 <<< "$out")" = $'c =  5.000000000000000E+000\r' ] ||
  fail "the program did not print its line:"$'\n'"$(tail -n 5 <<< "$out")"
echo "README's first command needs no GoogleTest"
