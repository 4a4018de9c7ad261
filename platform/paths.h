// Where the running program lies on disk, for start-up's search for the
// magazine folder. One implementation per system (paths_posix.cpp, ...).
#pragma once
#include <string>

// The absolute folder of the running executable, without a trailing
// separator (symbolic links resolved); empty when the system cannot say.
std::string PlatformExecutableDir();
