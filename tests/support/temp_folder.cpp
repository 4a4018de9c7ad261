/*
 * Makes a uniquely named folder, optionally enters it, and undoes both on destruction; an empty
 * `path_` or `left_` marks a step not done.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "tests/portable.h"

namespace support {

temp_folder_t::temp_folder_t(const char* stem, bool enter, const std::filesystem::path& under)
{
    std::error_code ec;
    const std::filesystem::path parent = under.empty() ? std::filesystem::temp_directory_path(ec) : under;
    std::string tmpl = (parent / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so `tmpl` holds the real name only afterwards.
    if (!ec && mkdtemp(tmpl.data())) path_ = tmpl;
    if (enter) Enter();
}

temp_folder_t::~temp_folder_t()
{
    std::error_code ec;
    // Leave before removing: some systems refuse to delete the working directory.
    if (!left_.empty()) std::filesystem::current_path(left_, ec);
    if (made()) std::filesystem::remove_all(path_, ec);
}

void temp_folder_t::Enter()
{
    // A second call would overwrite `left_` and lose the directory to restore.
    if (!made() || !left_.empty()) return;
    std::error_code ec;
    left_ = std::filesystem::current_path(ec);
    if (ec) {
        left_.clear();
        return;
    }
    std::filesystem::current_path(path_, ec);
    if (ec) left_.clear();
}

}  // namespace support
