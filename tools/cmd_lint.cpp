#include "tools/commands.h"

int CmdLint(int, char**) { return CmdNotYet("lint"); }
