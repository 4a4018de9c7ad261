#include "tools/commands.h"

int CmdProof(int, char**) { return CmdNotYet("proof"); }
