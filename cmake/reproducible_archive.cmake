# Run by cpack once it has made the archive: makes it again, so that two
# builds of one commit give the same bytes wherever and whenever they are
# packed. cpack's own archive lists the files in the order the file system
# gives them; this one lists them sorted by name, each with one time:
# SOURCE_DATE_EPOCH when it is set, else the time of the sources' last
# commit, else 1980-01-01 (the earliest a zip holds). A zip holds local
# time, so the archive is made in UTC. The files' owner is still the
# packing user's, as `cmake -E tar` records it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_RT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR NOT commit_time MATCHES "^[0-9]+$")
    set(commit_time 315532800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
# `cmake -E tar` gives every file SOURCE_DATE_EPOCH as each of its times
# (a zip holds its access and change times too), and the gzip stream no
# time at all.
set(ENV{TZ} UTC)

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.deb$")
    # dpkg-deb's own format, which cpack writes itself.
    continue()
  elseif(archive MATCHES "\\.zip$")
    set(format zip)
  elseif(archive MATCHES "\\.tar\\.gz$")
    set(format gnutar)
  else()
    message(FATAL_ERROR "reproducible_archive: no format for ${archive}")
  endif()
  # The files alone: the folders follow from their names.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
       "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(SORT files)
  set(list_file "${CPACK_TOPLEVEL_DIRECTORY}/archive-files.txt")
  list(JOIN files "\n" listed)
  file(WRITE "${list_file}" "${listed}\n")
  set(compression)
  if(format STREQUAL "gnutar")
    set(compression z)
  endif()
  file(REMOVE "${archive}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar c${compression}f "${archive}"
                          --format=${format} "--files-from=${list_file}"
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
                  RESULT_VARIABLE tar_status)
  if(NOT tar_status EQUAL 0)
    message(FATAL_ERROR "reproducible_archive: cannot make ${archive}")
  endif()
endforeach()
