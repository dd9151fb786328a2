#!/usr/bin/env bash
# Builds the programs and their archive (and, for Linux, the Debian
# package) twice and compares them byte for
# byte: once from these sources in one build folder, once from a copy of
# them at another path, in a build folder of another name inside it, in
# another time zone and under another umask. Prints the SHA-256 of what
# both builds gave; any difference is named and fails it.
#   scripts/reproducible.sh [linux] [windows-x86_64] [windows-i686]
# (all three by default; the Windows ones need the MinGW packages that
# scripts/windows.sh installs). Both builds take the default build type.
# KEEP=1 leaves both builds in the temporary folder, to compare by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux windows-x86_64 windows-i686)

work=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# The copy holds the files as they stand, committed or not (untracked ones
# too, unless ignored); both builds take the archive's file times from the
# last commit.
copy=$work/elsewhere/sources
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$copy"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  local from=$1 dir=$2 target=$3
  local options=(-DRT_TESTS=OFF)
  case $target in
    windows-*) options+=(-DCMAKE_TOOLCHAIN_FILE="$from/cmake/mingw-${target#windows-}.cmake") ;;
  esac
  cmake -S "$from" -B "$dir" "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  (cd "$dir" && cpack >/dev/null)
  if [ "$target" = linux ]; then
    (cd "$dir" && cpack -G DEB >/dev/null 2>cpack-deb.log) || { cat "$dir/cpack-deb.log" >&2; return 1; }
  fi
}

status=0
for target in "${targets[@]}"; do
  case $target in
    linux) programs=(hypotenuse runtime-probe format-real)
           packages=('hypotenuse-*.tar.gz' 'hypotenuse_*_amd64.deb') ;;
    windows-x86_64|windows-i686)
      programs=(hypotenuse.exe runtime-probe.exe format-real.exe) packages=('hypotenuse-*.zip') ;;
    *) echo "reproducible.sh: no target '$target' (linux, windows-x86_64, windows-i686)" >&2
       exit 2 ;;
  esac
  first=$work/first-$target
  second=$copy/build-other-$target
  (umask 022; TZ=UTC build "$source" "$first" "$target")
  (umask 002; TZ=America/New_York build "$copy" "$second" "$target")
  files=("${programs[@]}")
  for package in "${packages[@]}"; do
    made=$(cd "$first" && compgen -G "$package") || made=$package  # none: named as missing below
    files+=($made)
  done
  for file in "${files[@]}"; do
    if cmp -s "$first/$file" "$second/$file"; then
      (cd "$first" && sha256sum "$file") | sed "s|^|$target: |"
    else
      echo "$target: $file differs between the two builds" >&2
      status=1
    fi
  done
done
exit "$status"
