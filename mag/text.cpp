#include "mag/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MULTIPLE_MASTERS_H

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "gfx/pixel.h"
#include "mag/aua_markup.h"
#include "shell/file_problem.h"

text_state_t text_state;

namespace {

// One opened font file: the face holds the size instance and the glyph
// container; the properties and metrics are kept as last read.
struct font_t {
    FT_Face face = nullptr;
    std::vector<uint8_t> bytes;  // the file, which the face reads
    int glyph_count = 0;         // glyphs in the face
    int charmap_count = 0;       // character maps in the face
    int point_size = 0;          // last size set, 0 = none yet
    int x_ppem = 0, y_ppem = 0;
    std::string damage;     // why a glyph of it did not render; empty while none failed
    bool reported = false;  // the damage was reported since the last InitFont
};

struct font_entry_t {
    char file[TEXT_NAME] = {};
    font_t font;
};

struct glyph_t {
    int used = 0;
    int font_id = 0, size = 0, code = 0;  // the key
    int advance = 0;                      // whole pixels
    uint32_t* pixels = nullptr;           // coverage in all four bytes, stack heap
    int width = 0, height = 0;
    int x_offset = 0, y_offset = 0;  // from the pen (baseline) to the top-left pixel
};

constexpr int DPI = 96;
constexpr int PIXMAP_MARGIN = 32;                  // rows and columns beyond one em
constexpr int64_t PIXMAP_MAX_BYTES = 64 << 20;     // refuse absurd sizes from article tags
constexpr int LEVELS[5] = {0, 64, 128, 192, 255};  // the five coverage levels

FT_Library library = nullptr;
int coverage_map[256];  // FreeType's 256 gray values -> the five levels

font_entry_t fonts[MAX_FONTS];
int font_count = 0;

// Font files that failed to open, each reported once.
constexpr int MAX_FAILED_FONTS = 16;
char failed_fonts[MAX_FAILED_FONTS][TEXT_NAME];
int failed_font_count = 0;

char font_ids[MAX_FONT_IDS][TEXT_NAME];
int font_id_count = 0;
char last_font_file[TEXT_NAME] = {};  // the name FontId was asked for last, and its id (-1: none)
int last_font_id = -1;

glyph_t glyphs[GLYPH_SLOTS];
int64_t glyph_bytes = 0;  // pixel bytes of the used slots

// The glyph index: slot numbers by key (font id, size, character) in an open
// hash table of linear probes; -1 = empty. Twice the slots, so probes stay short.
constexpr int GLYPH_INDEX = 2 * GLYPH_SLOTS;
static_assert((GLYPH_INDEX & (GLYPH_INDEX - 1)) == 0, "the probe wraps by a mask");
int glyph_index[GLYPH_INDEX];

write_box_hook_t write_box_hook = nullptr;
int damaged_font_reports = 0;  // DamagedFontReports

uint32_t random_state = 0x1234567u;

// The cache's replacement choice; any source will do, a fixed one keeps runs
// repeatable.
int Random()
{
    random_state = random_state * 1103515245u + 12345u;
    return int((random_state >> 16) & 0x7fff);
}

void CopyCut(char (&out)[TEXT_NAME], std::string_view s)
{
    size_t n = std::min(s.size(), size_t(TEXT_NAME - 1));
    std::memmove(out, s.data(), n);  // s may be out itself
    out[n] = 0;
}

void TtfError(const char* text) { AuaEngineError(text); }

// A font that failed to render a glyph is damaged: one markup error naming
// the file, once a composition (InitFont starts one), so that a page stops
// there and its screen can leave it, instead of a box for every glyph.
void ReportDamagedFont(font_entry_t& entry)
{
    font_t& f = entry.font;
    if (f.damage.empty() || f.reported) return;
    f.reported = true;
    ++damaged_font_reports;
    const std::string message = "the font file '" + std::string(entry.file) + "' is damaged: " + f.damage;
    AuaError(message.c_str());
}

// Notes why a glyph of the font did not render (the first reason stays) and
// reports it.
void FontDamaged(font_entry_t& entry, int code, const char* what)
{
    if (entry.font.damage.empty()) {
        char text[96];
        if (code > ' ' && code < 127)
            std::snprintf(text, sizeof text, "%s '%c'", what, code);
        else
            std::snprintf(text, sizeof text, "%s character %d", what, code);
        entry.font.damage = text;
    }
    ReportDamagedFont(entry);
}

// The archive member of that name (loose files were looked for first).
pFILE* OpenFontMember(const char* file)
{
    archive_entry_t entry;
    for (int i = 0; i < pfarchivecount(); i++)
        if (pfarchiveentry(i, &entry) && SameNoCase(entry.name, file)) return pfopenmember(i);
    return nullptr;
}

bool FontFileThere(const char* file)
{
    char path[1024];
    if (FindFileNoCase(file, path, sizeof path)) return true;
    archive_entry_t entry;
    for (int i = 0; i < pfarchivecount(); i++)
        if (pfarchiveentry(i, &entry) && SameNoCase(entry.name, file)) return true;
    return false;
}

bool HasUnicodeMap(FT_Face face)
{
    for (int i = 0; i < face->num_charmaps; i++) {
        FT_CharMap m = face->charmaps[i];
        if ((m->platform_id == 3 && m->encoding_id == 1) || (m->platform_id == 0 && m->encoding_id == 0)) return true;
    }
    return false;
}

// A variable font asked for bold or italic: the named instance nearest to
// weight 700 (400 otherwise) and to the slant asked for. Fonts without
// variation axes are left as they are.
void SelectStyleInstance(FT_Face face, int bold, int italic)
{
    FT_MM_Var* mm = nullptr;
    if (!FT_HAS_MULTIPLE_MASTERS(face) || FT_Get_MM_Var(face, &mm) != 0) return;
    int best = -1;
    double best_score = 0;
    for (FT_UInt n = 0; n < mm->num_namedstyles; n++) {
        double score = 0;
        for (FT_UInt a = 0; a < mm->num_axis; a++) {
            const double v = mm->namedstyle[n].coords[a] / 65536.0;
            const FT_ULong tag = mm->axis[a].tag;
            if (tag == FT_MAKE_TAG('w', 'g', 'h', 't'))
                score += std::fabs(v - (bold ? 700 : 400));
            else if (tag == FT_MAKE_TAG('i', 't', 'a', 'l'))
                score += 1000 * std::fabs(v - (italic ? 1 : 0));
            else if (tag == FT_MAKE_TAG('s', 'l', 'n', 't'))
                score += italic ? (v < 0 ? 0 : 1000) : 10 * std::fabs(v);
        }
        if (best < 0 || score < best_score) {
            best = int(n);
            best_score = score;
        }
    }
    if (best >= 0) FT_Set_Named_Instance(face, FT_UInt(best + 1));
    FT_Done_MM_Var(library, mm);
}

// Opens the font file, loose in the working directory or else a member of
// the archive, from its bytes read whole. On failure writes the reason to `why`.
int OpenFont(const char* file, int bold, int italic, font_t* font, char* why, size_t why_size)
{
    if (!library) {
        std::snprintf(why, why_size, "Could not load font: the truetype engine is not running");
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFontFile(file, &bytes)) {
        const std::string refused = DataFileRefusal("fonts");
        const char* reason = !refused.empty()     ? refused.c_str()
                             : LinksOutside(file) ? "a symlink to outside the magazine folder"
                                                  : "no such file";
        std::snprintf(why, why_size, "Could not load font: %s", reason);
        return 0;
    }
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    const char* problem = nullptr;
    if (error)
        problem = "Could not load font: not a font file";
    else if (!FT_IS_SCALABLE(face))
        problem = "Could not load font: bitmap-only font (no outlines to scale)";
    else if (!HasUnicodeMap(face))
        problem = "Font doesn't contain unicode table";
    // FreeType keeps the glyph container and the size instance in the face.
    else if (!face->glyph)
        problem = "Could not create glyph container.";
    else if (!face->size)
        problem = "Could not create instance";
    if (problem) {
        if (face) FT_Done_Face(face);
        std::snprintf(why, why_size, "%s", problem);
        return 0;
    }
    if (bold || italic) SelectStyleInstance(face, bold, italic);
    *font = font_t{};
    font->face = face;
    font->bytes = std::move(bytes);  // the face reads them while it lives; moving keeps the buffer
    font->glyph_count = int(face->num_glyphs);
    font->charmap_count = face->num_charmaps;
    return 1;
}

int FontId(const char* file)
{
    // Text is measured and drawn word by word in one font at a time: the
    // name asked for last is compared first, byte for byte.
    if (last_font_id >= 0 && std::strcmp(last_font_file, file) == 0) return last_font_id;
    int id = -1;
    for (int i = 0; i < font_id_count && id < 0; i++)
        if (SameNoCase(font_ids[i], file)) id = i;
    if (id < 0) {
        if (font_id_count == MAX_FONT_IDS) {
            TtfError("too many fonts!");
            return 0;
        }
        CopyCut(font_ids[font_id_count], file);
        id = font_id_count++;
    }
    CopyCut(last_font_file, file);
    last_font_id = id;
    return id;
}

int IndexHome(int code, int size, int id)
{
    uint32_t h = uint32_t(code) * 0x9E3779B1u ^ uint32_t(size) * 0x85EBCA77u ^ uint32_t(id) * 0xC2B2AE3Du;
    h ^= h >> 15;
    return int(h & (GLYPH_INDEX - 1));
}

int GlyphHome(const glyph_t& g) { return IndexHome(g.code, g.size, g.font_id); }

int64_t PixelBytes(const glyph_t& g) { return g.pixels ? int64_t(g.width) * g.height * 4 : 0; }

// Takes the slot out of the index, moving later probes back over the hole so
// that every key stays reachable from its home.
void Unindex(int slot)
{
    int hole = GlyphHome(glyphs[slot]);
    while (glyph_index[hole] != slot) {
        if (glyph_index[hole] < 0) return;  // not indexed
        hole = (hole + 1) & (GLYPH_INDEX - 1);
    }
    glyph_index[hole] = -1;
    for (int i = (hole + 1) & (GLYPH_INDEX - 1); glyph_index[i] >= 0; i = (i + 1) & (GLYPH_INDEX - 1)) {
        const int home = GlyphHome(glyphs[glyph_index[i]]);
        // The entry stays unless the hole lies between its home and it.
        const bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays) continue;
        glyph_index[hole] = glyph_index[i];
        glyph_index[i] = -1;
        hole = i;
    }
}

