# shellcheck shell=bash
# Sourced by the web scripts: what Debian's emscripten needs around it.
# Its JavaScript optimiser finds Debian's acorn only through NODE_PATH.
case ":${NODE_PATH:-}:" in
  *:/usr/share/nodejs:*) ;;
  *) export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} ;;
esac
# Debian's python runs emcc; a python3 found first on PATH (a version
# manager's shim) costs a third of a second on every compile.
if [ -x /usr/bin/python3 ]; then
  export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
fi
