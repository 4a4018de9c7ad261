#include "tools/commands.h"

int CmdImage(int, char**) { return CmdNotYet("image"); }