void Index(int slot)
{
    int i = GlyphHome(glyphs[slot]);
    while (glyph_index[i] >= 0) i = (i + 1) & (GLYPH_INDEX - 1);
    glyph_index[i] = slot;
}

void FreeGlyph(int slot)
{
    glyph_t& g = glyphs[slot];
    if (g.used) Unindex(slot);
    glyph_bytes -= PixelBytes(g);
    StackheapFree(g.pixels);
    g = glyph_t{};
}

int FindGlyph(int code, int size, int id)
{
    for (int i = IndexHome(code, size, id); glyph_index[i] >= 0; i = (i + 1) & (GLYPH_INDEX - 1)) {
        const glyph_t& g = glyphs[glyph_index[i]];
        if (g.font_id == id && g.size == size && g.code == code) return glyph_index[i];
    }
    return -1;
}

// A used slot other than `keep`, chosen at random; -1 when there is none.
int VictimSlot(int keep)
{
    for (int tries = 0; tries < 4 * GLYPH_SLOTS; tries++) {
        const int slot = Random() % GLYPH_SLOTS;
        if (slot != keep && glyphs[slot].used) return slot;
    }
    for (int slot = 0; slot < GLYPH_SLOTS; slot++)
        if (slot != keep && glyphs[slot].used) return slot;
    return -1;
}

