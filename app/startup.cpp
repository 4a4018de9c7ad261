#include "app/startup.h"

#include <cstdio>

#include "app/display.h"
#include "app/shell.h"
#include "data/stackheap.h"

void PumpMessages() {}

void VuskException(const char* text)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, "Vusk EXCEPTION: '%s'\n", text);
    DisplayError(buf);
}

int VuskMain(int, char**)
{
    StackheapInit(0);
    StackheapClose();
    return 0;
}
