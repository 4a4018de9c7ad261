#include "tools/commands.h"
int CmdPreview(int, char**) { return 1; }
int CmdPaginate(int, char**) { return 1; }
