#!/usr/bin/env bash
# The Windows programs stand alone: they import only DLLs that every Windows
# has, and vusk.exe is a GUI program while vusk-tool.exe is a console one.
# Both carry the icon in its sizes up to 256 pixels and a version resource
# with the product name, the description and VERSION (read with icoutils'
# wrestool and icotool).
# Usage: tests/windows_programs.sh OBJDUMP vusk.exe vusk-tool.exe VERSION
set -euo pipefail
objdump=$1 vusk=$2 tool=$3 version=$4
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll dinput8.dll gdi32.dll imm32.dll kernel32.dll \
msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll uuid.dll \
version.dll winmm.dll ws2_32.dll "
status=0
for exe in "$vusk" "$tool"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  [ -n "$dlls" ] || { echo "$exe: no imports found"; status=1; }
  for dll in $dlls; do
    case "$system_dlls" in
      *" $dll "*) ;;
      *) echo "$exe imports $dll, which is not part of Windows"; status=1 ;;
    esac
  done
done
subsystem() { "$objdump" -p "$1" | sed -n 's/^Subsystem\s*[0-9a-f]*\s*(\(.*\))/\1/p'; }
[ "$(subsystem "$vusk")" = "Windows GUI" ] || { echo "$vusk: subsystem $(subsystem "$vusk")"; status=1; }
[ "$(subsystem "$tool")" = "Windows CUI" ] || { echo "$tool: subsystem $(subsystem "$tool")"; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for exe in "$vusk" "$tool"; do
  wrestool -x -t14 "$exe" > "$work/icon.ico" || { echo "$exe: no icon"; status=1; }
  sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
  [ "$sizes" = "16 24 32 48 64 128 256 " ] || { echo "$exe: icon sizes '$sizes'"; status=1; }
  # The version resource's strings are UTF-16: with the zero bytes dropped
  # each name runs into its value.
  strings=$(wrestool -x --raw -t16 "$exe" | tr -d '\0' | tr -c '[:print:]' '\n')
  for want in ProductNameVusk "FileVersion$version" "ProductVersion$version" "OriginalFilename$(basename "$exe")" \
    FileDescriptionVusk; do
    grep -qF -- "$want" <<< "$strings" || { echo "$exe: version resource lacks '$want'"; status=1; }
  done
done
[ $status = 0 ] && echo "1 passed, 0 failed: imports, subsystems, icons and versions"
exit $status
