#!/usr/bin/env bash
# Builds the sample issue into OUT: vusk.dat with everything the magazine
# reads through the archive, and beside it what it reads loose (the fonts, the
# music, the file a link opens).
# Usage: magazine/build.sh VUSK_TOOL OUT
set -euo pipefail
tool=$1 out=$2
src=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$out"
"$tool" gen fonts "$out"
cp "$src/vusk.cfg" "$out/vusk.cfg"
for a in "$src"/articles/*.aua; do
  "$tool" gen text "$a" "$out/$(basename "$a")"
done
(cd "$out" && "$tool" gen images .)
for s in article page back; do
  "$tool" gen sfx "$s" "$out/$s.wav"
done
"$tool" gen music "$out/vusk.xm"
cp "$src/colophon.txt" "$out/colophon.txt"
"$src/outro/build.sh" "$tool" "$out"
"$tool" pack -o "$out/vusk.dat" "$out"
# What went into the archive need not lie beside it.
"$tool" list "$out/vusk.dat" | while read -r name _; do rm -f "$out/$name"; done
