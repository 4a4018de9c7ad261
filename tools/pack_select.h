// What `vusk-tool pack` puts into an archive by default: the files a magazine
// reads through the archive, found the way the magazine finds loose files.
// What the program reads loose (the music module, the fonts, files that
// links hand to the desktop) stays beside the archive and is said so.
#pragma once
#include <string>
#include <vector>

struct pack_member_t {
    std::string name;  // member name: what the magazine asks for
    std::string path;  // the file, relative to the folder
};

struct pack_note_t {
    std::string name;
    std::string why;
};

struct pack_plan_t {
    std::vector<pack_member_t> members;  // in byte order of name
    std::vector<pack_note_t> loose;      // in the folder, read loose: keep beside the archive
    std::vector<pack_note_t> missing;    // named by the magazine, not in the folder
    std::vector<std::string> left_out;   // in the folder, read by nothing ("dir/ (N files)" for folders)
};

// Plans the archive of the magazine in `dir`: "vusk.cfg" and everything it
// names that goes through the archive (articles, effects), the shared
// pictures and clock digits, the outro's scene, camera path and textures
// (those the scene names and the engine's own), and the pictures articles
// show. With `fonts`, the fonts the magazine uses are members too (else
// loose). `skip` (a path, may be empty) is never a member: the archive being
// written. Returns false with `error` set when there is no magazine.
bool PlanMagazinePack(const std::string& dir, bool fonts, const std::string& skip, pack_plan_t* plan,
                      std::string* error);
