#include "tools/commands.h"

int CmdGen(int, char**) { return CmdNotYet("gen"); }
