#include "tools/commands.h"

int CmdOutro(int, char**) { return CmdNotYet("outro"); }
