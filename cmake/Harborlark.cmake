# Helpers shared by the project's CMakeLists files.

# hl_library(NAME SOURCES... [LINK libs...] [HEADERS headers...])
# A shared library of the system: exports only what it marks visible, and
# installs its public headers under include/harborlark/<folder>.
function(hl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;HEADERS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/harborlark>)
  target_link_libraries(${name} PRIVATE hlcommon ${ARG_LINK})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(ARG_HEADERS)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    install(FILES ${ARG_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/harborlark/${folder})
  endif()
endfunction()

# hl_test(NAME SOURCES... LINK libs... [SOUND_SERVER])
# One GoogleTest executable, registered with CTest: a CTest entry per test, or with
# SOUND_SERVER one entry for the whole program that holds the lock of the private sound
# servers scripts/test starts, so no other test plays into their shared sink meanwhile.
# Every entry carries the program's name as its label (ctest -L).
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
