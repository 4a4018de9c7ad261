/*
 * Turns command line time lists, face flag words and paths into forms the 3D commands can use, and
 * catches text printed to standard output. The parsing and naming functions keep no state. A
 * capture does: it swaps file descriptor 1 for a temporary file for the whole process, and End or
 * the destructor must put it back before output reaches the user again.
 */
#include "tools/engine_tool.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine3d/scene.h"

// times and texts grow in step, so one index serves both. On a bad item the earlier ones have
// already been added, so callers must not use the lists after a 0.
int ParseTimes(const char* list, std::vector<float>* times, std::vector<std::string>* texts)
{
    std::string s = list;
    std::size_t start = 0;
    // The test includes the end of the string so that an empty last item is seen: "1," leaves
    // start at 2, equal to the size, and is refused.
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        float t = std::strtof(item.c_str(), &end);
        // Not-a-number and infinite times name no frame (and would never end
        // the particle stepping that leads up to a frame); scene time starts at 0.
        if (item.empty() || *end || !std::isfinite(t) || t < 0) return 0;
        times->push_back(t);
        texts->push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !times->empty();
}

// Names come in table order, whatever the bits' values: FACE_FOG | FACE_ADD gives "ADD|FOG".
std::string FaceFlagNames(uint32_t flags)
{
    static const struct {
        uint32_t bit;
        const char* name;
    } names[] = {
        {FACE_PLAIN, "PLAIN"},
        {FACE_SKIP, "SKIP"},
        {FACE_ENVMAP, "ENVMAP"},
        {FACE_BLEND, "BLEND"},
        {FACE_SHADOWED, "SHADOWED"},
        {FACE_CASTER, "CASTER"},
        {FACE_MIRROR, "MIRROR"},
        {FACE_SCREENENV, "SCREENENV"},
        {FACE_TWOMAP, "TWOMAP"},
        {FACE_KEEPNORMALS, "KEEPNORMALS"},
        {FACE_AFFINE, "AFFINE"},
        {FACE_WIRE, "WIRE"},
        {FACE_MAPSUB, "MAPSUB"},
        {FACE_NOTEX, "NOTEX"},
        {FACE_HIDDEN, "HIDDEN"},
        {FACE_MAPADD32, "MAPADD32"},
        {FACE_ADD, "ADD"},
        {FACE_MAPSUB32, "MAPSUB32"},
        {FACE_ZSHADOWED, "ZSHADOWED"},
        {FACE_VERTEXSPRITES, "VERTEXSPRITES"},
        {FACE_FOG, "FOG"},
    };
    std::string out;
    uint32_t known = 0;
    for (const auto& n : names) {
        known |= n.bit;
        if (flags & n.bit) {
            if (!out.empty()) out += '|';
            out += n.name;
        }
    }
    // Bits without a name are shown together as one hex number instead of being dropped.
    if (flags & ~known) {
        char extra[16];
        std::snprintf(extra, sizeof extra, "0x%x", flags & ~known);
        if (!out.empty()) out += '|';
        out += extra;
    }
    return out.empty() ? "-" : out;
}

std::string DirectoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a.p3d" gives "/", not an empty string; "x/a.p3d" gives "x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

stdout_capture_t::stdout_capture_t()
{
    // Text buffered earlier must go to the real output first, or it would end up in the capture.
    std::fflush(stdout);
    std::FILE* tmp = std::tmpfile();
    if (!tmp) return;
    saved_ = dup(1);
    // If the redirection fails, the object stays inert: output goes where it did, and End returns
    // an empty string.
    if (saved_ < 0 || dup2(fileno(tmp), 1) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        std::fclose(tmp);
        return;
    }
    tmp_ = tmp;
}

stdout_capture_t::~stdout_capture_t() { End(); }

std::string stdout_capture_t::End()
{
    std::string text;
    if (!tmp_) return text;
    // Must come before the descriptor is restored, or text still buffered would miss the temporary
    // file and reach the user.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
    auto* tmp = static_cast<std::FILE*>(tmp_);
    // Marks the capture as ended, so a second End or the destructor does nothing.
    tmp_ = nullptr;
    std::rewind(tmp);
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
    std::fclose(tmp);
    for (char& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
