#include "tools/commands.h"

int CmdScene(int, char**) { return CmdNotYet("scene"); }
