#!/usr/bin/env bash
# Builds the sample issue twice into separate folders and compares the archives.
set -euo pipefail
tool=$1 work=$2
src=$(cd "$(dirname "$0")/../../magazine" && pwd)
rm -rf "$work"
"$src/build.sh" "$tool" "$work/a" >/dev/null
"$src/build.sh" "$tool" "$work/b" >/dev/null
cmp "$work/a/vusk.dat" "$work/b/vusk.dat"
cmp "$work/a/vusk.xm" "$work/b/vusk.xm"
echo "vusk.dat: $(stat -c %s "$work/a/vusk.dat") bytes, identical"
rm -rf "$work"
