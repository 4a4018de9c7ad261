# Helpers shared by the folder CMakeLists.

# Keeps the sources of this system: NAME_win.cpp on Windows, NAME_posix.cpp
# everywhere else; in the browser NAME_web.cpp, where there is one, instead of
# NAME_posix.cpp. The browser's files are platform code (platform/ and its
# suite): elsewhere a name like cmd_web.cpp is no system's.
function(vusk_system_sources var)
  set(srcs ${${var}})
  set(web_file "/platform/[^/]*_web(_test)?\\.cpp$")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix(_test)?\\.cpp$")
    list(FILTER srcs EXCLUDE REGEX "${web_file}")
  elseif(EMSCRIPTEN)
    list(FILTER srcs EXCLUDE REGEX "_win(_test)?\\.cpp$")
    set(web ${srcs})
    list(FILTER web INCLUDE REGEX "${web_file}")
    foreach(file IN LISTS web)
      string(REGEX REPLACE "_web((_test)?\\.cpp)$" "_posix\\1" posix "${file}")
      list(REMOVE_ITEM srcs "${posix}")
    endforeach()
  else()
    list(FILTER srcs EXCLUDE REGEX "_win(_test)?\\.cpp$")
    list(FILTER srcs EXCLUDE REGEX "${web_file}")
  endif()
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()

# The version compiled in: VUSK_VERSION ("1.2.3", from project()) for the
# code that links vusk_version PRIVATE.
add_library(vusk_version INTERFACE)
target_compile_definitions(vusk_version INTERFACE VUSK_VERSION="${PROJECT_VERSION}")

# vusk_windows_program(TARGET [DESCRIPTION TEXT]): on Windows, the program's
# manifest (UTF-8 as the code page of every narrow file name and argument, so
# folder names like "Ausgabe März" work through the C library). With
# DESCRIPTION, a program that is shipped: also the icon (vusk.ico, drawn by
# vusk-icons) and a version resource with the product name, the version and
# the description, as Explorer shows them.
function(vusk_windows_program target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  set(VUSK_MANIFEST ${CMAKE_BINARY_DIR}/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/platform/win/program.manifest.in ${VUSK_MANIFEST} @ONLY)
  if(ARG_DESCRIPTION)
    set(VUSK_TARGET ${target})
    set(VUSK_DESCRIPTION ${ARG_DESCRIPTION})
    set(VUSK_ICON ${CMAKE_BINARY_DIR}/vusk.ico)
    set(rc ${CMAKE_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/platform/win/shipped.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${VUSK_ICON};${VUSK_MANIFEST}")
    add_dependencies(${target} windows_icon)
  else()
    set(rc ${CMAKE_BINARY_DIR}/program.rc)
    file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${VUSK_MANIFEST}\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VUSK_MANIFEST})
  endif()
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The 3D code relies on single precision rounding toward minus infinity set at
# run time, so the compiler must neither fold nor fuse. Linked PRIVATE by what
# holds such code (and by the programs that compile it or test it bit for bit).
add_library(vusk_float_strict INTERFACE)
target_compile_options(vusk_float_strict INTERFACE -frounding-math -ffp-contract=off -fno-fast-math)

# vusk_headers(TARGET PUBLIC|PRIVATE FOLDER): FOLDER's headers, and only
# those, as "FOLDER/name.h" for TARGET (PUBLIC: also for what links it). The
# include folder build/include/FOLDER holds one entry, a symbolic link FOLDER
# to the source folder, so a library sees the headers of what it links and no
# others.
function(vusk_headers target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# vusk_library(NAME [PUBLIC lib...] [PRIVATE lib...] [FLOAT_STRICT] [EXCLUDE file...])
# A static library NAME from every .cpp of the calling folder NAME except
# main.cpp. PUBLIC: what the folder's headers include, PRIVATE: what only its
# .cpp files use; both only libraries of lower layers (README, "Layout").
function(vusk_library name)
  cmake_parse_arguments(ARG "FLOAT_STRICT" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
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
  vusk_headers(${name} PUBLIC ${name})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ARG_FLOAT_STRICT)
    target_link_libraries(${name} PRIVATE vusk_float_strict)
  endif()
endfunction()

# vusk_tests(NAME [LIBS lib...] [FLOAT_STRICT]): one GoogleTest program
# NAME_tests from every .cpp of the calling folder, run by CTest. It links the
# library NAME (when there is one) and LIBS, and sees the headers of those
# and of tests/.
function(vusk_tests name)
  cmake_parse_arguments(ARG "FLOAT_STRICT" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  vusk_system_sources(srcs)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs} ${PROJECT_SOURCE_DIR}/tests/test_env.cpp)
  vusk_windows_program(${name}_tests)
  vusk_headers(${name}_tests PRIVATE tests)
  if(TARGET ${name})
    target_link_libraries(${name}_tests PRIVATE ${name})
  endif()
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} vusk_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE VUSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_FLOAT_STRICT)
    target_link_libraries(${name}_tests PRIVATE vusk_float_strict)
  endif()
  # A stuck test fails after ten minutes instead of holding up the whole run;
  # listing the tests may wait for a cold Wine to start, so it gets a minute.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()
