/*
 * Reports whether standard output takes UTF-8; a file, pipe or missing handle counts as yes.
 */
#include <windows.h>

#include "platform/terminal.h"

bool PlatformTerminalUtf8()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_CHAR) return true;
    return GetConsoleOutputCP() == CP_UTF8;
}
