#!/usr/bin/env bash
# `cpack -G DEB` makes a Debian package that puts the programs in /usr/bin,
# their manual pages compressed in /usr/share/man/man1 and the README, the
# copyright note and the change log in /usr/share/doc/hypotenuse; whose
# dependencies this machine satisfies; that dpkg installs and removes
# again (into a folder of its own, never this machine's root); and that
# lintian passes with no error, every warning it leaves named in README.
# Usage: tests/debian_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "Debian package: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is missing (Debian's lintian; scripts/test.sh installs it)"

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/pack" >"$work/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed:"$'\n'"$(cat "$work/cpack.log")"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
deb=$work/pack/hypotenuse_${version}_amd64.deb
[ -f "$deb" ] || fail "no hypotenuse_${version}_amd64.deb:"$'\n'"$(ls "$work/pack")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hypotenuse ] && [ "$(field Version)" = "$version" ] &&
  [ "$(field Architecture)" = amd64 ] || fail "control fields:"$'\n'"$(dpkg-deb -f "$deb")"

# Its files, their owners and modes, exactly.
listing=$(dpkg-deb -c "$deb" | awk '{ print substr($1, 1, 10), $2, $6 }' | LC_ALL=C sort -k3)
expected=$(LC_ALL=C sort -k3 <<'EOF'
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/format-real
-rwxr-xr-x root/root ./usr/bin/hypotenuse
-rwxr-xr-x root/root ./usr/bin/runtime-probe
-rwxr-xr-x root/root ./usr/bin/symbolize-report
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/hypotenuse/
-rw-r--r-- root/root ./usr/share/doc/hypotenuse/README.md
-rw-r--r-- root/root ./usr/share/doc/hypotenuse/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/hypotenuse/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/hypotenuse
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/format-real.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/hypotenuse.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/runtime-probe.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/symbolize-report.1.gz
EOF
)
# dpkg-deb lists the root folder as ./ only in some versions.
listing=$(grep -vx 'drwxr-xr-x root/root ./' <<< "$listing" || true)
expected=$(grep -vx 'drwxr-xr-x root/root ./' <<< "$expected")
[ "$listing" = "$expected" ] ||
  fail "holds otherwise:"$'\n'"$(diff <(echo "$expected") <(echo "$listing"))"

# The contents: the build's programs, the source's pages compressed.
dpkg-deb -x "$deb" "$work/x"
for program in hypotenuse runtime-probe format-real; do
  cmp -s "$build_dir/$program" "$work/x/usr/bin/$program" || fail "usr/bin/$program is not the build's"
done
cmp -s "$build_dir/symbolize-report" "$work/x/usr/bin/symbolize-report" ||
  fail "usr/bin/symbolize-report is not the build's (the source with its version)"
for page in hypotenuse runtime-probe format-real symbolize-report; do
  gzip -dc "$work/x/usr/share/man/man1/$page.1.gz" | cmp -s - "$source_dir/man/$page.1" ||
    fail "$page.1.gz is not man/$page.1"
done
cmp -s "$source_dir/COPYRIGHT" "$work/x/usr/share/doc/hypotenuse/copyright" ||
  fail "the copyright note is not COPYRIGHT"
changelog_version=$(gzip -dc "$work/x/usr/share/doc/hypotenuse/changelog.gz" |
                    sed -n '1s/^hypotenuse (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "the change log's last entry is $changelog_version, the package $version"

# Every dependency is satisfied here, as dpkg -i checks (alternatives and
# version relations as Debian writes them).
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends"
IFS=, read -ra relations <<< "$depends"
for relation in "${relations[@]}"; do
  read -r package op wanted <<< "$(sed 's/[()]//g' <<< "$relation")"
  installed=$(dpkg-query -W -f '${Version}' "$package" 2>/dev/null) ||
    fail "depends on $package, which is not installed here"
  if [ -n "${op:-}" ]; then
    dpkg --compare-versions "$installed" "$op" "$wanted" ||
      fail "depends on $package $op $wanted; $installed is installed"
  fi
done
grep -qw binutils <<< "$depends" || fail "no dependency on binutils (symbolize-report's tools): $depends"

# dpkg installs it and removes it again, in a root of its own: the
# package's own files, and the installed program runs.
if [ "$(id -u)" = 0 ]; then
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  : > "$root/var/lib/dpkg/status"
  # The dependencies live in this machine's database, not that root's.
  dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i failed:"$'\n'"$(cat "$work/dpkg.log")"
  installed=$(cd "$root" && find usr -type f | LC_ALL=C sort)
  packaged=$(awk '$1 ~ /^-/ { print substr($3, 3) }' <<< "$expected" | LC_ALL=C sort)
  [ "$installed" = "$packaged" ] || fail "dpkg -i installed otherwise:"$'\n'"$installed"
  line=$("$root/usr/bin/hypotenuse" </dev/null) || fail "the installed hypotenuse failed"
  [ "$line" = $'c =  5.000000000000000E+000\r' ] || fail "the installed hypotenuse printed: $line"
  dpkg --root="$root" --log=/dev/null -r hypotenuse >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -r failed:"$'\n'"$(cat "$work/dpkg.log")"
  left=$(cd "$root" && find usr 2>/dev/null || true)
  [ -z "$left" ] || fail "dpkg -r left:"$'\n'"$left"
else
  echo "not root: dpkg -i not tried (it needs root, even into a folder of its own)"
fi

# lintian: no error; each warning it leaves is named in README with its
# reason.
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
[ "$status" = 0 ] && ! grep -q '^E: ' "$work/lintian.log" ||
  fail "lintian finds errors (status $status):"$'\n'"$(cat "$work/lintian.log")"
for tag in $(sed -n 's/^W: hypotenuse: \([^ ]*\).*/\1/p' "$work/lintian.log" | sort -u); do
  grep -qF "\`$tag\`" "$source_dir/README.md" ||
    fail "README does not name lintian's warning $tag:"$'\n'"$(cat "$work/lintian.log")"
done
cat "$work/lintian.log"
echo "the Debian package installs where Debian expects it"
