#!/usr/bin/env bash
# The Windows builds, x86-64 and i386, with their headers checked; then the
# end-to-end tests against the x86-64 executables under Wine. The i386
# executables are tested by scripts/windows-i386.sh, in an emulator: this
# machine cannot execute 32-bit code. Needs the native build in build/ for
# the test binary; scripts/test.sh makes it first.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/tests/e2e_tests ]; then
  echo "windows.sh: no native build in build/ (its tests run the Windows programs):" \
       "run scripts/test.sh first" >&2
  exit 1
fi

need=()
# The toolchain files take the C++ headers from the win32 thread model's
# GCC folder, and the headers and import libraries from the MinGW root.
for triple in x86_64 i686; do
  compgen -G "/usr/lib/gcc/$triple-w64-mingw32/*-win32/include/c++" >/dev/null ||
    need+=("g++-mingw-w64-${triple/_/-}")
done
command -v wine >/dev/null && [ -x /usr/lib/wine/wine64 ] || need+=(wine wine64)
. scripts/packages.sh
install_packages "${need[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
bash scripts/windows-configure.sh
for arch in x86_64 i686; do
  cmake --build "build-win-$arch" -j "$jobs"
done

# What the executables' headers promise: a console program entered at
# process_entry, with a stack reserve of 262,144 bytes and a commit of 4,096.
check_headers() {
  local exe=$1 tools=$2 entry=$3
  local headers rva base symbol
  headers=$("$tools-objdump" -p "$exe")
  rva=$(awk '/^AddressOfEntryPoint/ {print $2}' <<<"$headers")
  base=$(awk '/^ImageBase/ {print $2}' <<<"$headers")
  symbol=$("$tools-nm" "$exe" | awk -v s="$entry" '$3 == s {print $1}')
  if [ -z "$symbol" ] || (( 16#$rva + 16#$base != 16#$symbol )) ||
     ! grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$headers" ||
     ! grep -Eq '^SizeOfStackReserve[[:space:]]+0*40000$' <<<"$headers" ||
     ! grep -Eq '^SizeOfStackCommit[[:space:]]+0*1000$' <<<"$headers"; then
    echo "$exe: not a console program entered at $entry with a 262144/4096 stack" >&2
    exit 1
  fi
  echo "$exe: console program, entry $entry, stack 262144/4096"
}
for program in hypotenuse runtime-probe; do
  check_headers build-win-x86_64/$program.exe x86_64-w64-mingw32 process_entry
  check_headers build-win-i686/$program.exe i686-w64-mingw32 _process_entry
done

# Wine's own state lives in the build tree; one server serves every test
# run and is stopped at the end.
export WINEPREFIX="$PWD/build-win-x86_64/wine-prefix"
export HOME="${HOME:-$PWD/build-win-x86_64}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# With Debian's 32-bit Wine installed beside it, `wine` starts the 32-bit
# loader first even for an x86-64 program; call the 64-bit loader itself.
export RT_WINE=/usr/lib/wine/wine64
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
# A run stopped before its trap left its server serving this prefix; a
# second persistent server would be refused, so that one ends first.
cleanup
wineserver -p
# The first start fills the prefix, which takes a while; the tests should
# not pay for it. Like every Wine start of the tests (tests/process.cpp
# says why), it runs without address randomisation: with it, Wine's loader
# now and then finds its heap over the page every Windows program reads
# and ends at once. The program sees only Wine's layout either way.
setarch "$(uname -m)" -R "$RT_WINE" build-win-x86_64/hypotenuse.exe </dev/null >/dev/null 2>&1 || true

RT_WINDOWS_BUILD="$PWD/build-win-x86_64" build/tests/e2e_tests --gtest_brief=1
