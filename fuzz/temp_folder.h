// A fresh folder for a fuzz run's files, removed when the run ends (one per
// program).
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_temp {

inline std::string& Made()
{
    static std::string path;
    return path;
}

inline void Remove()
{
    std::error_code ec;
    std::filesystem::remove_all(Made(), ec);
}

// Makes TMPDIR/PREFIX-XXXXXX and returns its path; aborts when it cannot.
inline std::string Make(const char* prefix)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) std::abort();
    Made() = tmpl;
    std::atexit(Remove);
    return tmpl;
}

}  // namespace fuzz_temp
