/*
 * Words the detail line of a fatal error by working out why a file failed. FileProblem tries the
 * open again through Opens: a name that opens now keeps the caller's reason, while one that still
 * fails is matched against causes from the most specific to plain absence. VuskExceptionWith shows
 * such a line under the error text.
 */
#include "shell/file_problem.h"

#include <filesystem>
#include <system_error>

#include "data/archive.h"
#include "platform/paths.h"
#include "shell/display.h"

namespace {

bool Opens(const char* name, file_place_t place)
{
    if (place == FILE_DISK) {
        char path[1024];
        return FindFileNoCase(name, path, sizeof path) == 1;
    }
    pFILE* f = pfopen(name, "rb");
    pfclose(f);
    return f != nullptr;
}

// The archive's own reason for refusing a member of that name; null when it
// holds none (or a sound one).
const char* MemberProblem(const char* name)
{
    archive_entry_t e;
    // The first entry of that name decides, even when its problem is null.
    for (int i = 0; pfarchiveentry(i, &e); i++)
        if (SameNoCase(e.name, name)) return e.problem;
    return nullptr;
}

}  // namespace

std::string FileProblem(const char* name, const char* why, file_place_t place)
{
    if (!name || !*name) return "no file named";
    if (!Opens(name, place)) {
        // Comes before the not-found text, since lookups treat such a link as absent and it would
        // pass for a missing file.
        if (LinksOutside(name))
            return std::string(name) + ": a symlink to outside the magazine folder, which the magazine does not read";
        if (place == FILE_DATA)
            if (const char* problem = MemberProblem(name))
                return std::string(name) + ": damaged in vusk.dat (" + problem + ")";
        // With an error code, a failed folder lookup gives an empty path instead of throwing.
        std::error_code ec;
        std::string text = std::string(name) + ": not found in " + TextFromPath(std::filesystem::current_path(ec));
        if (place == FILE_DATA && pfarchivecount() > 0) text += " or in its vusk.dat";
        return text;
    }
    return std::string(name) + ": " + (why && *why ? why : "cannot be read");
}

bool LinksOutside(const char* name)
{
    if (!name || !*name) return false;
    for (const std::string& path : LooseFilesOutside())
        if (SameNoCase(path, name)) return true;
    return false;
}

void VuskExceptionWith(const char* text, const std::string& detail)
{
    std::string report = std::string("Vusk EXCEPTION: '") + (text ? text : "") + "'\n" + detail + "\n";
    DisplayError(report.c_str());
}
