// The shell's shared state, the message pump and the fatal-error road.
#include "shell/shell.h"

#include <cstdio>

#include "platform/window.h"
#include "shell/display.h"

uint32_t* screenbuf = nullptr;
uint32_t* pagebuf = nullptr;
uint32_t* fadebuf = nullptr;
int force_exit = 0;
int force_outro = 0;
char cmdline_arg[1024] = {};
bitmap_t full, help1, help2, topbar;

void PumpMessages()
{
    while (MessagePeek()) {
        msg_t msg;
        if (!MessageGet(&msg)) return;
        if (msg.kind == MSG_QUIT) {
            force_exit = 1;
            return;
        }
        MessageDispatch(msg);
    }
}

void VuskException(const char* text)
{
    char buf[1024];  // a longer report is cut to 1023 characters
    std::snprintf(buf, sizeof buf, "Vusk EXCEPTION: '%s'\n", text ? text : "");
    DisplayError(buf);
}
