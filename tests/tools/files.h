// What the tool tests do around a command: run it in-process with an argument
// list, and read or write a whole file.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/builders.h"

inline int RunCommand(int (*command)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return command(int(argv.size()), argv.data());
}

inline std::string Read(const std::filesystem::path& p) { return support::ReadFile(p); }

inline void Write(const std::filesystem::path& p, const std::string& bytes) { support::WriteFile(p, bytes); }
