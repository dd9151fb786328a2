#!/usr/bin/env bash
# The source archive (`cmake --build BUILD --target package_source`, which
# runs cpack on CPackSourceConfig.cmake) holds the sources and nothing of a
# build or of the repository's history, unpacks into hypotenuse-VERSION/,
# and builds and runs the program from there.
# Usage: tests/source_archive.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "source archive: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackSourceConfig.cmake" -B "$work/pack" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackSourceConfig.cmake")
archive=$work/pack/hypotenuse-$version.tar.gz
[ -f "$archive" ] || fail "no hypotenuse-$version.tar.gz:"$'\n'"$(ls "$work/pack")"

members=$(tar -tzf "$archive")
outside=$(grep -v "^hypotenuse-$version/" <<< "$members" || true)
[ -z "$outside" ] || fail "members outside hypotenuse-$version/:"$'\n'"$outside"
# No build folder (one named as .gitignore has them, or this build's
# wherever it lies), no CMake cache and no git data.
build_name=${build_dir#"$source_dir"/}
foreign=$(grep -E "^hypotenuse-$version/(build[^/]*|${build_name//./\\.})/|/CMakeCache\\.txt$|/CMakeFiles/|/\\.git(/|$)" \
          <<< "$members" || true)
[ -z "$foreign" ] || fail "holds what no source archive should:"$'\n'"$foreign"

tar -xzf "$archive" -C "$work"
unpacked=$work/hypotenuse-$version
# Every file the repository tracks, with its content and its mode.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  while read -r mode path; do
    [ -e "$source_dir/$path" ] || continue  # deleted, not yet committed
    [ -f "$unpacked/$path" ] || fail "lacks $path"
    cmp -s "$source_dir/$path" "$unpacked/$path" || fail "$path differs from the source's"
    if [ "$mode" = 100755 ]; then
      [ -x "$unpacked/$path" ] || fail "$path is not executable"
    elif [ -x "$unpacked/$path" ]; then
      fail "$path is executable"
    fi
  done < <(git -C "$source_dir" ls-files -s | awk '{ print $1, $4 }')
fi

# It builds the program from where it unpacked, and the program runs.
cmake -S "$unpacked" -B "$work/build" -DRT_TESTS=OFF >"$work/build.log" 2>&1 &&
  cmake --build "$work/build" --target hypotenuse -j 2 >>"$work/build.log" 2>&1 ||
  fail "does not build:"$'\n'"$(tail -n 30 "$work/build.log")"
line=$("$work/build/hypotenuse" </dev/null) || fail "its hypotenuse failed"
[ "$line" = $'c =  5.000000000000000E+000\r' ] || fail "its hypotenuse printed: $line"
echo "the source archive holds the sources and builds"
