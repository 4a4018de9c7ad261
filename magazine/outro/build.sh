#!/usr/bin/env bash
# Builds the outro into DIR: its textures and vuskspac.p3d / vuskspac.pkf.
# Usage: magazine/outro/build.sh VUSK_TOOL DIR
set -euo pipefail
tool=$1 out=$2
src=$(cd "$(dirname "$0")" && pwd)
while read -r file kind args; do
  case "$file" in ''|'#'*) continue ;; esac
  # shellcheck disable=SC2086
  "$tool" texture "$kind" "$out/$file" $args
done < "$src/textures.txt"
"$tool" scene build "$src/vuskspac.desc" -o "$out/vuskspac.p3d" --keys "$out/vuskspac.pkf"
