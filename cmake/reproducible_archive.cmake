# Run by cpack once it has made the archive: makes it again, so that two
# builds of one commit give the same bytes wherever and whenever they are
# packed. cpack's own archive lists the files in the order the file system
# gives them; this one lists them sorted by name, each with one time:
# SOURCE_DATE_EPOCH, which cmake/cpack_generators.cmake has set before
# cpack packed (from the sources' last commit, unless it was set already).
# A zip holds local time, so the archive is made in UTC. The files' owner
# is still the packing user's, as `cmake -E tar` records it.
# `cmake -E tar` gives every file SOURCE_DATE_EPOCH as each of its times
# (a zip holds its access and change times too), and the gzip stream no
# time at all.
set(ENV{TZ} UTC)

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.deb$")
    # cpack writes the Debian package's members with SOURCE_DATE_EPOCH's
    # time already, but the package's own ar headers with each member's
    # mode as the umask left it: the same members again, in their order,
    # in a deterministic ar (mode 0644, owner 0, time 0).
    find_program(RT_AR ar REQUIRED)
    set(members debian-binary control.tar.gz data.tar.gz)
    set(folder "${CPACK_TOPLEVEL_DIRECTORY}/deb-members")
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND "${RT_AR}" x "${archive}" WORKING_DIRECTORY "${folder}"
                    RESULT_VARIABLE ar_status)
    execute_process(COMMAND "${RT_AR}" t "${archive}" OUTPUT_VARIABLE listed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" listed "${listed}")
    if(NOT ar_status EQUAL 0 OR NOT listed STREQUAL members)
      message(FATAL_ERROR "reproducible_archive: ${archive} holds ${listed}, not ${members}")
    endif()
    file(REMOVE "${archive}")
    execute_process(COMMAND "${RT_AR}" rcD "${archive}" ${members} WORKING_DIRECTORY "${folder}"
                    RESULT_VARIABLE ar_status)
    if(NOT ar_status EQUAL 0)
      message(FATAL_ERROR "reproducible_archive: cannot make ${archive}")
    endif()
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
