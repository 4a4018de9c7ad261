// Where the running program lies on disk, for start-up's search for the
// magazine folder, and file names between the magazine, program text and the
// system (one implementation per system: paths_posix.cpp, paths_win.cpp).
//
// A magazine names its files in Latin-1 bytes (the archive's members, the
// names in vusk.cfg and in the articles); the command line and the program's
// own texts are UTF-8. This is the one place where such a name becomes the
// system's: on Linux a file name is its bytes; on Windows a name that is
// valid UTF-8 is read as UTF-8 and any other as Latin-1, byte for character,
// as the reader opens files.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The absolute folder of the running executable, without a trailing
// separator (symbolic links resolved); empty when the system cannot say.
// Read at any length.
std::string PlatformExecutableDir();

// The system's path for a name (UTF-8 program text, or a magazine's Latin-1
// name). Never throws.
std::filesystem::path PathFromText(std::string_view text);

// A path as program text: UTF-8 on Windows, the bytes elsewhere; "" for a
// Windows name that is not valid UTF-16.
std::string TextFromPath(const std::filesystem::path& path);

// A path as the magazine names it (an archive member found on disk): on
// Windows Latin-1 when every character is one (what an article or vusk.cfg
// can name), else UTF-8; elsewhere the bytes. Components joined with "/".
std::string MemberNameFromPath(const std::filesystem::path& path);

// The form of `name` (components separated by "/") that is the same for
// every name that this system takes for the same file: on Windows letter
// case folded and trailing dots and blanks of each component dropped, as
// the system does; elsewhere the name itself.
std::string SystemNameKey(std::string_view name);

// Why no file can have `name` (components separated by "/") on this system:
// on Windows a component that is a device's name (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, with or without an extension) or that is empty once its
// trailing dots and blanks are gone. "" when it can.
std::string SystemNameProblem(std::string_view name);
