# Read by cpack once for each kind of package it makes: which of the
# install's components the package holds. The archives keep their reader's
# layout (the README and the copyright note at the top, beside bin/ and
# share/man); the Debian package the FHS's, under /usr, with the manual
# pages and the change log compressed. The source archive installs nothing:
# it holds the source folder.
set(rt_components)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(rt_components programs debian-manuals docs debian-docs)
elseif(NOT CPACK_INSTALLED_DIRECTORIES)
  set(rt_components programs manuals archive-top)
endif()
if(rt_components)
  set(CPACK_INSTALL_CMAKE_PROJECTS)
  foreach(component IN LISTS rt_components)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_RT_BINARY_DIR}" hypotenuse ${component} /)
  endforeach()
endif()
