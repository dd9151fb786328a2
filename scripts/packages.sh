# Sourced by the scripts that install what they need from Debian.
#
# install_packages PACKAGE...: installs them as root, or names them and
# fails for anyone else. Another apt may hold the lock for a while (an
# unattended upgrade, another build): the calls wait for it instead of
# failing at once.
install_packages() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: $*" >&2
    return 1
  fi
  apt_get update -qq
  DEBIAN_FRONTEND=noninteractive apt_get install -y -qq "$@" >/dev/null
}

# apt-get, waiting up to 10 minutes for the package lock, then retrying
# for up to 10 more (the lists lock of `update` is not covered by the
# timeout on every apt version).
apt_get() {
  local tries=0
  until apt-get -o DPkg::Lock::Timeout=600 "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 60 ]; then
      echo "apt-get $1 kept failing" >&2
      return 1
    fi
    echo "apt-get $1 failed (another apt may hold the lock); trying again in 10 s" >&2
    sleep 10
  done
}
