/*
 * CmdPreview ignores its arguments and returns 1, the failure status.
 */
#include "tools/commands.h"
int CmdPreview(int, char**) { return 1; }
