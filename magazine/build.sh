#!/usr/bin/env bash
# Builds the sample issue into OUT: fonts and music on disk beside vusk.dat,
# which holds the configuration, the articles, the pictures and the effects.
# Usage: magazine/build.sh VUSK_TOOL OUT
set -euo pipefail
tool=$1 out=$2
src=$(cd "$(dirname "$0")" && pwd)
fonts=${VUSK_FONT_DIR:-/usr/share/fonts/truetype/dejavu}

rm -rf "$out/pack"
mkdir -p "$out/pack"
while read -r name file; do
  case "$name" in ''|'#'*) continue ;; esac
  cp "$fonts/$file" "$out/$name"
done < "$src/fonts.txt"

cp "$src/vusk.cfg" "$out/pack/vusk.cfg"
for a in "$src"/articles/*.aua; do
  "$tool" gen text "$a" "$out/pack/$(basename "$a")"
done
(cd "$out" && "$tool" gen images pack)
for s in article page back; do
  "$tool" gen sfx "$s" "$out/pack/$s.wav"
done
"$tool" gen music "$out/vusk.xm"
cp "$src/colophon.txt" "$out/colophon.txt"
if [ -d "$src/outro" ] && [ -x "$src/outro/build.sh" ]; then
  "$src/outro/build.sh" "$tool" "$out/pack"
fi
"$tool" pack -o "$out/vusk.dat" "$out/pack"
rm -rf "$out/pack"
