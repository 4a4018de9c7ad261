// The program's entry sequence: start-up, the screens in order, shutdown.
#pragma once

// Runs the magazine. Returns the process exit status.
int VuskMain(int argc, char** argv);
