# Helpers shared by the project's CMakeLists files.

# hl_library(NAME SOURCES... [LINK libs...] [HEADERS headers...] [HOOKS headers...])
# A shared library of the system. It is built with hidden visibility, so it exports only
# what its headers mark HL_API (common/api.h). HEADERS are its public headers, installed
# under include/harborlark/<folder>; HOOKS declare names it exports for the tests only
# and are not installed. tests/packaging compares both lists with the library's symbols.
function(hl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;HEADERS;HOOKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/harborlark>)
  target_link_libraries(${name} PRIVATE hlcommon ${ARG_LINK})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The static helpers linked in (hlcommon, the codec cores) stay inside as well.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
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
# Every entry carries the program's name as its label (ctest -L). NAME is `<area>_tests`, as the
# top of tests/CMakeLists.txt sets out.
function(hl_test name)
  cmake_parse_arguments(ARG "SOUND_SERVER" "" "SOURCES;LINK" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} hlcommon GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                             HL_BUILD_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_SOUND_SERVER)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK sound_server TIMEOUT 300 LABELS ${name})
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
