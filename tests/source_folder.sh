# Sourced by the tests that run a README command in a folder of its own:
# link_sources SOURCE_DIR FOLDER makes FOLDER hold the sources (links to
# SOURCE_DIR's entries), without its build folders and its git data.
link_sources() {
  local entry
  mkdir -p "$2"
  for entry in "$1"/* "$1"/.[!.]*; do
    case ${entry##*/} in build*|.git) continue ;; esac
    ln -s "$entry" "$2/${entry##*/}"
  done
}
