// Articles from arbitrary bytes through the tool kit's article readers: the
// scan lint and pack walk (tags, words, styles, line numbers), the page
// measure, and paginate, which lays pages out again and again while it
// places its breaks. The fonts are installed in a scratch folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mag/aua_markup.h"
#include "mag/text.h"
#include "platform/headless.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"
#include "tools/aua_scan.h"
#include "tools/page_fit.h"
#include "tools/paginate.h"

namespace {

int runs = 0;
std::string font_dir, home_dir;

void StartText()
{
    InitTextEngine();
    InitFont(nullptr, 640, 480);
    SetFont("verdana", 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HeadlessEnable();
    static const support::temp_folder_t folder("vusk-fuzz-paginate");  // removed at exit
    if (!folder.made() || !support::CopyVerdana(folder.path())) abort();
    font_dir = folder.path().string();
    home_dir = std::filesystem::current_path().string();
    if (chdir(font_dir.c_str()) != 0) abort();
    StartText();
    if (chdir(home_dir.c_str()) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 3000) return 0;  // paginate lays a page out many times: keep a run short
    if (chdir(font_dir.c_str()) != 0) abort();
    if (++runs % 500 == 0) StartText();
    HeadlessReset();
    const std::string_view text((const char*)data, size);

    ScanArticle(text, [&](const scan_item_t& it) {
        if (it.offset < 0 || it.end < it.offset || size_t(it.end) > size) abort();
        if (LineOfOffset(text, it.offset) < 1) abort();
        WordsFrom(text, it.offset, 3);
        return true;
    });
    FitWordStarts(text, 0, int(size));

    paginate_result_t r;
    if (PaginateText("fuzz.aua", text, &r)) {
        // Only page breaks are added, and a second run adds none.
        if (r.text.size() != size + size_t(r.inserted) * 9) abort();
        paginate_result_t again;
        if (PaginateText("fuzz.aua", r.text, &again) && again.inserted != 0 && r.problems.empty()) abort();
    }
    if (chdir(home_dir.c_str()) != 0) abort();
    return 0;
}
