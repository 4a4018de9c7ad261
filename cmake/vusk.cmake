# Helpers shared by the folder CMakeLists.

# vusk_library(NAME [LIBS lib...] [FLOAT_STRICT])
# A static library from every .cpp of the calling folder except main.cpp.
# FLOAT_STRICT: the 3D code relies on single precision rounding toward minus
# infinity set at run time, so the compiler must neither fold nor fuse.
function(vusk_library name)
  cmake_parse_arguments(ARG "FLOAT_STRICT" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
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
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs} ${PROJECT_SOURCE_DIR}/tests/test_env.cpp)
  target_link_libraries(${name}_tests PRIVATE vusk_all GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  target_compile_definitions(${name}_tests PRIVATE VUSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_FLOAT_STRICT)
    target_compile_options(${name}_tests PRIVATE -frounding-math -ffp-contract=off -fno-fast-math)
  endif()
  # A stuck test fails after ten minutes instead of holding up the whole run.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 600)
endfunction()
