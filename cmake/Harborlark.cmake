# Helpers shared by the project's CMakeLists files.

# hl_library(NAME SOURCES... [REQUIRES libs...] [LINK libs...] [HEADERS headers...] [HOOKS headers...]
#            [VERSION_SCRIPT map])
# A shared library of the system. It is built with hidden visibility, so it exports only
# what its headers mark HL_API (common/api.h). REQUIRES are the sibling libraries whose
# functions its own public headers declare to a consumer (hlmedia.h includes hlsound.h): a
# consumer gets them too (PUBLIC, and Requires of its .pc file). The platform's type names
# (platform/types.h) do not count. LINK are what it links privately (Requires.private where
# a sibling).
# HEADERS are its public headers, installed under include/harborlark/<folder>; HOOKS declare
# names it exports for the tests only and are not installed. tests/packaging compares both
# lists with the library's symbols. Its symbols carry the version NAME_0 (cmake/library.map.in,
# or VERSION_SCRIPT where a library lists its names itself), and its calls to its own
# functions bind inside it (-Bsymbolic-functions): a host or another library that defines
# the same generic C name (MessageBox, SendMessage) cannot take them over. Every library joins the installed CMake package
# (packaging/HarborlarkConfig.cmake.in) as Harborlark::NAME and gets a .pc file.
function(hl_library name)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES;REQUIRES;LINK;HEADERS;HOOKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(Harborlark::${name} ALIAS ${name})
  # Its own sources see the tree (scripts/check-layers rules which folders they may use); a
  # consumer sees only the library's public headers, from hl_include_folders' folder.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}
    INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/harborlark>)
  target_link_libraries(${name} PUBLIC ${ARG_REQUIRES} PRIVATE hlcommon ${ARG_LINK})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    EXPORT_NAME ${name} HL_REQUIRES "${ARG_REQUIRES}" HL_LINK "${ARG_LINK}")
  # Installed, a library finds its siblings beside it, whatever the library folder's depth.
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  # The static helpers linked in (hlcommon, the codec cores) stay inside as well.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  set(map ${ARG_VERSION_SCRIPT})
  if(NOT map)
    set(HL_LIBRARY ${name})
    string(TOUPPER "${name}_0" HL_LIBRARY_VERSION)
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/library.map.in ${map} @ONLY)
  endif()
  # Data stays interposable: a program's copy relocation of an exported object must be the
  # one the library uses.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,--version-script=${map})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  install(TARGETS ${name} EXPORT HarborlarkTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY HL_LIBRARIES ${name})
  hl_public_headers(${name} ${ARG_HEADERS})
  hl_test_hooks(${name} ${ARG_HOOKS})
  # Lists are ;-separated; properties appended in later folders count too.
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/exports/${name}.txt CONTENT
    "library $<TARGET_FILE:${name}>\nheaders $<TARGET_PROPERTY:${name},HL_PUBLIC_HEADERS>\nhooks $<TARGET_PROPERTY:${name},HL_TEST_HOOKS>\n")
endfunction()

# hl_public_headers(LIBRARY headers...): public headers of LIBRARY in the current folder,
# installed under include/harborlark/ at the same relative path as in the tree.
function(hl_public_headers name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header ${ARGN})
    set_property(TARGET ${name} APPEND PROPERTY HL_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
  if(ARGN)
    install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/harborlark/${folder})
  endif()
endfunction()

# hl_include_folders(): gives each library an include folder of its own in the build tree,
# include/NAME/, holding links to its public headers and to the installed headers they include
# (common/api.h, platform/types.h...), at their installed paths; that folder is what a target
# linking the library gets. Called once every folder has named its headers.
function(hl_include_folders)
  get_property(libraries GLOBAL PROPERTY HL_LIBRARIES)
  foreach(name ${libraries})
    get_target_property(pending ${name} HL_PUBLIC_HEADERS)
    set(folder ${PROJECT_BINARY_DIR}/include/${name})
    file(REMOVE_RECURSE ${folder})
    set(seen)
    while(pending)
      list(POP_FRONT pending header)
      if(header IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${header})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
      get_filename_component(link_folder ${folder}/${relative} DIRECTORY)
      file(MAKE_DIRECTORY ${link_folder})
      file(CREATE_LINK ${header} ${folder}/${relative} SYMBOLIC)
      file(STRINGS ${header} includes REGEX "^#include \"[^\"]+\"")
      foreach(line ${includes})
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${included})
          message(FATAL_ERROR "${relative} includes \"${included}\", which is not at that path in the tree")
        endif()
        list(APPEND pending ${PROJECT_SOURCE_DIR}/${included})
      endforeach()
    endwhile()
    set_property(TARGET ${name} APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES $<BUILD_INTERFACE:${folder}>)
  endforeach()
endfunction()

# hl_test_hooks(LIBRARY headers...): headers of the current folder whose names LIBRARY
# exports for the tests; never installed.
function(hl_test_hooks name)
  foreach(header ${ARGN})
    set_property(TARGET ${name} APPEND PROPERTY HL_TEST_HOOKS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
endfunction()

# hl_test(NAME SOURCES... LINK libs... [SOUND_SERVER])
# One GoogleTest executable, registered with CTest: a CTest entry per test, or with
# SOUND_SERVER one entry for the whole program that holds the lock of the private sound
# servers scripts/test starts, so no other test plays into their shared sink meanwhile.
# Every entry carries the program's name as its label (ctest -L), the sound-server programs
# also the label sound_server (the package build runs the rest: ctest -LE sound_server).
# NAME is `<area>_tests`, as the top of tests/CMakeLists.txt sets out.
function(hl_test name)
  cmake_parse_arguments(ARG "SOUND_SERVER" "" "SOURCES;LINK" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} hlcommon GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                             HL_BUILD_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_SOUND_SERVER)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK sound_server TIMEOUT 300 LABELS "${name};sound_server")
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name})
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt: one folder per area.
macro(hl_add_area_folders)
  file(GLOB hl_areas LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(hl_area ${hl_areas})
    if(IS_DIRECTORY ${hl_area} AND EXISTS ${hl_area}/CMakeLists.txt)
      add_subdirectory(${hl_area})
    endif()
  endforeach()
endmacro()
