# Cross build for the browser with Debian's emscripten (the toolchain emcmake
# would use), finding libraries only in the folder of scripts/build-web-deps:
# pass it as -DVUSK_WEB_PREFIX=... The program's own settings (ASYNCIFY,
# SIMD, memory, the page's interface) are in cmake/web.cmake.
if(NOT DEFINED VUSK_EMSCRIPTEN_ROOT)
  execute_process(COMMAND em-config EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE VUSK_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT VUSK_EMSCRIPTEN_ROOT)
    message(FATAL_ERROR "no em-config: install emscripten (scripts/deps.sh, VUSK_WEB_PACKAGES)")
  endif()
endif()
# Configure checks run their test programs under node (the size of a type is
# the exit status), through a script that makes node able to load them.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/web-node CACHE FILEPATH "")
include(${VUSK_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# The JavaScript optimiser run at link time needs acorn, which Debian installs
# outside node's own search path. This covers the links of configure checks;
# the build's own links need it in the environment (scripts/web-env.sh).
if(NOT "$ENV{NODE_PATH}" MATCHES "/usr/share/nodejs")
  set(ENV{NODE_PATH} "/usr/share/nodejs:$ENV{NODE_PATH}")
endif()

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VUSK_WEB_PREFIX VUSK_EMSCRIPTEN_ROOT)
if(VUSK_WEB_PREFIX)
  # Ours first, so a header or library of the same name in emscripten's own
  # sysroot (it carries SDL 1.2 headers) is never taken instead.
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VUSK_WEB_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${VUSK_WEB_PREFIX})
  # pkg-config looks only in the prefix, and lists what static linking needs.
  set(ENV{PKG_CONFIG_LIBDIR} ${VUSK_WEB_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --static)
endif()
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
