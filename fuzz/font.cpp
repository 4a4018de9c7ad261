// Font files from arbitrary bytes: the input is a member of an archive (read
// from memory, as a packed issue's fonts are), opened as a family's regular
// and bold file (the bold one picks a variable font's instance), measured and
// drawn.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "mag/aua_markup.h"
#include "mag/text.h"
#include "platform/headless.h"
#include "temp_folder.h"

namespace {

constexpr int W = 160, H = 80;
std::vector<uint32_t> frame(size_t(W) * H);
char archive_path[128];  // pfsetarchive takes up to 127 characters

void Ignore(const char*, int) {}

void Put32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HeadlessEnable();  // error boxes are logged, not shown
    std::snprintf(archive_path, sizeof archive_path, "%s/fuzz.dat", fuzz_temp::Make("vusk-fuzz-font").c_str());
    StackheapInit(0);
    AuaSetErrorHook(Ignore);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two stored members holding the input: fz.TTF and fzB.TTF.
    std::FILE* f = std::fopen(archive_path, "wb");
    if (!f) abort();
    std::fwrite("VUSKFUZZ", 1, 8, f);
    Put32(f, uint32_t(16 + size));
    Put32(f, 2);
    if (size) std::fwrite(data, 1, size, f);
    for (const char* name : {"fz.TTF", "fzB.TTF"}) {
        Put32(f, 16);
        Put32(f, ARCHIVE_STORED);
        Put32(f, uint32_t(size));
        Put32(f, uint32_t(size));
        char field[ARCHIVE_NAME_SIZE] = {};
        std::snprintf(field, sizeof field, "%s", name);
        std::fwrite(field, 1, sizeof field, f);
    }
    std::fclose(f);
    if (!pfsetarchive(archive_path)) abort();

    HeadlessReset();
    InitTextEngine();
    for (int bold = 0; bold < 2; ++bold) {
        InitFont(frame.data(), W, H);
        if (!SetFont("fz", bold, 0)) continue;
        for (int points : {9, 40}) {
            SetFontSize(points);
            Gotoxy(4, 50);
            Write("AIg W\xe9");
            TextWidth("Qy\xff");
        }
    }
    CloseTextEngine();
    return 0;
}