// Renders the loaded outline of `face` into the slot: a gray pixmap with the
// whole-pixel bounding box at its lower left, then converted to pixels whose
// four bytes each hold the coverage, top row first.
void RenderSingleGlyph(FT_Face face, glyph_t& g, const FT_BBox& box)
{
    int x0 = int(box.xMin / 64), y0 = int(box.yMin / 64);
    int x1 = int(box.xMax / 64), y1 = int(box.yMax / 64);
    int width = x1 - x0 + 1, height = y1 - y0 + 1;
    // One em plus a margin holds any glyph of a sane font; a glyph that
    // reaches further still gets a pixmap that holds its whole box.
    int64_t cols = std::max<int64_t>(face->size->metrics.x_ppem + PIXMAP_MARGIN, width);
    int64_t rows = std::max<int64_t>(face->size->metrics.y_ppem + PIXMAP_MARGIN, height);
    int64_t pitch = (cols + 3) & ~int64_t{3};
    if (pitch * rows > PIXMAP_MAX_BYTES || int64_t(width) * height * 4 > PIXMAP_MAX_BYTES) {
        TtfError("error in Zo_Render_Single_Glyph!");
        return;
    }
    auto* pixmap = static_cast<uint8_t*>(StackheapAlloc(size_t(pitch * rows)));
    auto* pixels = static_cast<uint32_t*>(StackheapAlloc(size_t(width) * height * 4));
    if (!pixmap || !pixels) {
        StackheapFree(pixmap);
        StackheapFree(pixels);
        TtfError("error in Zo_Render_Single_Glyph!");
        return;
    }
    std::memset(pixmap, 0, size_t(pitch * rows));

    // A negative pitch makes the rows run upwards from the buffer's start:
    // row 0 is the bottom row, where the shifted box begins.
    FT_Bitmap target{};
    target.rows = unsigned(rows);
    target.width = unsigned(cols);
    target.pitch = -int(pitch);
    target.buffer = pixmap;
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline* outline = &face->glyph->outline;
    FT_Outline_Translate(outline, -box.xMin, -box.yMin);
    FT_Outline_Get_Bitmap(library, outline, &target);

    for (int r = 0; r < height; r++) {
        const uint8_t* src = pixmap + int64_t(height - 1 - r) * pitch;
        uint32_t* dst = pixels + int64_t(r) * width;
        for (int c = 0; c < width; c++) dst[c] = uint32_t(coverage_map[src[c]]) * 0x01010101u;
    }
    StackheapFree(pixmap);
    g.pixels = pixels;
    g.width = width;
    g.height = height;
    g.x_offset = x0;
    g.y_offset = -y1;
}

