#include "tools/commands.h"

int CmdSceneBuild(int, char**) { return CmdNotYet("scene build"); }
