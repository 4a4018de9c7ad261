// Windows only: program text (UTF-8, or Latin-1 where it is not valid UTF-8,
// as in the magazine's own files) to the system's UTF-16.
#pragma once
#include <string>

std::wstring WideFromText(const char* text);
