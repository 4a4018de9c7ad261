// A fresh, empty folder of a test's (or benchmark's, or fuzzer's) own under
// the system's temporary folder, gone with everything in it when the object
// goes: the suites of several builds run side by side, so no fixed name.
#pragma once
#include <filesystem>

namespace support {

class temp_folder_t {
public:
    // Makes STEM-XXXXXX in `under` (the system's temporary folder when
    // empty); with `enter`, it is also the working directory until the object
    // goes (the one before is restored then).
    explicit temp_folder_t(const char* stem, bool enter = false, const std::filesystem::path& under = {});
    ~temp_folder_t();
    temp_folder_t(const temp_folder_t&) = delete;
    temp_folder_t& operator=(const temp_folder_t&) = delete;

    // False when the folder could not be made (the path is then empty).
    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Makes the folder the working directory until the object goes.
    void Enter();

private:
    std::filesystem::path path_;
    std::filesystem::path left_;  // the working directory before Enter; empty when not entered
};

}  // namespace support
