// Font files from arbitrary bytes: the input is a member of an archive (read
// from memory, as a packed issue's fonts are), opened as a family's regular
// and bold file (the bold one picks a variable font's instance), measured and
// drawn.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "data/archive.h"
#include "data/stackheap.h"
#include "mag/aua_markup.h"
#include "mag/text.h"
#include "platform/headless.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int W = 160, H = 80;
std::vector<uint32_t> frame(size_t(W) * H);
char archive_path[128];  // pfsetarchive takes up to 127 characters

void Ignore(const char*, int) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HeadlessEnable();                                              // error boxes are logged, not shown
    static const support::temp_folder_t folder("vusk-fuzz-font");  // removed at exit
    if (!folder.made()) abort();
    std::snprintf(archive_path, sizeof archive_path, "%s", (folder / "fuzz.dat").string().c_str());
    StackheapInit(0);
    AuaSetErrorHook(Ignore);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two stored members holding the input: fz.TTF and fzB.TTF.
    const std::span<const uint8_t> input(data, size);
    const std::vector<uint8_t> archive =
        support::ArchiveFile({support::StoredMember("fz.TTF", input), support::StoredMember("fzB.TTF", input)});
    if (!support::WriteFile(archive_path, archive)) abort();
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
