# Helpers shared by the folder CMakeLists.

# Keeps the sources of this system: NAME_win.cpp on Windows, NAME_posix.cpp
# everywhere else.
macro(vusk_system_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
endmacro()

# vusk_windows_program(TARGET): on Windows, the program's manifest (UTF-8 as
# the code page of every narrow file name and argument, so folder names like
# "Ausgabe März" work through the C library).
function(vusk_windows_program target)
  if(WIN32)
    set(rc ${CMAKE_BINARY_DIR}/program.rc)
    if(NOT EXISTS ${rc})
      file(WRITE ${rc} "1 24 \"${PROJECT_SOURCE_DIR}/platform/win/program.manifest\"\n")
    endif()
    target_sources(${target} PRIVATE ${rc})
  endif()
endfunction()

# vusk_library(NAME [LIBS lib...] [FLOAT_STRICT])
# A static library from every .cpp of the calling folder except main.cpp.
# FLOAT_STRICT: the 3D code relies on single precision rounding toward minus
# infinity set at run time, so the compiler must neither fold nor fuse.
function(vusk_library name)
  cmake_parse_arguments(ARG "FLOAT_STRICT" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  vusk_system_sources(srcs)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    set(empty ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  if(ARG_FLOAT_STRICT)
    target_compile_options(${name} PRIVATE -frounding-math -ffp-contract=off -fno-fast-math)
  endif()
endfunction()

# vusk_tests(NAME [FLOAT_STRICT]): one GoogleTest program NAME_tests from every
# .cpp of the calling folder, linked with the whole program, run by CTest.
function(vusk_tests name)
  cmake_parse_arguments(ARG "FLOAT_STRICT" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  vusk_system_sources(srcs)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs} ${PROJECT_SOURCE_DIR}/tests/test_env.cpp)
  vusk_windows_program(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE vusk_test_support vusk_all GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  target_compile_definitions(${name}_tests PRIVATE VUSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_FLOAT_STRICT)
    target_compile_options(${name}_tests PRIVATE -frounding-math -ffp-contract=off -fno-fast-math)
  endif()
  # A stuck test fails after ten minutes instead of holding up the whole run;
  # listing the tests may wait for a cold Wine to start, so it gets a minute.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()
