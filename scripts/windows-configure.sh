#!/usr/bin/env bash
# Configures the Windows builds in build-win-x86_64 and build-win-i686 (or
# those of the targets named: x86_64, i686) with their toolchain files.
# CMake reads a toolchain file at a folder's first configure only, and
# warns that it was not used when it is given again: so a folder already
# configured (by README's commands, say) is configured again without it
# when it is a build with that toolchain, and refused when it is not.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64 i686)
for arch in "${targets[@]}"; do
  dir=build-win-$arch
  toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$arch.cmake)
  if [ -f "$dir/CMakeCache.txt" ]; then
    grep -Eq "^CMAKE_TOOLCHAIN_FILE:[A-Z]+=(.*/)?cmake/mingw-$arch[.]cmake$" "$dir/CMakeCache.txt" || {
      echo "windows-configure.sh: $dir is not a build with cmake/mingw-$arch.cmake: remove it" >&2
      exit 1
    }
    toolchain=()
  fi
  cmake -S . -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
done
