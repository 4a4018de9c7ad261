// The link policy on arbitrary targets, in an issue folder of the run's own
// that holds a document, a script and a desktop entry: an address it lets
// through has one of the three schemes, a document is a file inside the
// folder, and a refusal says why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/link_policy.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

std::string folder;

bool Start()
{
    // The issue's folder is the working directory (give the corpus by
    // absolute paths); removed at exit.
    static support::temp_folder_t issue("vusk-fuzz-link", true);
    if (!issue.made()) return false;
    support::WriteFile(issue / "notes.txt", "notes");
    support::WriteFile(issue / "run.sh", "#!/bin/sh\n");
    support::WriteFile(issue / "menu.desktop", "[Desktop Entry]\n");
    folder = FilesRealPath(".");
    return !folder.empty();
}

bool SchemeIs(const std::string& t, const char* scheme)
{
    size_t i = 0;
    for (; scheme[i]; ++i)
        if (i >= t.size() || (t[i] | 0x20) != scheme[i]) return false;
    return i < t.size() && t[i] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    if (!started) __builtin_trap();
    const std::string target(reinterpret_cast<const char*>(data), size);
    const link_verdict_t v = LinkVerdict(target.c_str());  // as a tag gives it: up to the first zero byte
    const std::string given = target.c_str();
    switch (v.kind) {
    case LINK_ADDRESS:
        if (!SchemeIs(given, "http") && !SchemeIs(given, "https") && !SchemeIs(given, "mailto")) __builtin_trap();
        break;
    case LINK_DOCUMENT: {
        const std::string real = FilesRealPath(given.c_str());
        if (real.empty() || !FilesIsInside(folder, real) || FilesInfo(real.c_str()).kind != FILE_REGULAR)
            __builtin_trap();
        break;
    }
    case LINK_REFUSED:
        if (v.reason.empty()) __builtin_trap();
        break;
    default:
        __builtin_trap();
    }
    return 0;
}
