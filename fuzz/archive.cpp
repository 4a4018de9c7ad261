// The archive reader on arbitrary archive files: directory, member opening
// by name and by index, and every read call on what opens.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "data/archive.h"
#include "tests/support/builders.h"
#include "tests/support/temp_folder.h"

namespace {

std::string archive_path;

void Setup()
{
    // The archive lives in a folder of its own; the working directory stays
    // as it is (libFuzzer reads its corpus through relative paths), so loose
    // lookups search it read-only.
    static const support::temp_folder_t folder("vusk-fuzz-archive");  // removed at exit
    if (!folder.made()) std::abort();
    archive_path = (folder / "fuzz.dat").string();
}

void Exercise(pFILE* f)
{
    uint8_t buf[64];
    char word[16];
    pfseek(f, 0, SEEK_END);
    const long size = pftell(f);
    const uint8_t* bytes = pfmemory(f);
    if (bytes && bytes[size] != 0) std::abort();
    pfseek(f, 0, SEEK_SET);
    while (pfscanword(f, word, sizeof word) > 0) {
    }
    pfseek(f, -5, SEEK_END);
    pfread(buf, 3, 7, f);
    pfseek(f, 1, SEEK_SET);
    for (int i = 0; i < 80 && !pfeof(f); ++i) pfgetc(f);
    if (std::FILE* s = pfstream(f)) (void)std::fread(buf, 1, sizeof buf, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (archive_path.empty()) Setup();
    if (!support::WriteFile(archive_path, std::span<const uint8_t>(data, size))) std::abort();

    pfsetarchive(archive_path.c_str());
    const int count = pfarchivecount();
    for (int i = 0; i < count && i < 64; ++i) {
        archive_entry_t e;
        if (!pfarchiveentry(i, &e)) std::abort();
        if (pFILE* f = pfopenmember(i)) {
            Exercise(f);
            pfclose(f);
        }
        if (pFILE* f = pfopen(e.name, "rb")) {
            Exercise(f);
            pfclose(f);
        }
        char path[128];
        FindFileNoCase(e.name, path, sizeof path);
    }
    return 0;
}
