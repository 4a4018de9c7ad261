#include "tools/commands.h"

int CmdCamera(int, char**) { return CmdNotYet("camera"); }
