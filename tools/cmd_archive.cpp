#include "tools/commands.h"

int CmdPack(int, char**) { return CmdNotYet("pack"); }
int CmdList(int, char**) { return CmdNotYet("list"); }
int CmdExtract(int, char**) { return CmdNotYet("extract"); }
int CmdLzrw3(int, char**) { return CmdNotYet("lzrw3"); }
