#!/usr/bin/env bash
# The program started as a reader starts it, away from the magazine's folder:
# the build-tree program from "/" finds the sample issue built beside it, and
# an installed copy (cmake --install into a temporary prefix) has its
# programs, sample issue, desktop entry (accepted by desktop-file-validate)
# and icons in place and, started by its entry's Exec line from "/", finds
# the installed sample. "Starts" means: it loads the whole issue ("+ loading
# 3d") and is still running the menu a moment later (headless, no dialog).
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/vusk-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/config/vusk"
printf 'Show setup=0\nwindowed=1\nsound=0\n' > "$work/config/vusk/settings.ini"

# Runs "$@" from / until it has loaded the issue, then ends it.
starts() {
  local out=$work/out.txt pid i
  : > "$out"
  # Line-buffered output through stdbuf's preloaded library, which a
  # sanitizer build must be told to accept ahead of its runtime.
  (cd / && XDG_CONFIG_HOME=$work/config VUSK_HEADLESS=1 SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    exec stdbuf -oL "$@" > "$out" 2>&1) &
  pid=$!
  for ((i = 0; i < 300; i++)); do
    grep -q '^+ loading 3d$' "$out" && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  sleep 0.5
  if ! kill -0 "$pid" 2> /dev/null; then
    wait "$pid" || true
    cat "$out" >&2
    return 1
  fi
  kill "$pid"
  wait "$pid" 2> /dev/null || true
  grep -q '^+ loading 3d$' "$out" || { cat "$out" >&2; return 1; }
}

starts "$build/vusk" || fail "build/vusk started from / did not start the built sample"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/vusk bin/vusk-tool share/vusk/magazine/vusk.dat share/vusk/magazine/vusk.xm \
  share/applications/vusk.desktop share/icons/hicolor/16x16/apps/vusk.png \
  share/icons/hicolor/48x48/apps/vusk.png share/icons/hicolor/256x256/apps/vusk.png \
  share/doc/vusk/scene-format.md share/doc/vusk/markup.md \
  share/man/man1/vusk.1 share/man/man1/vusk-tool.1; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# The manual pages hold the --help texts, every command's too.
grep -q '^\.SS import$' "$prefix/share/man/man1/vusk-tool.1" || fail "vusk-tool.1 has no section for import"
grep -q 'settings.ini' "$prefix/share/man/man1/vusk.1" || fail "vusk.1 lacks the --help text"
for f in CMakeFiles cmake_install.cmake; do
  [ ! -e "$build/magazine/$f" ] || fail "build files among the built issue: $f"
  [ ! -e "$prefix/share/vusk/magazine/$f" ] || fail "build files installed with the issue: $f"
done
entry=$prefix/share/applications/vusk.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "$prefix/bin/vusk" ] || fail "Exec line '$exec_line'"
"$prefix/bin/vusk-tool" --help > /dev/null || fail "the installed vusk-tool does not run"
starts "$exec_line" || fail "the desktop entry's command did not start the installed sample"
echo "ok"
