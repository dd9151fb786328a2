# Read by cpack once for each kind of package it makes: which of the
# install's components the package holds. The archives keep their reader's
# layout (the README and the copyright note at the top, beside bin/ and
# share/man); the Debian package the FHS's, under /usr, with the manual
# pages and the change log compressed. The source archive installs nothing:
# it holds the source folder.
set(rt_components)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(rt_components programs debian-manuals docs debian-docs)
  # Without it cpack would leave format-real's libraries out of the
  # package's dependencies, and say so only in passing.
  find_program(RT_SHLIBDEPS dpkg-shlibdeps)
  if(NOT RT_SHLIBDEPS)
    message(FATAL_ERROR "cpack -G DEB needs dpkg-shlibdeps (Debian's dpkg-dev) for the "
                        "package's dependencies")
  endif()
elseif(NOT CPACK_INSTALLED_DIRECTORIES)
  set(rt_components programs manuals archive-top)
endif()
if(rt_components)
  set(CPACK_INSTALL_CMAKE_PROJECTS)
  foreach(component IN LISTS rt_components)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_RT_BINARY_DIR}" hypotenuse ${component} /)
  endforeach()
endif()

# One time for every file of every package, so that two builds of one
# commit give the same bytes whenever they are packed: SOURCE_DATE_EPOCH
# when it is set, else the time of the sources' last commit, else
# 1980-01-01. The Debian package takes its files' times from it, and so
# does cmake/reproducible_archive.cmake, which makes the archives again.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_RT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR NOT commit_time MATCHES "^[0-9]+$")
    set(commit_time 315532800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
