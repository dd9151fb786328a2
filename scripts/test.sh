#!/usr/bin/env bash
# Builds and runs every test: the plain build (clang and lld), then
# UndefinedBehaviorSanitizer over all tests, then AddressSanitizer over the
# unit tests of the pure pieces, then every test again under each other
# pairing of compiler and linker that README promises (GCC with GNU ld, GCC
# with lld, clang with GNU ld), then the end-to-end tests against the x86-64
# Windows build under Wine; then it builds each target's programs and
# archive twice and compares them byte for byte, under clang and, for
# Linux, under GCC; last, the end-to-end tests against the i386 Windows
# build under 32-bit Wine in an emulator.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v clang++ >/dev/null || need+=(clang)
command -v g++ >/dev/null || need+=(g++)
command -v ld.lld >/dev/null || need+=(lld)
command -v objdump >/dev/null || need+=(binutils)
command -v groff >/dev/null || need+=(groff-base)
command -v mandoc >/dev/null || need+=(mandoc)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-14-dev)
# The packaging tests: dpkg-shlibdeps for the Debian package's
# dependencies, lintian to judge it, man to find the installed pages.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
command -v man >/dev/null || need+=(man-db)
. scripts/packages.sh
install_packages "${need[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run build
run build-ubsan -DRT_SANITIZE=undefined
run build-asan -DRT_SANITIZE=address
CXX=g++ ASM=gcc run build-gcc -DRT_HAVE_LLD=OFF
CXX=g++ ASM=gcc run build-gcc-lld
run build-clang-ld -DRT_HAVE_LLD=OFF
bash scripts/windows.sh
bash scripts/reproducible.sh
CXX=g++ ASM=gcc bash scripts/reproducible.sh linux
bash scripts/windows-i386.sh
