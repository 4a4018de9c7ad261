# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
# The libraries come from scripts/build-windows-deps; pass their folder as
# -DVUSK_MINGW_PREFIX=... (scripts/build-windows does).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VUSK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VUSK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VUSK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VUSK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VUSK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VUSK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Try-compile runs see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VUSK_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${VUSK_MINGW_TRIPLE})
if(VUSK_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VUSK_MINGW_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${VUSK_MINGW_PREFIX})
  # pkg-config looks only in the prefix, and lists what static linking needs.
  set(ENV{PKG_CONFIG_LIBDIR} ${VUSK_MINGW_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --static)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: nothing may need a DLL beside the program.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Test programs run under Wine, in a prefix of their own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