// The pixels of the new glyph in `slot` are counted; glyphs chosen at
// random make room until the cache is within its bytes again.
void KeepWithinBytes(int slot)
{
    glyph_bytes += PixelBytes(glyphs[slot]);
    while (glyph_bytes > GLYPH_CACHE_BYTES) {
        const int victim = VictimSlot(slot);
        if (victim < 0) break;
        FreeGlyph(victim);
    }
}

int RenderGlyph(int code, int size, font_entry_t& entry, int id)
{
    font_t& font = entry.font;
    int slot = -1;
    for (int i = 0; i < GLYPH_SLOTS && slot < 0; i++)
        if (!glyphs[i].used) slot = i;
    if (slot < 0) {
        slot = VictimSlot(-1);
        FreeGlyph(slot);
    }
    glyph_t& g = glyphs[slot];
    g.used = 1;
    g.font_id = id;
    g.size = size;
    g.code = code;
    Index(slot);

    FT_Face face = font.face;
    // Setting the size runs the font's size program, the hinting's costliest
    // step: only when the face is at another size.
    if (!face || (font.point_size != size && FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, DPI, DPI) != 0)) {
        font.point_size = 0;
        FontDamaged(entry, code, "it cannot be set in this size for");
        return slot;
    }
    font.point_size = size;
    font.x_ppem = face->size->metrics.x_ppem;
    font.y_ppem = face->size->metrics.y_ppem;

    FT_CharMap unicode = nullptr;
    for (int i = 0; i < face->num_charmaps && !unicode; i++) {
        FT_CharMap m = face->charmaps[i];
        if ((m->platform_id == 3 && m->encoding_id == 1) || (m->platform_id == 0 && m->encoding_id == 0)) unicode = m;
    }
    if (!unicode || FT_Set_Charmap(face, unicode) != 0) {
        FontDamaged(entry, code, "its Unicode table does not load for");
        return slot;
    }
    // Codes 128..255 are Latin-1, which is Unicode's U+0080..U+00FF.
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FontDamaged(entry, code, "the outline does not load for");
        return slot;
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    box.xMin &= ~FT_Pos{63};
    box.yMin &= ~FT_Pos{63};
    box.xMax = (box.xMax + 63) & ~FT_Pos{63};
    box.yMax = (box.yMax + 63) & ~FT_Pos{63};
    RenderSingleGlyph(face, g, box);
    g.advance = int(std::trunc(double(face->glyph->advance.x) / 64.0 + 0.5));
    KeepWithinBytes(slot);
    return slot;
}

