#!/usr/bin/env bash
# `cmake --install` lays the programs out as the FHS puts them: the
# programs in bin/, a manual page for each in share/man/man1/, the
# reader's README and the copyright note in share/doc/hypotenuse/, and
# nothing else, nothing at the prefix itself; the same under DESTDIR, as a
# packager stages it.
# Usage: tests/install_layout.sh BUILD_DIR
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/installed_files.sh"
expected=$(programs_and_pages "d 755 share/doc" "d 755 share/doc/hypotenuse" \
             "f 644 share/doc/hypotenuse/README.md" "f 644 share/doc/hypotenuse/copyright")

check_tree() {
  local prefix=$1 how=$2 listing
  listing=$(listing_of "$prefix")
  if [ "$listing" != "$expected" ]; then
    echo "$how installs otherwise than the FHS puts it:" >&2
    diff <(echo "$expected") <(echo "$listing") >&2
    exit 1
  fi
}

# A umask that would leave folders group-writable: the install's own modes
# hold.
(umask 002 && cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null)
check_tree "$work/prefix" "cmake --install --prefix"
(umask 002 && DESTDIR=$work/stage cmake --install "$build_dir" --prefix /usr/local >/dev/null)
[ "$(ls -A "$work/stage")" = usr ] && [ "$(ls -A "$work/stage/usr")" = local ] || {
  echo "DESTDIR install wrote outside DESTDIR/usr/local:" >&2; find "$work/stage" >&2; exit 1; }
check_tree "$work/stage/usr/local" "DESTDIR=... cmake --install --prefix /usr/local"

# What a user of the prefix meets: man finds each page by the program's
# name, and each installed program is the build's.
for page in "${installed_programs[@]}"; do
  found=$(MANPATH=$work/prefix/share/man man -w "$page") ||
    { echo "man -w $page finds nothing under the prefix" >&2; exit 1; }
  [ "$found" = "$work/prefix/share/man/man1/$page.1" ] ||
    { echo "man -w $page finds $found, not the installed page" >&2; exit 1; }
done
for program in hypotenuse runtime-probe format-real; do
  cmp -s "$build_dir/$program" "$work/prefix/bin/$program" ||
    { echo "bin/$program is not the build's $program" >&2; exit 1; }
done
echo "the install follows the FHS"
