/*
 * Hands each generator's result to the code that will use it. Article text goes through
 * ConvertArticleText row by row and is compared byte for byte, or by the line it stopped on. The
 * composed module is loaded from memory by libxmp and its facts are read back. Each effect is
 * written to a file and read again by LoadSfx, with the sound opened before the first load and
 * closed after the last effect is freed.
 */
#include <gtest/gtest.h>

#include <xmp.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/archive.h"
#include "sound/sound.h"
#include "tests/support/temp_folder.h"
#include "tools/gen.h"

namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string out;  // empty with bad_line > 0: conversion fails
    int bad_line;
};

TEST(GenText, ConvertsToLatin1WithCarriageReturns)
{
    const TextCase cases[] = {
        {"lf becomes crlf", "one\ntwo\n", "one\r\ntwo\r\n", 0},
        {"crlf stays crlf", "one\r\ntwo", "one\r\ntwo", 0},
        {"latin-1 letters", "caf\xC3\xA9 \xC2\xA9", "caf\xE9 \xA9", 0},
        {"euro sign is outside latin-1", "a\nb\n\xE2\x82\xAC", "", 3},
        {"a lone continuation byte", "\x80", "", 1},
        {"a truncated sequence", "x\xC3", "", 1},
    };
    for (const TextCase& c : cases) {
        std::vector<uint8_t> out;
        int bad_line = 0;
        const bool ok = ConvertArticleText(c.in, out, bad_line);
        EXPECT_EQ(ok, c.bad_line == 0) << c.name;
        if (ok)
            EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << c.name;
        else
            EXPECT_EQ(bad_line, c.bad_line) << c.name;
    }
}

TEST(GenMusic, ModuleLoadsWithFourChannelsAndPlaysAMinuteAtTempo125)
{
    std::vector<uint8_t> xm = ComposeModule();
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, xm.data(), static_cast<long>(xm.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    EXPECT_GE(info.mod->chn, 4);
    EXPECT_EQ(info.mod->bpm, 125);
    EXPECT_GE(info.seq_data[0].duration, 60000);  // milliseconds before it loops
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    EXPECT_EQ(ComposeModule(), xm);  // the same bytes every time
}

TEST(GenSfx, EffectsLoadAsTheMagazineLoadsThem)
{
    const support::temp_folder_t dir("vusk_gen_sfx", true);
    ASSERT_EQ(InitSoundOffline(), 1);  // the mixer keeps a copy of every effect
    for (const char* which : {"article", "page", "back"}) {
        const std::string name = std::string(which) + ".wav";
        // LoadSfx reads the file written here, so a failed write ends the test instead of going on
        // to a load that means nothing.
        ASSERT_EQ(GenSfx(which, name.c_str()), 1) << which;
        sfx_t sfx{};
        EXPECT_EQ(LoadSfx(sfx, name.c_str()), 1) << which;
        EXPECT_GT(sfx.length, 1000u) << which;
        FreeSfx(sfx);
    }
    CloseSound();
    EXPECT_EQ(GenSfx("nonsense", "x.wav"), 0);
}

}  // namespace
