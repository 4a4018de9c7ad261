// What a fatal error says about the file it failed on, on the line after the
// error's own text: which file, and for a missing one the folder it was
// looked for in.
#pragma once
#include <string>

enum file_place_t : int {
    FILE_DATA,  // opened through the data archive: a loose file or a member of vusk.dat
    FILE_DISK,  // read from disk only (fonts, the music module)
};

// "NAME: not found in FOLDER" (FOLDER = the working folder; " or in its
// vusk.dat" added for a data file while the archive holds members) when no
// file of that name opens; "NAME: a symlink to outside the magazine folder,
// which the magazine does not read" when that is why (LinksOutside); "NAME: damaged in vusk.dat (REASON)" for a member
// that the archive refuses; otherwise "NAME: " + why, or "NAME: cannot be
// read" when why is null or empty. An empty name gives "no file named".
std::string FileProblem(const char* name, const char* why = nullptr, file_place_t place = FILE_DATA);

// True when the loose file `name` (any A-Z case) is a symlink whose real path
// lies outside the working folder: the magazine's lookups treat it as absent.
bool LinksOutside(const char* name);

// VuskException's report with `detail` on the next line:
// "Vusk EXCEPTION: '%s'\n%s\n" in the "Error" box (through DisplayError).
void VuskExceptionWith(const char* text, const std::string& detail);
