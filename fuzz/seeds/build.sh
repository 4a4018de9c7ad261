#!/usr/bin/env bash
# Rebuilds the scene fuzzers' seeds from scene.desc: fuzz/corpus/scene/seed-all
# (the scene file) and fuzz/corpus/outro/seed-all (its length as 4 bytes
# little-endian, the scene file, the camera path).
# Usage: fuzz/seeds/build.sh VUSK_TOOL
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/../corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$tool" scene build "$here/scene.desc" -o "$tmp/s.p3d" --keys "$tmp/s.pkf" > /dev/null
mkdir -p "$corpus/scene" "$corpus/outro"
cp "$tmp/s.p3d" "$corpus/scene/seed-all"
n=$(stat -c %s "$tmp/s.p3d")
{
  printf '%b' "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8 & 255)))"
  printf '%b' "\\x$(printf %02x $((n >> 16 & 255)))\\x$(printf %02x $((n >> 24 & 255)))"
  cat "$tmp/s.p3d" "$tmp/s.pkf"
} > "$corpus/outro/seed-all"
