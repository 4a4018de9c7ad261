// The one link policy. An opener hands what it is given to the desktop,
// which decides by its own rules what a file or an address does: it may run
// a program, a script or a desktop entry. So only what is plainly read, not
// run, gets through: three schemes, and the issue's own documents, each
// looked at by its name, its bits and its first bytes.
#include "platform/link_policy.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "platform/excerpt.h"
#include "platform/files.h"

namespace {

constexpr std::string_view open_schemes[] = {"http", "https", "mailto"};

// File types a desktop would run, install or follow rather than show: the
// programs, scripts, installers and shortcuts of Windows and of Linux
// desktops.
constexpr std::string_view run_types[] = {
    ".exe",    ".com",         ".bat",     ".cmd",    ".pif",        ".scr",         ".cpl",     ".msi",
    ".msp",    ".msc",         ".lnk",     ".url",    ".vbs",        ".vbe",         ".js",      ".jse",
    ".wsf",    ".wsh",         ".ps1",     ".hta",    ".reg",        ".inf",         ".scf",     ".jar",
    ".jnlp",   ".application", ".sh",      ".bash",   ".csh",        ".ksh",         ".zsh",     ".fish",
    ".py",     ".pyc",         ".pl",      ".rb",     ".php",        ".lua",         ".tcl",     ".run",
    ".bin",    ".out",         ".elf",     ".so",     ".appimage",   ".deb",         ".rpm",     ".snap",
    ".x86_64", ".command",     ".desktop", ".kdelnk", ".flatpakref", ".flatpakrepo", ".service",
};

// What the first bytes of a file say it is, when it runs.
struct magic_t {
    std::string_view bytes;
    const char* what;
};
constexpr magic_t run_magics[] = {
    {"#!", "a script"},
    {"\x7f"
     "ELF",
     "a program"},
    {"MZ", "a Windows program"},
    {std::string_view("L\0\0\0\x01\x14\x02\0", 8), "a Windows shortcut"},
};
constexpr size_t SNIFF_BYTES = 4096;  // of the file's start, for its kind

char LowerAZ(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAZ(x) == LowerAZ(y); });
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The scheme of "scheme:rest" (two or more characters, so that "C:\..." is
// a drive), or empty.
std::string_view Scheme(std::string_view t)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    size_t i = 0;
    while (i < t.size() &&
           (letter(t[i]) || (i > 0 && ((t[i] >= '0' && t[i] <= '9') || t[i] == '+' || t[i] == '-' || t[i] == '.'))))
        ++i;
    return i >= 2 && i < t.size() && t[i] == ':' ? t.substr(0, i) : std::string_view();
}

link_verdict_t Refused(std::string reason) { return {LINK_REFUSED, std::move(reason)}; }

link_verdict_t AddressVerdict(std::string_view target, std::string_view scheme)
{
    bool known = false;
    for (std::string_view s : open_schemes) known = known || SameNoCase(scheme, s);
    if (!known)
        return Refused("a '" + std::string(scheme.substr(0, 16)) +
                       ":' address: links open http:, https: and mailto: addresses and the issue's documents");
    if (target.size() == scheme.size() + 1) return Refused("an address with nothing after its scheme");
    if (SameNoCase(scheme, "mailto")) {
        // Some mail programs attach the file a mailto: address names.
        std::string query(target.substr(std::min(target.find('?'), target.size())));
        std::transform(query.begin(), query.end(), query.begin(), LowerAZ);
        if (query.find("attach") != std::string::npos) return Refused("a mailto: address that attaches a file");
    }
    return {LINK_ADDRESS, {}};
}

// The file's type: from the last '.' after the last separator, trailing dots
// and blanks left off (Windows drops them).
std::string_view FileType(std::string_view t)
{
    while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.remove_suffix(1);
    const size_t sep = t.find_last_of("/\\");
    const size_t dot = t.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
    return t.substr(dot);
}

// What the file's first bytes say it is when it runs, else null.
const char* RunKind(const char* path)
{
    std::FILE* f = nullptr;
    if (FilesOpenRegular(path, &f) != FILE_REGULAR) return "a file that cannot be read";
    std::array<char, SNIFF_BYTES> head{};
    const size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    const std::string_view start(head.data(), n);
    for (const magic_t& m : run_magics)
        if (start.substr(0, m.bytes.size()) == m.bytes) return m.what;
    // A desktop entry: its first line that is neither blank nor a comment.
    for (std::string_view rest = start; !rest.empty();) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty() && line[0] != '#') return line == "[Desktop Entry]" ? "a desktop entry" : nullptr;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return nullptr;
}

link_verdict_t DocumentVerdict(std::string_view target)
{
    if (target.size() >= 2 && IsSeparator(target[0]) && IsSeparator(target[1]))
        return Refused("a network path: it leaves the issue's folder");
    const std::string path(target);
    const std::string real = FilesRealPath(path.c_str()), folder = FilesRealPath(".");
    if (real.empty()) return Refused("not found in the issue's folder");
    if (!FilesIsInside(folder, real)) return Refused("the path leaves the issue's folder");
    const file_kind_t kind = FilesInfo(real.c_str()).kind;
    if (kind == FILE_FOLDER) return Refused("a folder, not a document");
    if (kind != FILE_REGULAR) return Refused("not a regular file");
    const std::string_view type = FileType(target);
    for (std::string_view t : run_types)
        if (SameNoCase(type, t)) return Refused("a '" + std::string(t) + "' file runs rather than opens");
    if (FilesRunnable(real.c_str())) return Refused("the file has the run bit: it is a program");
    if (const char* what = RunKind(real.c_str())) return Refused(std::string(what) + ", not a document");
    return {LINK_DOCUMENT, {}};
}

}  // namespace

link_verdict_t LinkVerdict(const char* target)
{
    if (!target || !*target) return Refused("an empty target");
    const std::string_view t(target);
    if (t[0] == '-') return Refused("it begins with '-': an opener would take it as an option");
    for (char c : t)
        if ((unsigned char)c < 32 || c == 127) return Refused("it holds control characters");
    const std::string_view scheme = Scheme(t);
    return scheme.empty() ? DocumentVerdict(t) : AddressVerdict(t, scheme);
}

bool LinkMayOpen(const char* target)
{
    const link_verdict_t v = LinkVerdict(target);
    if (v.kind != LINK_REFUSED) return true;
    std::fprintf(stderr, "link %s not opened: %s\n", Quoted(target ? target : "").c_str(), v.reason.c_str());
    return false;
}
