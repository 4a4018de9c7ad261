// Windows: the system names the executable's module file; file names are
// UTF-16, reached from magazine names as platform/paths.h says.
#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#include <vector>

#include "platform/paths.h"
#include "platform/text_win.h"

namespace {

std::string Utf8FromWide(std::wstring_view w)
{
    if (w.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One component without the trailing dots and blanks that Windows drops.
std::wstring_view Trimmed(std::wstring_view part)
{
    while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.remove_suffix(1);
    return part;
}

// The components of a name, as the system reads them.
std::vector<std::wstring> Components(std::string_view name)
{
    const std::wstring w = WideFromText(std::string(name).c_str());
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = w.find_first_of(L"/\\", start);
        parts.push_back(w.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    return parts;
}

bool IsDeviceName(std::wstring_view part)
{
    // The part before the first dot, blanks at its end ignored: "NUL.txt" and "con " are devices.
    std::wstring base(part.substr(0, part.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = wchar_t(std::towupper(c));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (base == device) return true;
    return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) && base[3] >= L'1' &&
           base[3] <= L'9';
}

}  // namespace

std::string PlatformExecutableDir()
{
    // The path may be longer than MAX_PATH: a buffer that the system filled
    // to the end may hold only part of it.
    std::vector<wchar_t> buf(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) break;
        if (buf.size() >= 32768) return {};  // the longest path Windows has
        buf.resize(buf.size() * 2);
    }
    const std::string path = Utf8FromWide(std::wstring_view(buf.data(), n));
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {};
    // "C:\" keeps its separator: "C:" alone would mean that drive's working folder.
    return slash == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, slash);
}

std::filesystem::path PathFromText(std::string_view text)
{
    return std::filesystem::path(WideFromText(std::string(text).c_str()));
}

std::string TextFromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

std::string MemberNameFromPath(const std::filesystem::path& path)
{
    const std::wstring w = path.generic_wstring();
    std::string latin1;
    for (wchar_t c : w) {
        if (c > 0xFF) return Utf8FromWide(w);
        latin1 += char(c);
    }
    return latin1;
}

std::string SystemNameKey(std::string_view name)
{
    std::wstring key;
    for (const std::wstring& part : Components(name)) {
        if (!key.empty()) key += L'/';
        key += Trimmed(part);
    }
    if (!key.empty()) CharUpperBuffW(key.data(), DWORD(key.size()));
    return Utf8FromWide(key);
}

std::string SystemNameProblem(std::string_view name)
{
    for (const std::wstring& part : Components(name)) {
        if (IsDeviceName(Trimmed(part)))
            return "'" + Utf8FromWide(part) + "' is the name of a device on Windows, not of a file";
        if (!part.empty() && Trimmed(part).empty()) return "a name of dots and blanks only, which Windows drops";
    }
    return {};
}
#endif
