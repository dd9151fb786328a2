# Sourced by the tests of the install and the archive: what a Linux build's
# copy holds, and a listing of a folder to hold it to.

# The programs, each with its manual page.
installed_programs=(format-real hypotenuse runtime-probe symbolize-report)

# listing_of FOLDER: each folder and file below FOLDER as "TYPE MODE PATH",
# sorted.
listing_of() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %P\n' | LC_ALL=C sort)
}

# programs_and_pages: the listing's lines for bin/ and share/man/man1/, and
# then any further lines given as arguments, sorted.
programs_and_pages() {
  local program
  {
    printf '%s\n' "d 755 bin" "d 755 share" "d 755 share/man" "d 755 share/man/man1" "$@"
    for program in "${installed_programs[@]}"; do
      echo "f 755 bin/$program"
      echo "f 644 share/man/man1/$program.1"
    done
  } | LC_ALL=C sort
}
