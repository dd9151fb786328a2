#!/usr/bin/env bash
# Runs inside the emulator of scripts/windows-i386.sh, chrooted into the
# host's root (read-only) with /tmp in memory: the end-to-end suite against
# the i386 Windows build under 32-bit Wine. Its status is the suite's.
set -uo pipefail
cd "$1"

export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp/home
export WINEPREFIX=/tmp/wine32-prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The 32-bit loader itself.
export RT_WINE=/usr/lib/wine/wine
export RT_WINDOWS_BUILD=$PWD/build-win-i686
export RT_WINDOWS_TOOL_PREFIX=i686-w64-mingw32-
mkdir -p "$HOME" "$WINEPREFIX"

start=$(date +%s)
wineserver -p
# The prefix is made once, here, not by the first test; without address
# randomisation, as the tests start Wine (tests/process.cpp says why).
setarch "$(uname -m)" -R "$RT_WINE" build-win-i686/hypotenuse.exe </dev/null >/dev/null 2>&1
echo "guest: Wine prefix ready after $(( $(date +%s) - start )) s"

start=$(date +%s)
build/tests/e2e_tests --gtest_brief=1 --gtest_filter='-*WindowsFailureSweep*'
status=$?
echo "guest: suite took $(( $(date +%s) - start )) s"

# The failure sweep: every scenario, every call, with the first two
# answers of each call's list (the most telling; x86-64 gives every call
# every answer, scripts/windows.sh). Each run starts two Wine processes,
# so the scenarios go to two sweeps at once, one for each of the guest's
# processors.
start=$(date +%s)
scenarios=$(build/tests/e2e_tests --gtest_list_tests --gtest_filter='*WindowsFailureSweep*' |
            sed -n 's/^  EveryRunStaysSound\/\([a-z0-9_]*\).*/\1/p')
first=$(sed -n '1~2p' <<< "$scenarios" | paste -sd,)
second=$(sed -n '2~2p' <<< "$scenarios" | paste -sd,)
sweep() {
  RT_SWEEP_SCENARIOS=$1 RT_SWEEP_ACTIONS_PER_CALL=2 RT_SWEEP_TIMEOUT_MS=60000 \
    build/tests/e2e_tests --gtest_brief=1 --gtest_filter='*WindowsFailureSweep*' > "$2" 2>&1
}
sweep "$first" /tmp/sweep-1.log & one=$!
sweep "$second" /tmp/sweep-2.log & two=$!
wait $one; sweep_status=$?
wait $two; second_status=$?
[ "$sweep_status" -eq 0 ] && sweep_status=$second_status
cat /tmp/sweep-1.log /tmp/sweep-2.log
echo "guest: failure sweep took $(( $(date +%s) - start )) s"
[ "$status" -eq 0 ] && status=$sweep_status
wineserver -k 2>/dev/null
exit $status
