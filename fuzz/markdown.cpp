// Markdown and plain text from arbitrary bytes, turned into an article as
// vusk-tool import does (pictures of a fixed size, one that does not load),
// both ways; the article then scanned as the kit reads articles.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/aua_scan.h"
#include "tools/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const picture_size_t sizes = [](const std::string& file, int* w, int* h) {
        if (file.size() % 3 == 0) return false;
        *w = int(file.size() * 37 % 700);
        *h = int(file.size() * 53 % 500);
        return true;
    };
    for (bool plain : {false, true}) {
        import_result_t out;
        if (!ImportMarkdown(text, plain, sizes, &out)) continue;
        ScanArticle(out.text, [](const scan_item_t& it) { return it.closed != 0; });
    }
    return 0;
}
