# Sourced by the benchmark scripts: needs COMMAND:PACKAGE... makes sure each
# command is there, installing its Debian package as root (waiting for
# another apt that holds the lock, as the test scripts do), or names what is
# missing and fails for anyone else.
bench_needs() {
  local pair missing=()
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" != 0 ]; then
    echo "$(basename "$0"): missing packages: ${missing[*]} (install them, or run as root)" >&2
    exit 1
  fi
  . "$(dirname "${BASH_SOURCE[0]}")/../scripts/packages.sh"
  install_packages "${missing[@]}"
}
