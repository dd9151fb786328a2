#!/usr/bin/env bash
# README's Windows configure commands and scripts/windows.sh's configure
# step (scripts/windows-configure.sh) agree: after README's command, the
# script configures the same folder again without a warning; a folder that
# is no build with that toolchain is refused, not built over. Skipped
# (status 77) without the MinGW packages, which scripts/windows.sh
# installs.
# Usage: tests/windows_configure.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "Windows configure: $*" >&2; exit 1; }
if ! compgen -G "/usr/lib/gcc/x86_64-w64-mingw32/*-win32/include/c++" >/dev/null; then
  echo "no g++-mingw-w64-x86-64: skipped"
  exit 77
fi

. "$(dirname "$0")/source_folder.sh"
link_sources "$source_dir" "$work/sources"

readme_command="cmake -S . -B build-win-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake && cmake --build build-win-x86_64 -j"
grep -qxF -- "$readme_command" "$source_dir/README.md" ||
  fail "README does not give the command checked here: $readme_command"
configure=${readme_command%% && *}
(cd "$work/sources" && bash -c "$configure") >"$work/readme.log" 2>&1 ||
  fail "README's configure command failed:"$'\n'"$(cat "$work/readme.log")"
(cd "$work/sources" && bash scripts/windows-configure.sh x86_64) >"$work/script.log" 2>&1 ||
  fail "windows-configure.sh failed:"$'\n'"$(cat "$work/script.log")"
[ ! -s "$work/script.log" ] || fail "windows-configure.sh said:"$'\n'"$(cat "$work/script.log")"
grep -qxF 'set(CMAKE_SYSTEM_NAME "Windows")' "$work/sources/build-win-x86_64/CMakeFiles/"*/CMakeSystem.cmake ||
  fail "build-win-x86_64 is no Windows build"

# A native build where the i686 one belongs.
(cd "$work/sources" && cmake -S . -B build-win-i686 -DRT_TESTS=OFF) >/dev/null 2>&1
status=0
(cd "$work/sources" && bash scripts/windows-configure.sh i686) >"$work/script.log" 2>&1 || status=$?
[ "$status" = 1 ] && grep -qx "windows-configure.sh: build-win-i686 is not a build with cmake/mingw-i686.cmake: remove it" \
  "$work/script.log" || fail "a native build-win-i686 gave status $status:"$'\n'"$(cat "$work/script.log")"
echo "README's Windows configure and windows.sh's agree"
