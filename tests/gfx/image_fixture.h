// Shared by the image loader tests: every test runs in a fresh temporary
// working directory (loose files are looked up relative to it) with no
// archive; files are written into it whole.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "tests/portable.h"

class InTempDir : public testing::Test {
protected:
    void SetUp() override
    {
        old_cwd_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/vusk-gfx-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        pfsetarchive("no-archive.dat");
        StackheapInit(0);
    }
    void TearDown() override
    {
        pfsetarchive("no-archive.dat");
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

private:
    std::filesystem::path old_cwd_, dir_;
};
