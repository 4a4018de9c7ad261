# Settings of a program built for the browser; the toolchain is
# cmake/emscripten.cmake (with -DVUSK_WEB_PREFIX= the folder of
# scripts/build-web-deps). Include this after project().
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web.cmake needs the toolchain cmake/emscripten.cmake")
endif()

# The SSE2 code paths become wasm SIMD: -msse2 defines __SSE2__ and
# emscripten's emmintrin.h maps the intrinsics onto -msimd128.
add_compile_options(-msimd128 -msse2)
# What the C++ library of emscripten lacks (std::bit_cast), for every source.
add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/../platform/cxx20_web.h")

# CMake knows no RESCAN link group for emscripten; its linker (wasm-ld)
# takes the GNU flags and, like lld, needs no second pass anyway.
foreach(lang C CXX)
  set(CMAKE_${lang}_LINK_GROUP_USING_RESCAN "LINKER:--start-group" "LINKER:--end-group")
  set(CMAKE_${lang}_LINK_GROUP_USING_RESCAN_SUPPORTED TRUE)
endforeach()

set(VUSK_WEB_DIR ${CMAKE_CURRENT_LIST_DIR}/../web)
set(VUSK_WEB_FP ${CMAKE_CURRENT_LIST_DIR}/../scripts/web-fp)

# vusk_web_rounding(): the project's C++ follows the floating-point rounding
# mode as it does on the desktop (the 3D engine rounds down), which
# WebAssembly lacks: every compile goes through scripts/web-fp, which turns
# the operations that depend on the mode into calls of platform/fenv_web.cpp
# (itself compiled with -fno-rounding-math). Call before the targets.
macro(vusk_web_rounding)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VUSK_WEB_FP})
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-frounding-math> $<$<COMPILE_LANGUAGE:CXX>:-ffp-contract=off>)
endmacro()

# vusk_web_program(TARGET [DIR dir]): TARGET as the page's program, vusk.js
# and vusk.wasm in DIR (default ${CMAKE_BINARY_DIR}/web), beside the page
# (index.html, vusk.css), which loads the issue's files and then starts it.
function(vusk_web_program target)
  cmake_parse_arguments(ARG "" "DIR" "" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_BINARY_DIR}/web)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vusk RUNTIME_OUTPUT_DIRECTORY ${ARG_DIR})
  target_link_options(${target} PRIVATE
    # Blocking loops stay as they are: every sleep (SDL_Delay) returns to the
    # browser and resumes later. The saved stack of a deep call chain needs
    # more room than the default 4 KiB.
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=67108864
    # The page's own loader (web/index.html) does what emscripten's page
    # would: it writes the issue's files through FS before main starts.
    -sENVIRONMENT=web
    -sEXIT_RUNTIME=1
    -sEXPORTED_RUNTIME_METHODS=FS
    # No debugging information in the shipped wasm, whatever the build type.
    -g0)
  # The page is copied whenever it changes, whether the program is linked
  # again or not.
  set(page)
  foreach(file index.html vusk.css)
    add_custom_command(OUTPUT ${ARG_DIR}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${VUSK_WEB_DIR}/${file} ${ARG_DIR}/${file}
      DEPENDS ${VUSK_WEB_DIR}/${file}
      VERBATIM)
    list(APPEND page ${ARG_DIR}/${file})
  endforeach()
  add_custom_target(${target}_page ALL DEPENDS ${page})
  add_dependencies(${target} ${target}_page)
endfunction()
