# A single-configuration build has a build type in its cache: the project's default, which
# `cmake -D` replaces, rather than a variable that shadows an empty entry.
file(STRINGS ${CACHE} entry REGEX "^CMAKE_BUILD_TYPE:[A-Z]+=.+")
if(NOT entry)
  message(FATAL_ERROR "CMAKE_BUILD_TYPE has no value in ${CACHE}")
endif()
