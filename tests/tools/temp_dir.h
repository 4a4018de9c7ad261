// A fresh, empty folder of the test's own under the system's temporary
// folder: the suites of several builds run side by side.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/portable.h"

inline std::filesystem::path MakeTempDir(const char* stem)
{
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    EXPECT_NE(mkdtemp(templ.data()), nullptr) << templ;
    return templ;
}
