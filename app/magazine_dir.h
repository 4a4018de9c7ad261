// Finding the magazine folder at start-up: the program works in the folder of
// the magazine it shows, wherever it was started from.
#pragma once
#include <string>
#include <vector>

// The folders that may hold the magazine, in the order they are tried: the
// working folder; the executable's folder; the sample issue installed with
// the program (exe_dir/../share/vusk/magazine, for exe_dir = PREFIX/bin);
// the sample issue built beside a program in its build tree (exe_dir/magazine).
// Each once, in its first place; an empty exe_dir leaves the working folder.
std::vector<std::string> MagazineFolders(const std::string& working, const std::string& exe_dir);

// True when `folder` holds a file named "vusk.dat" or "vusk.cfg", letter case
// ignored for A-Z as in every data file lookup.
bool HoldsMagazine(const std::string& folder);

// Makes the first of MagazineFolders(working folder, executable's folder)
// that holds a magazine the working folder. Returns 1, or 0 when none does;
// `looked_in` receives the folders tried, in order.
int EnterMagazineFolder(std::vector<std::string>* looked_in);

// The message shown when no folder holds a magazine, naming every folder.
std::string NoMagazineText(const std::vector<std::string>& looked_in);