// Draws the glyph with its pen at (x, y) of the buffer, clipped to it. A
// glyph without pixels failed to render, which was reported then: it draws
// nothing.
void Renderzochar(uint32_t* buffer, int width, int height, const glyph_t& g, int x, int y, int r, int gr, int b)
{
    if (!g.pixels) return;
    int gx = x + g.x_offset, gy = y + g.y_offset;
    if (r >= 255 && gr >= 255 && b >= 255) {
        AddBMPClipped(buffer, width, height, gx, gy, g.pixels, g.width, g.height);
        return;
    }
    int cx0 = std::max(0, -gx), cy0 = std::max(0, -gy);
    int cx1 = std::min(g.width, width - gx), cy1 = std::min(g.height, height - gy);
    uint32_t cr = uint32_t(std::clamp(r, 0, 255)), cg = uint32_t(std::clamp(gr, 0, 255)),
             cb = uint32_t(std::clamp(b, 0, 255));
    for (int row = cy0; row < cy1; row++) {
        const uint32_t* src = g.pixels + int64_t(row) * g.width;
        uint32_t* dst = buffer + int64_t(gy + row) * width + gx;
        for (int col = cx0; col < cx1; col++) {
            uint32_t a = src[col] & 0xff;
            uint32_t p = dst[col];
            uint32_t pr = (p >> 16) & 0xff, pg = (p >> 8) & 0xff, pb = p & 0xff;
            pr = (pr * (255 - a) + cr * a) >> 8;
            pg = (pg * (255 - a) + cg * a) >> 8;
            pb = (pb * (255 - a) + cb * a) >> 8;
            dst[col] = (pr << 16) | (pg << 8) | pb;
        }
    }
}

// The glyph of `code` for the given key, rendered when not cached; -1 when
// there is no usable font.
int GetGlyph(int code, int size, int font, int id)
{
    int slot = FindGlyph(code, size, id);
    if (slot < 0) slot = RenderGlyph(code, size, fonts[font], id);
    return slot;
}

bool ValidFont(int font) { return library && font >= 0 && font < font_count; }

}  // namespace

int InitTextEngine()
{
    if (library) CloseTextEngine();
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        TtfError("Error while initializing truetype engine");
        return 0;
    }
    // FreeType renders 256 gray values; the output keeps five of them.
    for (int v = 0; v < 256; v++) coverage_map[v] = LEVELS[(v * 4 + 127) / 255];
    std::fill(std::begin(glyph_index), std::end(glyph_index), -1);
    for (glyph_t& g : glyphs) g = glyph_t{};
    glyph_bytes = 0;
    return 1;
}

