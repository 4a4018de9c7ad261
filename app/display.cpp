// Placeholder until the display lands: frames go nowhere, errors to stderr.
#include "app/display.h"

#include <cstdio>

void PresentFrame(const uint32_t*, int) {}

void DisplayError(const char* text)
{
    if (text)
        std::fprintf(stderr, "Error: %s\n", text);
}
