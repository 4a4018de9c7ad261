// The program's entry sequence: start-up, the screens in order, shutdown.
#pragma once

// Runs the magazine with the program's argument list. Returns the process
// exit status: 0 after a normal run or Cancel, 1 after a failure. The one
// argument "--version" prints "vusk VERSION" instead and returns 0.
int VuskMain(int argc, char** argv);

// Loads everything the screens need, in the fixed order; 1 when everything
// loaded, 0 after a failure (already reported).
int LoadAll();

// Releases what LoadAll loaded.
void FreeAll();

// cmdline_arg = the last program argument when there is one, else empty
// (cut to 1023 characters).
void ReadCommandLine(int argc, char** argv);
