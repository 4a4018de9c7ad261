# shellcheck shell=bash
# Sourced by the Windows scripts: Wine quiet, without its optional .NET and
# HTML installers, in WINEPREFIX (default ~/.cache/vusk/wineprefix), created on
# first use (once, however many programs start at the same moment); `wine64`
# in VUSK_WINE.
VUSK_WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vusk/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.vusk-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vusk-ready" ]; then
      DISPLAY='' "$VUSK_WINE" wineboot -i > /dev/null 2>&1
      "$(dirname "$VUSK_WINE")/wineserver" -w 2> /dev/null || true
      touch "$WINEPREFIX/.vusk-ready"
    fi
  ) 9> "$WINEPREFIX.lock"
fi
