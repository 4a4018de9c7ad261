// Shared by the image loader tests: every test runs in a fresh temporary
// working directory (loose files are looked up relative to it) with no
// archive; files are written into it whole.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

class InTempDir : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.made());
        pfsetarchive("no-archive.dat");
        StackheapInit(0);
    }
    void TearDown() override { pfsetarchive("no-archive.dat"); }
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(support::WriteFile(name, bytes)) << name;
    }

private:
    support::temp_folder_t dir_{"vusk-gfx", true};
};
