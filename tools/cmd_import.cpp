#include "tools/cli.h"
#include "tools/commands.h"
int CmdImport(int, char**) { return UsageError("import", "not yet"); }
