// vusk-tool: the magazine maker's command-line kit.
#include "tools/cli.h"

int main(int argc, char** argv) { return ToolMain(argc, argv); }
