# The build type is in the cache, with a value and its help text: a default that
# `cmake -D` replaces and cmake-gui shows, rather than a variable that shadows an empty entry.
file(STRINGS ${CACHE} entry REGEX "^CMAKE_BUILD_TYPE:STRING=.+")
if(NOT entry)
  message(FATAL_ERROR "CMAKE_BUILD_TYPE has no value in ${CACHE}")
endif()
file(READ ${CACHE} cache)
string(FIND "${cache}" "//Build type: Debug, Release, RelWithDebInfo or MinSizeRel\nCMAKE_BUILD_TYPE:" help)
if(help EQUAL -1)
  message(FATAL_ERROR "CMAKE_BUILD_TYPE is not the project's cache default")
endif()
