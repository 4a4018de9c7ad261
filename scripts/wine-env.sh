# Sourced by the Windows scripts: Wine quiet and without its optional .NET and
# HTML installers, in a prefix of our own (created on first use), and
# `wine64` in VUSK_WINE.
VUSK_WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  DISPLAY= "$VUSK_WINE" wineboot -i > /dev/null 2>&1 || true
fi