void CloseTextEngine()
{
    for (int i = 0; i < GLYPH_SLOTS; i++)
        if (glyphs[i].used || glyphs[i].pixels) FreeGlyph(i);
    for (int i = 0; i < font_count; i++)
        if (fonts[i].font.face) FT_Done_Face(fonts[i].font.face);
    failed_font_count = 0;
    for (font_entry_t& f : fonts) f = font_entry_t{};
    font_count = 0;
    font_id_count = 0;
    last_font_id = -1;
    text_state.font = -1;
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

void InitFont(uint32_t* buffer, int width, int height)
{
    text_state_t& s = text_state;
    s.buffer = buffer;
    s.width = width;
    s.height = height;
    s.left = 0;
    s.top = 0;
    s.right = width;
    s.bottom = height;
    s.x = 0;
    s.y = 0;
    s.size = 10;
    s.r = s.g = s.b = 255;
    for (int i = 0; i < font_count; i++) fonts[i].font.reported = false;
}

std::string FontFileName(std::string_view family, int bold, int italic)
{
    const char* suffix = bold && italic ? "Z" : bold ? "B" : italic ? "I" : "";
    std::string file(family.substr(0, TEXT_NAME - 1));
    file += suffix;
    file += ".TTF";
    return file.substr(0, TEXT_NAME - 1);
}

int ReadFontFile(const char* file, std::vector<uint8_t>* bytes)
{
    char path[1024];
    if (FindFileNoCase(file, path, sizeof path)) return ReadDataFile(path, bytes);
    pFILE* member = OpenFontMember(file);
    const int ok = ReadDataFile(member, bytes);  // also for none: the refusal is this read's
    pfclose(member);
    return ok;
}

int SetFont(std::string_view name, int bold, int italic)
{
    text_state_t& s = text_state;
    // The family may be the state's own field (a style being restored):
    // compose the file first, copy with an overlapping move.
    const std::string file = FontFileName(name, bold, italic);
    CopyCut(s.family, name);
    CopyCut(s.fontfile, file);

    for (int i = 0; i < font_count; i++) {
        if (SameNoCase(fonts[i].file, s.fontfile)) {
            s.font = i;
            ReportDamagedFont(fonts[i]);
            return 1;
        }
    }
    if (font_count == MAX_FONTS) {
        AuaError("Too many fonts loaded!");
        return 0;
    }
    // A file that failed before is tried again (it may have been mended
    // since) but reported only once.
    int failed = -1;
    for (int i = 0; i < failed_font_count && failed < 0; i++)
        if (SameNoCase(failed_fonts[i], s.fontfile)) failed = i;
    font_entry_t& entry = fonts[font_count];
    char why[600];
    if (!OpenFont(s.fontfile, bold, italic, &entry.font, why, sizeof why)) {
        if (failed >= 0) return 0;
        if (const char* missing = MissingFontStyle(s.family, bold, italic))
            std::snprintf(why, sizeof why, "Could not load font: %s", missing);
        if (failed_font_count < MAX_FAILED_FONTS) CopyCut(failed_fonts[failed_font_count++], s.fontfile);
        // One report naming the file and the reason.
        char buf[1024];
        std::snprintf(buf, sizeof buf, "can't load font '%s' (bold=%i, italic=%i, file='%s')! %s", s.family, bold,
                      italic, s.fontfile, why);
        // A missing file: the folder it was looked for in, on a line of its own.
        AuaErrorWith(buf, FontFileThere(s.fontfile) ? nullptr : FileProblem(s.fontfile).c_str());
        return 0;
    }
    if (failed >= 0) {
        std::memmove(failed_fonts[failed], failed_fonts[failed + 1],
                     sizeof failed_fonts[0] * size_t(failed_font_count - failed - 1));
        failed_font_count--;
    }
    CopyCut(entry.file, s.fontfile);
    s.font = font_count++;
    return 1;
}

const char* MissingFontStyle(std::string_view family, int bold, int italic)
{
    static char text[512];
    char name[TEXT_NAME];
    CopyCut(name, family);
    const std::string file = FontFileName(name, bold, italic), regular = FontFileName(name, 0, 0);
    if ((!bold && !italic) || FontFileThere(file.c_str()) || !FontFileThere(regular.c_str())) return nullptr;
    std::snprintf(text, sizeof text, "the family '%s' has no %s style: %s is missing (%s is there)", name,
                  bold && italic ? "bold italic"
                  : bold         ? "bold"
                                 : "italic",
                  file.c_str(), regular.c_str());
    return text;
}

void SetFontSize(int points) { text_state.size = points; }

void Gotoxy(int x, int y)
{
    text_state.x = x;
    text_state.y = y;
}

void SetFontColor(int r, int g, int b)
{
    text_state.r = r;
    text_state.g = g;
    text_state.b = b;
}

void NewLine()
{
    text_state.x = 0;
    text_state.y += text_state.size + 5;
}

int TextWidth(std::string_view text)
{
    const text_state_t& s = text_state;
    if (!ValidFont(s.font)) return 0;
    ReportDamagedFont(fonts[s.font]);
    int id = FontId(s.fontfile);
    int width = 0;
    for (char ch : text) {
        int slot = GetGlyph((unsigned char)ch, s.size, s.font, id);
        width += glyphs[slot].advance;
    }
    return width;
}

int DrawText(uint32_t* buffer, std::string_view text, int x, int y, int size, int underline, int width, int height,
             int r, int g, int b, int font, const char* fontfile)
{
    if (!ValidFont(font) || !buffer) return x;
    ReportDamagedFont(fonts[font]);
    int id = FontId(fontfile);
    uint32_t line = (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
                    uint32_t(std::clamp(b, 0, 255));
    for (char ch : text) {
        int code = (unsigned char)ch;
        int slot = GetGlyph(code, size, font, id);
        const glyph_t& glyph = glyphs[slot];
        Renderzochar(buffer, width, height, glyph, x, y, r, g, b);
        int row = y + 2;
        if (underline && code != ' ' && row >= 0 && row < height) {
            int from = std::max(x, 0), to = std::min(x + glyph.advance, width);
            for (int px = from; px < to; px++) buffer[int64_t(row) * width + px] = line;
        }
        x += glyph.advance;
    }
    return x;
}

void Write(std::string_view text)
{
    text_state_t& s = text_state;
    int start_x = s.x;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(" \r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(pos, end - pos);
        if (s.left + s.x + TextWidth(word) > s.right) NewLine();
        s.x = DrawText(s.buffer, word, s.left + s.x, s.top + s.y, s.size, s.underline, s.width, s.height, s.r, s.g, s.b,
                       s.font, s.fontfile) -
              s.left;
        if (end < text.size()) {
            char sep = text[end];
            if (sep == '\r' || sep == '\n') NewLine();
            if (sep == ' ')
                s.x = DrawText(s.buffer, " ", s.left + s.x, s.top + s.y, s.size, 0, s.width, s.height, s.r, s.g, s.b,
                               s.font, s.fontfile) -
                      s.left;
            end++;
        }
        pos = end;
    }
    if (write_box_hook) write_box_hook(start_x, s.y - s.size, s.x, s.y + 5);
}

void SetWriteBoxHook(write_box_hook_t hook) { write_box_hook = hook; }

void EmptyGlyphCache()
{
    for (int i = 0; i < GLYPH_SLOTS; i++)
        if (glyphs[i].used || glyphs[i].pixels) FreeGlyph(i);
}

std::vector<std::string> FailedFonts()
{
    return std::vector<std::string>(std::begin(failed_fonts), std::begin(failed_fonts) + failed_font_count);
}

void ForgetFailedFonts(const std::vector<std::string>& files)
{
    int kept = 0;
    for (int i = 0; i < failed_font_count; i++)
        if (std::find(files.begin(), files.end(), failed_fonts[i]) == files.end())
            std::memmove(failed_fonts[kept++], failed_fonts[i], sizeof failed_fonts[0]);
    failed_font_count = kept;
}

int DamagedFontReports() { return damaged_font_reports; }

glyph_cache_stats_t GlyphCacheStats()
{
    glyph_cache_stats_t st;
    for (const glyph_t& g : glyphs) {
        if (g.used) st.used++;
        if (g.used && g.pixels) st.with_pixels++;
        if (g.used) st.pixel_bytes += PixelBytes(g);
    }
    for (int ref : glyph_index) {
        if (ref < 0) continue;
        st.references++;
        const glyph_t& g = glyphs[ref];
        if (!g.used || FindGlyph(g.code, g.size, g.font_id) != ref) st.stale_references++;
    }
    return st;
}
