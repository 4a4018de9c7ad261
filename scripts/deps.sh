# shellcheck shell=bash
# Sourced by scripts/run and scripts/test: the Debian packages the build needs,
# installed when missing (as root), or the exact install line printed otherwise.
# The lists are read by the scripts that source this file.
# shellcheck disable=SC2034
VUSK_PACKAGES=(build-essential cmake pkg-config ninja-build libsdl2-dev libxmp-dev
  libjpeg62-turbo-dev libfreetype-dev libpng-dev libcmark-dev libgtest-dev libgmock-dev
  libbenchmark-dev fonts-dejavu-core fonts-dejavu-extra clang libclang-rt-14-dev imagemagick
  desktop-file-utils)
# What running the magazine under a virtual display and checking it needs besides.
# shellcheck disable=SC2034
VUSK_RUN_PACKAGES=(xvfb xauth xdotool imagemagick sox)
# The Windows cross build: the compilers, Wine to run and test it, what
# building the libraries from Debian's source packages takes (dpkg-source, nasm),
# and icoutils to look at the programs' icons.
# shellcheck disable=SC2034
VUSK_WINDOWS_PACKAGES=(mingw-w64 wine wine64 dpkg-dev nasm zip unzip xvfb xauth xdotool imagemagick python3
  icoutils)
# The Debian package (scripts/package-deb): Debian's packaging tools and lintian.
# shellcheck disable=SC2034
VUSK_DEB_PACKAGES=(dpkg-dev lintian)
# The code checks (scripts/check): clang-tidy and shellcheck.
# shellcheck disable=SC2034
VUSK_CHECK_PACKAGES=(clang-tidy-14 shellcheck)
# The web build: Debian's emscripten and its node, what building the libraries
# from Debian's source packages takes, and chromium for the browser tests.
# shellcheck disable=SC2034
VUSK_WEB_PACKAGES=(emscripten nodejs cmake ninja-build pkg-config dpkg-dev python3 chromium)

vusk_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}
