/*
 * Lists the folders that may hold a magazine, looks in each for a data file by name and moves the
 * process into the first that has one. EnterMagazineFolder drives the search and records each
 * folder it reaches; NoMagazineText turns that record into the message for a search that found
 * nothing.
 */
#include "app/magazine_dir.h"

#include <filesystem>
#include <system_error>

#include "data/archive.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

std::string Tidy(const fs::path& p)
{
    // Works on the text alone, without reading the disk: /opt/bin/../share becomes /opt/share.
    // Cutting trailing separators makes /opt/ and /opt equal for the duplicate check below, while
    // the size test keeps the root /.
    std::string s = TextFromPath(p.lexically_normal());
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> MagazineFolders(const std::string& working, const std::string& exe_dir)
{
    std::vector<std::string> folders;
    auto add = [&](const std::string& f) {
        if (f.empty()) return;
        for (const std::string& seen : folders)
            if (seen == f) return;
        folders.push_back(f);
    };
    add(Tidy(PathFromText(working)));
    if (!exe_dir.empty()) {
        const fs::path exe = PathFromText(exe_dir);
        add(Tidy(exe));
        add(Tidy(exe / ".." / "share" / "vusk" / "magazine"));
        add(Tidy(exe / "magazine"));
    }
    return folders;
}

bool HoldsMagazine(const std::string& folder)
{
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop never starts and the answer is false.
    for (fs::directory_iterator it(PathFromText(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = TextFromPath(it->path().filename());
        if ((SameNoCase(name, "vusk.dat") || SameNoCase(name, "vusk.cfg")) && it->is_regular_file(ec)) return true;
    }
    return false;
}

int EnterMagazineFolder(std::vector<std::string>* looked_in)
{
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    looked_in->clear();
    const std::string exe_dir = PlatformExecutableDir();
    // A working folder that cannot be read goes in as empty text, which the list leaves out.
    for (const std::string& folder : MagazineFolders(ec ? std::string() : TextFromPath(working), exe_dir)) {
        looked_in->push_back(folder);
        if (!HoldsMagazine(folder)) continue;
        fs::current_path(PathFromText(folder), ec);
        if (!ec) return 1;
    }
    return 0;
}

std::string NoMagazineText(const std::vector<std::string>& looked_in)
{
    std::string text = "No magazine found: none of these folders holds vusk.dat or vusk.cfg:\n";
    for (const std::string& folder : looked_in) text += "\n" + folder;
    text += "\n\nStart Vusk in a magazine's folder, or put the program beside vusk.dat.";
    return text;
}
