#include "tools/commands.h"

int CmdPlay(int, char**) { return CmdNotYet("play"); }
