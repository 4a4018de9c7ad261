// vusk-tool web: an issue published as a web site, and a local server for a
// look at one in the browser.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"
#include "tools/lint.h"
#include "tools/pack_select.h"
#include "tools/web_site.h"

namespace fs = std::filesystem;

namespace {

// Names both ends of the job: the archive read from the magazine's folder and the one packed into
// the site.
constexpr const char* ARCHIVE = "vusk.dat";
// ClearSite takes this file as proof that a non-empty folder is an earlier site, and reads from it
// which issue files to remove.
constexpr const char* FILE_LIST = "files.json";
// Checked before each read, so a request can pass it by almost one buffer: 16383 bytes held plus a
// read of 4096 gives 20479.
constexpr size_t MAX_REQUEST_BYTES = 16 * 1024;  // a request's line and headers
// Applies to each read, not to the request as a whole. Serve answers one connection at a time, so
// a browser that connects and sends nothing holds up the others for about this long.
constexpr int REQUEST_TIMEOUT_MS = 5000;

int Fail(const std::string& what)
{
    std::fprintf(stderr, "vusk-tool web: %s\n", what.c_str());
    return 1;
}

// A partly built folder counts as no runtime, and so does one where looking at a file fails, since
// is_regular_file then answers false.
bool HasRuntime(const fs::path& folder)
{
    std::error_code ec;
    for (const char* f : WEB_RUNTIME_FILES)
        if (!fs::is_regular_file(folder / f, ec)) return false;
    return true;
}

// Restores the working folder on the way out.
struct cwd_keeper_t {
    // Taken at construction, so the object must exist before the folder is changed, and its scope
    // must end before relative paths from the command line are used again.
    fs::path saved;
    cwd_keeper_t()
    {
        std::error_code ec;
        saved = fs::current_path(ec);
    }
    ~cwd_keeper_t()
    {
        std::error_code ec;
        fs::current_path(saved, ec);
    }
};

// A fresh folder for the magazine's view, removed with the object.
struct scratch_t {
    // Owned by this object. Do not copy a scratch_t: the destructor of each copy would remove the
    // folder while another still uses it.
    fs::path path;
    explicit scratch_t(const fs::path& p) : path(p) {}
    ~scratch_t()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Returns an empty path on failure, with *error set. create_directory answers false without an
// error when the name is taken, so the loop tries the next number; a real error ends it, and 1000
// taken names end in "none free".
fs::path NewScratch(std::string* error)
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    for (unsigned n = 0; !ec && n < 1000; ++n) {
        const fs::path p = base / ("vusk-web-" + std::to_string(std::rand()) + "-" + std::to_string(n));
        if (fs::create_directory(p, ec)) return p;
    }
    *error = "cannot make a folder for the issue's files: " + (ec ? ec.message() : "none free");
    return {};
}

bool SameNoCaseName(const fs::path& p, const char* name) { return SameNoCase(TextFromPath(p), name); }

// The magazine as its reader sees it, into `view`: the folder's loose files
// (what the magazine does not see, symlinks out of the folder, stays out, and
// so does the site being written), then the archive's members that no loose
// file hides.
bool CopyMagazineView(const fs::path& dir, const fs::path& view, const fs::path& site, std::string* error)
{
    std::error_code ec;
    // Real paths, so that the inside tests below compare where files truly lie and not how links
    // spell them. The site resolves because ClearSite has already made its folder.
    const std::string top = FilesRealPath(TextFromPath(dir).c_str());
    const std::string site_real = FilesRealPath(TextFromPath(site).c_str());
    // An error from a call in the body does not end the walk, because increment sets ec afresh. An
    // error from increment or from opening the folder does, and is reported after the loop.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string real = FilesRealPath(TextFromPath(it->path()).c_str());
        // A site may lie inside the magazine, as with "web -o site" run in its folder. Not
        // descending into it keeps the output from being published as part of the issue.
        if (!site_real.empty() && FilesIsInside(site_real, real)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // is_regular_file follows links, so a link to a file inside the magazine is copied as a
        // plain file, while one whose real path lies outside is dropped.
        if (!it->is_regular_file(ec) || !FilesIsInside(top, real)) continue;
        const fs::path rel = it->path().lexically_relative(dir);
        // Only the archive at the top is left out, in any letter case: VUSK.DAT is skipped, but
        // sub/vusk.dat has a folder part and is copied like other files.
        if (rel == rel.filename() && SameNoCaseName(rel, ARCHIVE)) continue;  // packed again below
        // A failure here is not reported by itself: the copy that follows then fails for want of
        // the folder and gives the message.
        fs::create_directories((view / rel).parent_path(), ec);
        fs::copy_file(it->path(), view / rel, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *error = TextFromPath(it->path()) + ": " + ec.message();
            return false;
        }
    }
    if (ec) {
        *error = TextFromPath(dir) + ": " + ec.message();
        return false;
    }
    // The archive and the loose names are looked up by relative path from here on, so the magazine
    // must be the working folder. The keeper puts the caller's folder back on every return below.
    cwd_keeper_t keep;
    fs::current_path(dir, ec);
    if (ec) {
        *error = TextFromPath(dir) + ": " + ec.message();
        return false;
    }
    // With no archive to open, the loose files just copied are the whole view.
    if (!pfsetarchive(ARCHIVE)) return true;
    StackheapInit(0);
    const std::string view_text = TextFromPath(view);
    for (int i = 0; i < pfarchivecount(); ++i) {
        archive_entry_t e;
        char loose[1024];
        if (!pfarchiveentry(i, &e) || e.problem || FindFileNoCase(e.name, loose, sizeof loose)) continue;
        pFILE* member = pfopenmember(i);
        if (!member) continue;  // damaged: lint has said so
        std::string why;
        std::FILE* out = FilesCreateBelow(view_text.c_str(), e.name, false, &why);
        // A short write counts as a failure. In that case the file was created and why may be
        // empty, which is when the message falls back to "cannot be written".
        const bool written = out && std::fwrite(pfmemory(member), 1, e.size, out) == e.size;
        if (out) std::fclose(out);
        pfclose(member);
        if (!written) {
            *error = std::string(ARCHIVE) + ": " + e.name + ": " + (why.empty() ? "cannot be written" : why);
            return false;
        }
    }
    pfsetarchive("");
    return true;
}

// A site folder to write into: missing, empty, or a site written before,
// whose files go first.
bool ClearSite(const fs::path& site, std::string* error)
{
    std::error_code ec;
    if (!fs::exists(site, ec)) {
        fs::create_directories(site, ec);
        if (ec) *error = TextFromPath(site) + ": " + ec.message();
        return !ec;
    }
    if (!fs::is_directory(site, ec)) {
        *error = TextFromPath(site) + ": not a folder";
        return false;
    }
    // An existing empty folder needs no proof of being a site.
    if (fs::is_empty(site, ec)) return true;
    std::vector<uint8_t> list;
    // A folder with other content is refused before anything is removed, so a mistyped -o does not
    // cost the user files.
    if (ReadPlainFile(TextFromPath(site / FILE_LIST).c_str(), &list) != PLAIN_READ_OK) {
        *error = TextFromPath(site) + ": not empty, and not a site written before (no " + FILE_LIST + ")";
        return false;
    }
    // The names files.json lists: every "name": "..." string.
    const std::string text(list.begin(), list.end());
    // A small scan for the layout WebFileList writes, not a JSON parser. In {"name": "vusk.dat",
    // "size": 9} it finds the key, then the colon, then the quotes around vusk.dat. Changing that
    // layout means changing this loop.
    for (size_t at = text.find("\"name\""); at != std::string::npos; at = text.find("\"name\"", at + 1)) {
        const size_t open = text.find('"', text.find(':', at) + 1), close = text.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        std::string rel;
        // Names pass the same check as a browser's request, so an entry such as ../notes.txt is
        // passed over. Only listed files go; a file the user added stays, and so do sub-folders.
        if (WebRequestFile("/" + name, &rel)) fs::remove(site / PathFromText(rel), ec);
    }
    // The runtime files are not listed in files.json, so they are removed by name. The list itself
    // goes last: a clearing cut short still leaves a folder that this function accepts next time.
    for (const char* f : WEB_RUNTIME_FILES) fs::remove(site / f, ec);
    fs::remove(site / FILE_LIST, ec);
    return true;
}

// Copies one file to the same relative name in the site, making sub-folders as needed. The entry
// is added to files only once the copy and its size are both known to be good.
bool CopyInto(const fs::path& from, const fs::path& site, const std::string& name, std::vector<web_file_t>* files,
              std::string* error)
{
    std::error_code ec;
    const fs::path to = site / PathFromText(name);
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // Measured on the copy, so the size listed is that of the file served. ec holds the first
    // failure, and the single test below covers both steps.
    const uintmax_t size = ec ? 0 : fs::file_size(to, ec);
    if (ec) {
        *error = TextFromPath(to) + ": " + ec.message();
        return false;
    }
    files->push_back({name, size});
    return true;
}

std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall into the
        // control character branch below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Gives -1 for anything that is not a hex digit, which WebRequestFile takes as a malformed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- serving ------------------------------------------------------------------

const char* ContentType(const std::string& name)
{
    static const struct {
        const char* ext;
        const char* type;
    } types[] = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".txt", "text/plain; charset=utf-8"},
        {".ttf", "font/ttf"},
    };
    // Takes the text from the last dot on, so "page.HTML" gives ".HTML" and matches ".html".
    // Without a known ending the browser gets plain bytes.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        for (const auto& t : types)
            if (SameNoCase(name.substr(dot), t.ext)) return t.type;
    return "application/octet-stream";
}

