#include "tools/commands.h"

int CmdTexture(int, char**) { return CmdNotYet("texture"); }
