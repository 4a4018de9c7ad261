// Articles from arbitrary bytes: load and scan them, parse a tag from their
// start, and lay out every page into a frame as the viewer does, with the
// fonts the magazine asks for installed in a scratch folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/text.h"
#include "platform/headless.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int W = 640, H = 480;
std::vector<uint32_t> frame(size_t(W) * H);
int runs = 0;
std::string font_dir, home_dir;  // the scratch folder; where libFuzzer keeps its files

void Ignore(const char*, int) {}

void StartText()
{
    InitTextEngine();
    InitFont(frame.data(), W, H);
    SetFont("verdana", 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HeadlessEnable();                                                 // error boxes are logged, not shown
    static const support::temp_folder_t folder("vusk-fuzz-article");  // removed at exit
    if (!folder.made() || !support::CopyVerdana(folder.path())) abort();
    font_dir = folder.path().string();
    home_dir = std::filesystem::current_path().string();
    // Fonts and pictures are looked up in the working directory; libFuzzer's
    // corpus paths are relative to the one it started in.
    if (chdir(font_dir.c_str()) != 0) abort();
    AuaSetErrorHook(Ignore);
    StartText();
    if (chdir(home_dir.c_str()) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The font name list fills up with every failed font name the input
    // asks for; start afresh now and then so later inputs still draw.
    if (chdir(font_dir.c_str()) != 0) abort();
    if (++runs % 500 == 0) StartText();
    HeadlessReset();

    std::string_view bytes((const char*)data, size);
    tag_t tag;
    SplitTag(bytes.substr(0, 200), &tag);

    article_t a;
    if (!LoadArticleText("fuzz.aua", {data, size}, &a)) {
        if (chdir(home_dir.c_str()) != 0) abort();
        return 0;
    }
    a.left = 20;
    a.top = 50;
    a.right = W - 20;
    a.bottom = H - 80;
    InitFont(frame.data(), W, H);
    SetFont("verdana", 0, 0);
    ParseTag(bytes);
    for (int p = 0; p < a.page_count; p++) {
        InitFont(frame.data(), W, H);
        SetFont("verdana", 0, 0);
        a.page = p;
        LayoutPage(frame.data(), W, H, &a);
        int n = 0;
        const link_t* links = CollectLinks(&n);
        for (int i = 0; i < n; i++)
            if (links[i].target[AUA_LINK_TARGET - 1] != 0) abort();  // always terminated
    }
    FreeArticle(&a);
    if (chdir(home_dir.c_str()) != 0) abort();
    return 0;
}