// length is what the header announces, whether or not the body is sent: a HEAD request gets the
// length a GET would have. For a file, body stays null and the caller writes the content after the
// headers.
void Reply(int connection, int status, const char* reason, const char* type, uint64_t length, bool body_follows,
           const char* body = nullptr)
{
    char head[512];
    std::snprintf(head, sizeof head,
                  "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %llu\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\n\r\n",
                  status, reason, type, static_cast<unsigned long long>(length));
    NetWrite(connection, head, std::strlen(head));
    if (body && body_follows) NetWrite(connection, body, std::strlen(body));
}

// One request on `connection`: its file of `site`, or why not.
void Answer(int connection, const fs::path& site)
{
    std::string request;
    char buf[4096];
    // The blank line ends the headers and may arrive split over reads, so the whole text is
    // searched each time. After a timeout or a closed connection, whatever came is still parsed.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < MAX_REQUEST_BYTES) {
        const long n = NetRead(connection, buf, sizeof buf, REQUEST_TIMEOUT_MS);
        if (n <= 0) break;
        request.append(buf, size_t(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    // For "GET /a.js HTTP/1.1" the blanks are at 3 and 9, so the method is GET and the target
    // /a.js. A line without two blanks gets no reply at all.
    const size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    const std::string method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const bool body = method != "HEAD";
    int status = 200;
    std::string rel;
    std::FILE* f = nullptr;
    uint64_t size = 0;
    if (method != "GET" && method != "HEAD") {
        status = 405;
        // The number is the length of the text after it and must change with it, as must the 9 for
        // "not found".
        Reply(connection, status, "Method Not Allowed", "text/plain", 17, body, "only GET and HEAD");
    } else if (!WebRequestFile(target, &rel) ||
               FilesOpenRegular(TextFromPath(site / PathFromText(rel)).c_str(), &f, &size) != FILE_REGULAR) {
        status = 404;
        Reply(connection, status, "Not Found", "text/plain", 9, body, "not found");
    } else {
        Reply(connection, status, "OK", ContentType(rel), size, body);
        size_t n;
        // buf is free for reuse, as the request was copied out of it. The loop ends at the end of
        // the file or when a write fails, as when the browser goes away; for HEAD it does not
        // start.
        while (body && (n = std::fread(buf, 1, sizeof buf, f)) > 0 && NetWrite(connection, buf, n)) {
        }
        std::fclose(f);
    }
    std::printf("%d %s %s\n", status, method.c_str(), target.c_str());
    std::fflush(stdout);
}

// Runs until accepting fails or the process is stopped, so a return is a failure and the status is
// 1 in each case.
int Serve(const std::string& site_text, int port)
{
    const fs::path site = PathFromText(site_text);
    std::error_code ec;
    if (!fs::is_directory(site, ec)) return Fail(site_text + ": not a folder");
    // A folder of sites is served too; its own address then shows none.
    if (!fs::is_regular_file(site / "index.html", ec))
        std::fprintf(stderr, "vusk-tool web: %s holds no site (no index.html): open one of its folders\n",
                     site_text.c_str());
    int bound = 0;
    std::string why;
    // Port 0 leaves the choice to the system, which is why the address printed below uses bound
    // and not port.
    const int listener = NetListenLocal(port, &bound, &why);
    if (listener < 0) return Fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    std::printf("Serving %s at http://127.0.0.1:%d/ (Ctrl+C ends)\n", TextFromPath(fs::absolute(site, ec)).c_str(),
                bound);
    // Output to a pipe is buffered, and the loop below may run for hours; without this a script
    // waiting for the address would not see it.
    std::fflush(stdout);
    for (;;) {
        const int connection = NetAccept(listener);
        if (connection < 0) break;
        Answer(connection, site);
        NetClose(connection);
    }
    NetClose(listener);
    return Fail("the listener failed");
}

// Sizes below 10240 are given in bytes alone; 1572864 gives "1.5 MB (1572864 bytes)", with 1024 *
// 1024 bytes to the MB.
std::string Bytes(uint64_t n)
{
    char text[64];
    if (n < 10 * 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(n));
    else
        std::snprintf(text, sizeof text, "%.1f MB (%llu bytes)", double(n) / (1024 * 1024),
                      static_cast<unsigned long long>(n));
    return text;
}

}  // namespace

// Returns the first folder that holds a whole runtime, or an empty string. looked_in receives the
// places tried, in order, for the caller's message.
std::string FindWebRuntime(std::vector<std::string>* looked_in)
{
    looked_in->clear();
    // When set and not empty, the variable decides alone: a folder without a whole runtime there
    // is a failure, not a reason to try the others. That keeps a wrong setting from being hidden
    // by an installed runtime.
    if (const char* env = std::getenv("VUSK_WEB_RUNTIME"); env && *env) {
        looked_in->push_back(std::string(env) + " (VUSK_WEB_RUNTIME)");
        return HasRuntime(PathFromText(env)) ? std::string(env) : std::string();
    }
    const std::string exe = PlatformExecutableDir();
    std::vector<fs::path> candidates;
    // The installed layout: a tool in /opt/bin finds /opt/share/vusk/web.
    if (!exe.empty()) candidates.push_back(PathFromText(exe) / ".." / "share" / "vusk" / "web");
#if defined(VUSK_BUILD_TREE) && defined(VUSK_SOURCE_TREE)
    const std::string build = FilesRealPath(VUSK_BUILD_TREE);
    // The source tree is tried only by a tool that runs from its own build tree, so an installed
    // copy does not pick up a developer's files.
    if (!exe.empty() && !build.empty() && FilesIsInside(build, FilesRealPath(exe.c_str())))
        candidates.push_back(PathFromText(VUSK_SOURCE_TREE) / "build-web" / "web");
#endif
    for (const fs::path& c : candidates) {
        const std::string text = TextFromPath(c.lexically_normal());
        looked_in->push_back(text);
        if (HasRuntime(c)) return text;
    }
    return {};
}

bool PublishWebSite(const std::string& dir_text, const std::string& site_text, const std::string& runtime,
                    std::vector<web_file_t>* files, std::string* error)
{
    // Filled in a fixed order that CmdWeb counts on: the runtime files, then the archive, the
    // loose files and files.json.
    files->clear();
    std::error_code ec;
    // Made absolute at once, because later steps change the working folder and a relative path
    // would then point elsewhere.
    const fs::path dir = fs::absolute(PathFromText(dir_text), ec);
    const fs::path site = fs::absolute(PathFromText(site_text), ec);
    if (!fs::is_directory(dir, ec)) {
        *error = dir_text + ": not a folder";
        return false;
    }
    // Comes after the check of dir, so a mistyped magazine leaves an earlier site untouched, and
    // before the view is copied, which needs the site's folder to exist.
    if (!ClearSite(site, error)) return false;
    const fs::path view = NewScratch(error);
    if (view.empty()) return false;
    scratch_t scratch(view);
    if (!CopyMagazineView(dir, view, site, error)) return false;
    // Planned on the view, not on the magazine itself, so the plan and the pack below see the same
    // files. plan.loose names those that go beside the archive.
    pack_plan_t plan;
    if (!PlanMagazinePack(TextFromPath(view), false, "", &plan, error)) return false;

    for (const char* f : WEB_RUNTIME_FILES)
        if (!CopyInto(PathFromText(runtime) / f, site, f, files, error)) return false;
    const std::string archive = TextFromPath(site / ARCHIVE);
    std::string view_text = TextFromPath(view);
    {
        cwd_keeper_t keep;  // pack finds the magazine from the working folder
        const char* pack_argv[] = {"pack", "-o", archive.c_str(), view_text.c_str()};
        if (CmdPack(4, const_cast<char**>(pack_argv)) != 0) {
            *error = "the issue cannot be packed (see above)";
            return false;
        }
    }
    std::vector<web_file_t> issue = {{ARCHIVE, fs::file_size(site / ARCHIVE, ec)}};
    for (const pack_note_t& n : plan.loose)
        if (!CopyInto(view / PathFromText(n.name), site, n.name, &issue, error)) return false;
    // Lists the issue's files only, not the runtime or the list itself.
    const std::string list = WebFileList(issue);
    std::FILE* out = std::fopen(TextFromPath(site / FILE_LIST).c_str(), "wb");
    if (!out || std::fwrite(list.data(), 1, list.size(), out) != list.size() || std::fclose(out) != 0) {
        *error = TextFromPath(site / FILE_LIST) + ": cannot be written";
        return false;
    }
    files->insert(files->end(), issue.begin(), issue.end());
    files->push_back({FILE_LIST, list.size()});
    return true;
}

// Gives one entry to a line; an empty list still gives valid JSON. ClearSite reads this text back
// by searching for the "name" keys.
std::string WebFileList(const std::vector<web_file_t>& files)
{
    std::string out = "{\"files\": [";
    for (size_t i = 0; i < files.size(); ++i) {
        out += i ? ",\n  " : "\n  ";
        out += "{\"name\": " + JsonString(files[i].name) + ", \"size\": " + std::to_string(files[i].size) + "}";
    }
    return out + "\n]}\n";
}

// Turns a request target into a path below the site: "/" gives index.html, "/a%20b.png?x=1" gives
// "a b.png". *relative is set only when the result is true. ClearSite uses it too, to check names
// from files.json.
bool WebRequestFile(const std::string& target, std::string* relative)
{
    std::string path = target.substr(0, target.find_first_of("?#"));
    if (path.empty() || path[0] != '/') return false;
    std::string decoded;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        // Both digits must lie within the path: in "/%4" i is 1 and i + 2 equals the size 3, so
        // the escape is refused.
        const int hi = i + 2 < path.size() ? HexValue(path[i + 1]) : -1, lo = hi >= 0 ? HexValue(path[i + 2]) : -1;
        if (lo < 0) return false;
        decoded += char(hi * 16 + lo);
        i += 2;
    }
    // A folder is served by its index.html only when the target ends in a slash; "/issue" stays
    // "issue".
    if (decoded.empty() || decoded.back() == '/') decoded += "index.html";
    // Parts are checked after decoding, so "/%2e%2e/x" is seen as ".." and refused, and %2F
    // separates parts like a plain slash. An empty part, as in "//x", is refused as well.
    size_t start = 0;
    for (;;) {
        const size_t slash = decoded.find('/', start);
        // For the last part slash is npos and the count is huge; substr cuts it at the end of the
        // string.
        const std::string part = decoded.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (const char c : part)
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    *relative = decoded;
    return true;
}

int CmdWeb(int argc, char** argv)
{
    const char *dir = nullptr, *site = nullptr;
    bool serve = false, force = false;
    long port = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-o") || !std::strcmp(a, "--port")) {
            if (i + 1 >= argc) return UsageError("web", std::string(a) + " wants a value");
            // Tells the two options apart: the second character is 'o' in "-o" and '-' in
            // "--port".
            if (a[1] == 'o')
                site = argv[++i];
            else if (!ParseIntIn(argv[++i], 0, 65535, &port))
                return UsageError("web", std::string("--port '") + argv[i] + "': a port number, 0 to 65535");
        } else if (!std::strcmp(a, "--serve")) {
            serve = true;
        } else if (!std::strcmp(a, "--force")) {
            force = true;
        } else if (a[0] == '-' || dir) {
            return UsageError("web", std::string("unexpected argument '") + a + "'");
        } else {
            dir = a;
        }
    }
    // Here the folder argument is the site to show, not the magazine, so options for publishing
    // are refused.
    if (serve) {
        if (site || force) return UsageError("web", "--serve takes the site's folder alone (and --port)");
        return Serve(dir ? dir : ".", int(port));
    }
    if (!site) return UsageError("web", "-o wants the folder the site goes to");
    if (port) return UsageError("web", "--port is for --serve");
    const std::string issue = dir ? dir : ".";

    std::vector<std::string> looked_in;
    const std::string runtime = FindWebRuntime(&looked_in);
    if (runtime.empty()) {
        std::string where;
        for (const std::string& f : looked_in) where += "\n  " + f;
        return Fail("no web runtime (index.html, vusk.css, vusk.js, vusk.wasm) in:" + where +
                    "\nBuild it with scripts/build-web in the source tree (it makes build-web/web), or set "
                    "VUSK_WEB_RUNTIME to a folder that holds it.");
    }
    int lint = 0;
    {
        // The issue and site paths may be relative to the folder the user started in, so that
        // folder must be back before PublishWebSite resolves them.
        cwd_keeper_t keep;
        lint = LintMagazine(issue.c_str());
    }
    if (lint != 0 && !force)
        return Fail(issue + ": lint found problems (above): no site written (--force writes it anyway)");

    std::vector<web_file_t> files;
    std::string error;
    if (!PublishWebSite(issue, site, runtime, &files, &error)) return Fail(error);
    uint64_t runtime_bytes = 0, issue_bytes = 0;
    // Rests on the runtime files standing first in the list. The archive, the loose files and
    // files.json count as the issue.
    for (size_t i = 0; i < files.size(); ++i)
        (i < std::size(WEB_RUNTIME_FILES) ? runtime_bytes : issue_bytes) += files[i].size;
    std::printf("site: %s: %zu files, %s: the runtime %s (from %s), the issue %s\n", site, files.size(),
                Bytes(runtime_bytes + issue_bytes).c_str(), Bytes(runtime_bytes).c_str(), runtime.c_str(),
                Bytes(issue_bytes).c_str());
    std::printf("Look at it with: vusk-tool web --serve %s\n", site);
    return 0;
}
