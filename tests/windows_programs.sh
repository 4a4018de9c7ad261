#!/usr/bin/env bash
# The Windows programs stand alone: they import only DLLs that every Windows
# has, and vusk.exe is a GUI program while vusk-tool.exe is a console one.
# Usage: tests/windows_programs.sh OBJDUMP vusk.exe vusk-tool.exe
set -euo pipefail
objdump=$1 vusk=$2 tool=$3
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
[ $status = 0 ] && echo "1 passed, 0 failed: imports and subsystems"
exit $status
