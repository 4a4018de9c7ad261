// An issue published as a web site (vusk-tool web): the web runtime (the page
// and the program built for the browser) beside what a reader of the issue
// needs, listed in files.json for the page; and what a local server of such
// a site serves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The runtime: the page, its style sheet and the program (scripts/build-web
// makes them in build-web/web).
inline constexpr const char* WEB_RUNTIME_FILES[] = {"index.html", "vusk.css", "vusk.js", "vusk.wasm"};

// The runtime's folder: $VUSK_WEB_RUNTIME when set, else beside the tool
// (PREFIX/share/vusk/web for PREFIX/bin/vusk-tool, and for a tool in its
// build tree the source tree's build-web/web). Empty when that folder, or
// every one, lacks a runtime file; *looked_in names what was looked at.
std::string FindWebRuntime(std::vector<std::string>* looked_in);

struct web_file_t {
    std::string name;  // relative to the site, "/" between folders
    uint64_t size;     // bytes
};

// Writes the site of the issue in `dir` into `site` (made when missing; a
// site written there before is replaced, any other content refuses): the
// magazine as a reader sees it (the archive's members with the loose files
// of the folder winning over them) packed again into vusk.dat, the files it
// reads loose beside it (fonts, music, what links open), files.json naming
// both, and the runtime from `runtime`. *files lists what was written,
// runtime first. False with *error set when it could not be done.
bool PublishWebSite(const std::string& dir, const std::string& site, const std::string& runtime,
                    std::vector<web_file_t>* files, std::string* error);

// files.json for the page: {"files": [{"name": "...", "size": N}, ...]}.
std::string WebFileList(const std::vector<web_file_t>& files);

// The file of a site that the target of an HTTP request names ("/" is
// index.html, query and fragment dropped, percent-escapes decoded), as a
// path relative to the site; false for a target that is not a plain path
// inside it (no "..", ".", empty parts, backslashes or control characters).
bool WebRequestFile(const std::string& target, std::string* relative);
