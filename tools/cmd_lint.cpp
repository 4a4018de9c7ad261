// vusk-tool lint: checks a magazine as its readers will meet it. First the
// files start-up needs (all of them, so one run names every one missing),
// then the configuration, the menu, the music, the effects and the outro,
// then every article: its text as bytes (line ends, encoding, tags, colours,
// glyphs, links) and every page laid out as the viewer lays it out when the
// reader turns from page 1.
//
// Every message is "FILE[:LINE]: [page N: ]text", lines and pages counted
// from 1 as an editor and the reader count them. The checks are two lists
// below (magazine checks and article checks); a new check is one function
// and one row.
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "engine3d/keyframes.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "gfx/image.h"
#include "mag/aua_layout.h"
#include "mag/aua_markup.h"
#include "mag/config.h"
#include "mag/menu.h"
#include "mag/text.h"
#include "mag/viewer.h"
#include "platform/excerpt.h"
#include "platform/headless.h"
#include "platform/link_policy.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/pictures.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "tools/aua_scan.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"
#include "tools/lint.h"
#include "tools/page_fit.h"
#include "tools/proof.h"

namespace {

int errors = 0;
int warnings = 0;
size_t boxes_seen = 0;
std::function<void(const lint_message_t&)> sink;

void Report(const lint_message_t& m)
{
    (m.warning ? warnings : errors)++;
    if (sink)
        sink(m);
    else
        std::printf("%s\n", TerminalText(LintFormat(m)).c_str());
}

std::string Plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

bool Readable(const char* name)
{
    pFILE* f = pfopen(name, "rb");
    if (!f) return false;
    pfclose(f);
    return true;
}

bool OnDisk(const std::string& name)
{
    char path[1024];
    return FindFileNoCase(name.c_str(), path, sizeof path) != 0;
}

// The data file's bytes; false when it does not open or is too large.
bool ReadData(const char* name, std::string* out)
{
    std::vector<uint8_t> bytes;
    if (!ReadDataFile(name, &bytes)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// Why an article that is there did not load: too large (the last read says
// so), else memory.
std::string ArticleUnloadable()
{
    const std::string refused = DataFileRefusal("articles");
    return "cannot be loaded: " + (refused.empty() ? std::string("out of memory") : refused);
}

// What the reader would have seen in error boxes since the last call: the
// errors the text output and the markup recorded outside a page's layout
// (font engine errors, a font the menu cannot open), then the boxes the
// platform logged (fatal reports), reported at `file`.
void ReportBoxes(const std::string& file, int line, int page)
{
    std::vector<aua_error_t> recorded;
    AuaTakeErrors(&recorded);
    for (const aua_error_t& e : recorded) {
        std::string text = e.box;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        LintError(file, line, page, text);
    }
    const auto& boxes = HeadlessMessageBoxes();
    if (boxes.size() < boxes_seen) boxes_seen = 0;
    for (; boxes_seen < boxes.size(); boxes_seen++) {
        std::string text = boxes[boxes_seen].text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        LintError(file, line, page, text);
    }
}

// ---- Fonts, opened once each for the glyph checks.

FT_Library ft = nullptr;
std::map<std::string, FT_Face> faces;                 // by font file name; null: cannot be opened
std::map<std::string, std::vector<uint8_t>> members;  // the bytes of the fonts, which their faces read

// The font as the text output finds it: loose, else a member of the archive.
FT_Face Face(const std::string& file)
{
    auto it = faces.find(file);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    FT_Error error = 1;
    std::vector<uint8_t> bytes;
    if (ft && ReadFontFile(file.c_str(), &bytes)) {
        const std::vector<uint8_t>& kept = members[file] = std::move(bytes);
        error = FT_New_Memory_Face(ft, kept.data(), FT_Long(kept.size()), 0, &face);
    }
    if (error) {
        face = nullptr;
    } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face);
        face = nullptr;
    }
    faces[file] = face;
    return face;
}

// Whether the font draws character `c` (a Latin-1 code) with a glyph of its
// own; the text output draws a missing one as the font's box. Unknown fonts
// count as drawing everything (their absence is reported elsewhere).
bool HasGlyph(const std::string& file, unsigned char c)
{
    FT_Face face = Face(file);
    return !face || FT_Get_Char_Index(face, FT_ULong(c)) != 0;
}

void CloseFonts()
{
    for (auto& [name, face] : faces)
        if (face) FT_Done_Face(face);
    faces.clear();
    members.clear();
    if (ft) FT_Done_FreeType(ft);
    ft = nullptr;
}

std::string CharName(unsigned char c)
{
    char buf[32];
    if (c >= 0x20 && c < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c' (code %u)", c, c);
    else
        std::snprintf(buf, sizeof buf, "the byte %u (0x%02X)", c, c);
    return buf;
}

// Byte sequences that are valid UTF-8 for characters beyond ASCII: a text
// saved as UTF-8, which the magazine reads as Latin-1.
struct utf8_found_t {
    int count = 0;      // such sequences
    int first = -1;     // offset of the first
    std::string raw;    // its bytes, as the reader shows them (Latin-1)
    std::string meant;  // the character it stands for, in Latin-1 (or "U+XXXX")
    std::string Shows() const { return "'" + meant + "' shows as '" + raw + "'"; }
};

utf8_found_t FindUtf8(std::string_view t)
{
    utf8_found_t found;
    for (size_t i = 0; i < t.size(); i++) {
        const unsigned char c = (unsigned char)t[i];
        const size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
        if (!more || i + more >= t.size()) continue;
        uint32_t code = c & (0x3F >> more);
        bool valid = true;
        for (size_t k = 1; k <= more; k++) {
            const unsigned char d = (unsigned char)t[i + k];
            valid = valid && (d & 0xC0) == 0x80;
            code = (code << 6) | (d & 0x3F);
        }
        if (!valid) continue;
        if (found.count++ == 0) {
            found.first = int(i);
            found.raw = t.substr(i, more + 1);
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code));
            found.meant = code <= 0xFF ? std::string(1, char(code)) : std::string(hex);
        }
        i += more;
    }
    return found;
}

// ---- The configuration, read again line by line the way the table is
// filled, to know each entry's line and what the table cut off.

struct cfg_entry_t {
    int line = 0;
    std::string word1, word2, text;  // as written, not cut
    bool word2_elsewhere = false;    // the second word came from a later line
};

struct magazine_t {
    std::vector<cfg_entry_t> entries;  // every entry, also past the table's end
    std::set<std::string> topic_keys;  // lower case
};
magazine_t mag;

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

void ReadConfigLines()
{
    mag = magazine_t{};
    std::string bytes;
    ReadData("vusk.cfg", &bytes);
    size_t pos = 0;
    int line = 1;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    auto skip = [&] {
        while (pos < bytes.size() && space(bytes[pos])) {
            char c = bytes[pos++];
            if (c == '\n' || (c == '\r' && (pos >= bytes.size() || bytes[pos] != '\n'))) line++;
        }
    };
    auto word = [&] {
        size_t start = pos;
        while (pos < bytes.size() && !space(bytes[pos])) pos++;
        return bytes.substr(start, pos - start);
    };
    for (;;) {
        skip();
        cfg_entry_t e;
        e.line = line;
        e.word1 = word();
        if (e.word1.empty()) break;
        int before = line;
        skip();
        e.word2 = word();
        e.word2_elsewhere = line != before || e.word2.empty();
        while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) pos++;
        size_t start = pos;
        while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') pos++;
        e.text = bytes.substr(start, pos - start);
        if (pos < bytes.size()) {
            if (bytes[pos] == '\n' || pos + 1 >= bytes.size() || bytes[pos + 1] != '\n') line++;
            pos++;
        }
        mag.entries.push_back(e);
    }
    for (size_t i = 0; i < mag.entries.size() && i < size_t(CFG_MAX_LINES); i++)
        if (SameNoCase(mag.entries[i].word1, "topic"))
            mag.topic_keys.insert(Lower(mag.entries[i].word2.substr(0, CFG_FIELD - 1)));
}

// The entry of table line `index`.
const cfg_entry_t& Entry(int index)
{
    static const cfg_entry_t none;
    return index >= 0 && size_t(index) < mag.entries.size() ? mag.entries[size_t(index)] : none;
}

// ---- What start-up loads before the menu: each missing or damaged file is
// named with what it is for.

struct start_file_t {
    const char* name;
    const char* purpose;
    bool (*loads)(const char* name);  // null: only needs to open
};

// What the decoder drew around in the picture just loaded, as an error
// ("[SUBJECT ]damaged (WHAT): CONSEQUENCE"): the reader sees it so.
void ReportDamage(const std::string& file, int line, int page, const std::string& subject,
                  const std::string& consequence)
{
    if (*PictureDamage()) LintError(file, line, page, subject + "damaged (" + PictureDamage() + "): " + consequence);
}

// A picture loads within its use's bound (the reader's own): its damage is
// reported as it loads.
bool LoadsWithin(const char* name, const picture_limit_t& limit, const char* what)
{
    bitmap_t b = LoadBitmap32(name, limit);
    StackheapFree(b.pixels);
    if (b.pixels) ReportDamage(name, 0, 0, "", what);
    return b.pixels != nullptr;
}

bool LoadsImage(const char* name) { return LoadsWithin(name, PICTURE_ANY, "the reader sees it so"); }

bool LoadsTexture(const char* name) { return LoadsWithin(name, TEXTURE_LIMIT, "the outro draws it so"); }

// A shared picture at the size the screens draw it.
bool LoadsShared(const char* name)
{
    for (const shared_picture_t& p : shared_pictures)
        if (!std::strcmp(p.file, name)) return LoadsWithin(name, SharedPictureLimit(p), "every screen shows it so");
    return LoadsImage(name);
}

// The clock as the menu cuts it into digits.
bool LoadsClock(const char* name)
{
    const bool loads = std::strcmp(name, CLOCK_FONT_FILE) == 0 && LoadClockFont();
    FreeClockFont();
    if (loads) ReportDamage(name, 0, 0, "", "the clock shows it so");
    return loads;
}

bool LoadsFont(const char* name) { return Face(name) != nullptr; }

const start_file_t start_files[] = {
    {"vusk.cfg", "the configuration: topics, articles, music and effects", nullptr},
    {"_clkfont.bmp", "the clock's ten digits side by side", LoadsClock},
    {"_full.jpg", "the background of every screen (640 x 480)", LoadsShared},
    {"_help1.jpg", "the menu's help strip at the bottom (640 x 80)", LoadsShared},
    {"_help2.jpg", "the article screen's help strip (640 x 80)", LoadsShared},
    {"_topbar.jpg", "the article screen's top bar (640 x 20)", LoadsShared},
    {"lens.bmp", "the outro's lens flare: the 3D engine does not start without it", LoadsTexture},
    {"vuskspac.p3d", "the outro's scene", nullptr},
    {"vuskspac.pkf", "the outro's camera path", nullptr},
};

// The menu's two fonts, loose beside vusk.dat or inside it.
const start_file_t start_fonts[] = {
    {"verdana.TTF", "the font of the menu, the top bar and the article list", LoadsFont},
    {"verdanaB.TTF", "the bold of the article list", LoadsFont},
};

// Returns the number of files start-up cannot do without that are missing.
int CheckStartFiles()
{
    int fatal = 0;
    for (const start_file_t& f : start_files) {
        if (!Readable(f.name)) {
            LintError(f.name, 0, 0, std::string("missing: ") + f.purpose);
            fatal++;
        } else if (f.loads && !f.loads(f.name)) {
            const std::string why = ImageProblem();
            LintError(f.name, 0, 0, "cannot be loaded, " + (why.empty() ? "too small" : why) + ": " + f.purpose);
            fatal++;
        }
    }
    for (const start_file_t& f : start_fonts) {
        if (!OnDisk(f.name) && !Readable(f.name)) {
            LintError(f.name, 0, 0, std::string("missing (neither beside vusk.dat nor in it): ") + f.purpose);
            fatal++;
        } else if (!f.loads(f.name)) {
            LintError(f.name, 0, 0, std::string("not a font the text output can open: ") + f.purpose);
            fatal++;
        }
    }
    return fatal;
}

// ---- Magazine checks.

void CheckConfigLines()
{
    int musics = 0;
    std::set<std::string> sounds;
    for (size_t i = 0; i < mag.entries.size(); i++) {
        const cfg_entry_t& e = mag.entries[i];
        if (i == size_t(CFG_MAX_LINES)) {
            LintError("vusk.cfg", e.line, 0,
                      "the configuration holds " + std::to_string(CFG_MAX_LINES) +
                          " lines: this line and every later one are ignored");
            break;
        }
        if (e.word2.empty()) {
            LintError("vusk.cfg", e.line, 0,
                      Quoted(e.word1) + " stands alone at the end: a line needs two words at least");
            continue;
        }
        if (e.word2_elsewhere) {
            LintError("vusk.cfg", e.line, 0,
                      Quoted(e.word1) + " stands alone: the next line's first word " + Quoted(e.word2) +
                          " is taken as its second word, and that line is lost");
            continue;
        }
        for (const std::string* w : {&e.word1, &e.word2})
            if (w->size() > size_t(CFG_FIELD - 1))
                LintError("vusk.cfg", e.line, 0,
                          Quoted(*w) + " is longer than " + std::to_string(CFG_FIELD - 1) + " characters: only '" +
                              w->substr(0, CFG_FIELD - 1) + "' is read");
        const bool topic = SameNoCase(e.word1, "topic");
        if (e.word1[0] == '!') {
            if (SameNoCase(e.word1, "!music") && SameNoCase(e.word2, "main")) {
                if (++musics == 2) LintError("vusk.cfg", e.line, 0, "a second '!music main' line: it is ignored");
            } else if (SameNoCase(e.word1, "!sound") &&
                       (SameNoCase(e.word2, "article") || SameNoCase(e.word2, "page") || SameNoCase(e.word2, "back"))) {
                if (!sounds.insert(Lower(e.word2)).second)
                    LintError("vusk.cfg", e.line, 0, "a second '!sound " + e.word2 + "' line: it is ignored");
            } else {
                LintError("vusk.cfg", e.line, 0,
                          "unknown line " + Quoted(e.word1 + " " + e.word2) +
                              ": the magazine knows '!music main FILE' and '!sound article|page|back FILE'");
            }
        } else if (topic) {
            if (e.text.size() > size_t(CFG_FIELD - 1)) {
                std::string shown = e.text.substr(0, CFG_FIELD - 1);
                bool mid_word = e.text[size_t(CFG_FIELD - 1)] != ' ' && shown.back() != ' ';
                LintError("vusk.cfg", e.line, 0,
                          "the menu shows only the first " + std::to_string(CFG_FIELD - 1) +
                              " characters of this title: '" + shown + "'" + (mid_word ? ", cut mid-word" : ""));
            }
        } else if (!mag.topic_keys.count(Lower(e.word1.substr(0, CFG_FIELD - 1)))) {
            LintError("vusk.cfg", e.line, 0,
                      Quoted(e.word2) + " belongs to " + Quoted(e.word1) + ", but no " +
                          Quoted("topic " + e.word1 + " ...") + " line declares it: no reader can open it");
        } else if (e.text.size() > size_t(CFG_FIELD - 1)) {
            LintError("vusk.cfg", e.line, 0,
                      "the list text is longer than " + std::to_string(CFG_FIELD - 1) + " characters: only '" +
                          e.text.substr(0, CFG_FIELD - 1) + "' is shown");
        }
    }
}

// Glyphs of the texts the furniture draws (verdana, and the bold of the
// current article in the list).
void CheckFurnitureGlyphs(const cfg_entry_t& e, const char* font)
{
    std::set<unsigned char> seen;
    for (unsigned char c : std::string_view(e.text).substr(0, CFG_FIELD - 1))
        if (c != '~' && c > ' ' && !HasGlyph(font, c) && seen.insert(c).second)
            LintError("vusk.cfg", e.line, 0, CharName(c) + " has no glyph in " + font + ": it is drawn as a box");
}

// The menu box sits in the middle of the screen, one line of 14 pixels a
// topic, between the screen's top and the help strip.
void CheckMenu()
{
    int topics = MenuTopicCount();
    if (topics == 0) {
        LintError("vusk.cfg", 0, 0, "no topic lines: the menu has nothing to open");
        return;
    }
    if (topics * 14 + 40 > 400)
        LintError("vusk.cfg", 0, 0,
                  Plural(topics, "topic") + ": the menu holds about 25; the list runs into the help strip");
    InitFont(nullptr, _W, _H);
    SetFont("verdana", 0, 0);
    SetFontSize(10);
    for (int t = 0; t < topics; t++) {
        const cfg_entry_t& e = Entry(FindTopic(t));
        const char* title = cfg_lines[FindTopic(t)].text;
        if (TextWidth(title) > _W - 40)
            LintError("vusk.cfg", e.line, 0,
                      "the title is " + std::to_string(TextWidth(title)) + " pixels wide: the menu shows " +
                          std::to_string(_W - 40) + " at most");
        CheckFurnitureGlyphs(e, "verdana.TTF");
        if (CountEntries(cfg_lines[FindTopic(t)].word2) == 0)
            LintError("vusk.cfg", e.line, 0,
                      std::string("topic '") + cfg_lines[FindTopic(t)].word2 + "' has no articles");
    }
}

// An article's list text: in the help strip the title (bold when it is the
// one being read) starts at 180 and the right part ends at 470, left of the
// strip's key column at 478; in the top bar the title starts at 60 and the
// right part ends at 370.
void CheckListText(const cfg_entry_t& e, const cfg_line_t& line)
{
    constexpr int GAP = 6;
    char left[CFG_FIELD], right[CFG_FIELD];
    SplitTitle(line.text, left, right);
    InitFont(nullptr, _W, _H);
    SetFontSize(10);
    SetFont("verdana", 0, 0);
    int wl = TextWidth(left), wr = TextWidth(right);
    SetFont("verdana", 1, 0);
    int wb = TextWidth(left);
    SetFont("verdana", 0, 0);
    const bool has_right = right[0] != 0;
    std::string problem;
    if (has_right && 180 + wb + GAP > 470 - wr)
        problem = std::string("in the help strip the title '") + left + "' runs into '" + right + "'";
    else if (!has_right && 180 + wb > 470)
        problem = std::string("in the help strip the title '") + left + "' runs into the keys at its right";
    else if (has_right && 60 + wl + GAP > 370 - wr)
        problem = std::string("in the top bar the title '") + left + "' runs into '" + right + "'";
    if (!problem.empty())
        LintError("vusk.cfg", e.line, 0,
                  problem + " (" + std::to_string(470 - 180 - GAP) + " pixels for both parts in bold; these take " +
                      std::to_string(wb + wr) + ")");
    CheckFurnitureGlyphs(e, "verdana.TTF");
    CheckFurnitureGlyphs(e, "verdanaB.TTF");
}

int CfgLineOf(const char* word1, const char* word2)
{
    for (size_t i = 0; i < mag.entries.size() && i < size_t(CFG_MAX_LINES); i++)
        if (SameNoCase(mag.entries[i].word1, word1) && SameNoCase(mag.entries[i].word2, word2))
            return mag.entries[i].line;
    return 0;
}

void CheckMusic()
{
    if (!*music_file) return;  // no music is allowed
    int line = CfgLineOf("!music", "main");
    if (!OnDisk(music_file)) {
        LintError("vusk.cfg", line, 0,
                  std::string("music module '") + music_file +
                      "' not found on disk: the sound kit reads it loose beside vusk.dat, never from the archive");
        return;
    }
    bool mixer = InitSoundOffline() == 1;
    if (mixer && !StartMusicFile(music_file))
        LintError("vusk.cfg", line, 0,
                  std::string("music module '") + music_file +
                      "' cannot be loaded (damaged, or not a module the player reads): the magazine stops at start-up");
    if (mixer) {
        StopMusic();
        CloseSound();
    }
}

void CheckSounds()
{
    struct {
        const char* kind;
        const char* name;
    } sounds[] = {{"article", sound_article}, {"page", sound_page}, {"back", sound_back}};
    bool mixer = InitSoundOffline() == 1;
    for (const auto& s : sounds) {
        if (!*s.name) {
            LintError("vusk.cfg", 0, 0, std::string("no \"!sound ") + s.kind + "\" line: start-up fails with sound on");
            continue;
        }
        int line = CfgLineOf("!sound", s.kind);
        if (!Readable(s.name)) {
            LintError("vusk.cfg", line, 0, std::string("sound effect '") + s.name + "' not found");
            continue;
        }
        sfx_t effect;
        if (mixer && !LoadSfx(effect, s.name))
            LintError(
                "vusk.cfg", line, 0,
                std::string("sound effect '") + s.name + "': " + SfxLoadProblem() + ": start-up fails with sound on");
        FreeSfx(effect);
    }
    if (mixer) CloseSound();
}

// The pictures of the textures and maps a loaded scene uses: damage the
// decoder drew around is an error, a size the loader had to scale to
// powers of two a warning.
void CheckTexturePictures(const zo3d_t& scene)
{
    std::set<int> seen;
    for (int i = 0; i < SceneCount(scene); i++) {
        const object3d_t& o = scene.objects[i];
        if (o.kind != OBJ_MODEL || !o.data) continue;
        const model_t* m = static_cast<const model_t*>(o.data);
        for (int k = 0; k < m->nfaces; k++)
            for (int which = 0; which < 2; which++) {
                const int index = which ? m->faces[k].map : m->faces[k].tex;
                if (index <= TEX_SHADOW || !seen.insert(index).second) continue;
                const texture_t& t = textures[index];
                const std::string file = std::string(which ? m->faces[k].mapname : m->faces[k].texname) + ".bmp";
                const std::string what = std::string(which ? "the map" : "the texture") + " of object " +
                                         std::to_string(i) + " in the outro";
                if (Readable(file.c_str())) {
                    bitmap_t b = LoadPicture(file.c_str(), IMAGE_BMP, TEXTURE_LIMIT);
                    StackheapFree(b.pixels);
                    if (b.pixels) ReportDamage(file, 0, 0, "", what + " is drawn so");
                }
                if (t.source_width != t.width || t.source_height != t.height)
                    LintWarning(file, 0, 0,
                                std::to_string(t.source_width) + " x " + std::to_string(t.source_height) + ", " + what +
                                    ": sides not powers of two, so the outro scales it to " + std::to_string(t.width) +
                                    " x " + std::to_string(t.height) + " (sharper when made at that size)");
            }
    }
}

// The outro as start-up loads it; a texture the scene names that does not
// load is silently replaced by the standard texture, so it is named here.
void CheckOutro()
{
    for (const char* optional : {"standard.bmp", "zs_mask.bmp"})
        if (Readable(optional) && !LoadsTexture(optional))
            LintError(
                optional, 0, 0,
                std::string("cannot be loaded, ") + ImageProblem() + ": the engine uses a made-up picture instead");
    stdout_capture_t capture;
    int engine = InitEngine(_W, _H);
    static zo3d_t scene;
    int loaded = engine ? LoadScene(&scene, "vuskspac.p3d") : 0;
    static campath_t camera;
    int keys = LoadKeyframes(&camera, "vuskspac.pkf");
    std::string said = capture.End();
    if (!engine) {
        LintError("lens.bmp", 0, 0, "the 3D engine does not start" + (said.empty() ? "" : ": " + said));
    } else if (!loaded && *SceneProblemFile()) {
        const char* why = TextureProblem(SceneProblemFile());
        LintError(SceneProblemFile(), 0, 0,
                  std::string(*why ? why : "loads, but the scene cannot use it") + ": the outro's scene does not load" +
                      (said.empty() ? "" : " (" + said + ")") + ": the magazine stops at start-up");
    } else if (!loaded) {
        LintError("vuskspac.p3d", 0, 0,
                  "the outro's scene does not load" + (said.empty() ? "" : " (" + said + ")") +
                      ": the magazine stops at start-up");
    } else {
        CheckTexturePictures(scene);
        std::set<std::string> named;
        for (int i = 0; i < SceneCount(scene); i++) {
            const object3d_t& o = scene.objects[i];
            if (o.kind != OBJ_MODEL || !o.data) continue;
            const model_t* m = static_cast<const model_t*>(o.data);
            for (int k = 0; k < m->nfaces; k++) {
                const face_t& f = m->faces[k];
                for (int which = 0; which < 2; which++) {
                    const char* name = which ? f.mapname : f.texname;
                    int index = which ? f.map : f.tex;
                    if (!name[0] || index != 0 || !named.insert(std::string(name) + (which ? "/map" : "")).second)
                        continue;
                    std::string file = std::string(name) + ".bmp";
                    const std::string why = TextureProblem(file.c_str());
                    LintError(file, 0, 0,
                              (Readable(file.c_str()) ? "cannot be loaded, " + why : std::string("missing")) +
                                  ": the outro's scene names it as " + (which ? "the 8-bit map" : "the texture") +
                                  " of object " + std::to_string(i) + ", which shows the standard texture instead");
                }
            }
        }
    }
    if (!keys)
        LintError("vuskspac.pkf", 0, 0,
                  "the outro's camera path does not load" + (said.empty() ? "" : " (" + said + ")") +
                      ": the magazine stops at start-up");
    stdout_capture_t quiet;  // the engine's notes on what it frees
    FreeScene(&scene);
    if (engine) FreeEngine();
}

// A configuration saved as UTF-8: its titles show odd characters in the menu.
void CheckConfigEncoding()
{
    std::string bytes;
    if (!ReadData("vusk.cfg", &bytes)) return;
    const utf8_found_t u = FindUtf8(bytes);
    if (u.count == 0) return;
    // The word it stands in, as meant and as shown.
    size_t b = size_t(u.first), e = b;
    while (b > 0 && (unsigned char)bytes[b - 1] > ' ') b--;
    while (e < bytes.size() && (unsigned char)bytes[e] > ' ') e++;
    const std::string shown = bytes.substr(b, e - b);
    std::string meant = shown;
    meant.replace(size_t(u.first) - b, u.raw.size(), u.meant);
    LintError("vusk.cfg", LineOfOffset(bytes, u.first), 0,
              "UTF-8 text (" + Plural(u.count, "character") +
                  "): the magazine reads the configuration as Latin-1, so '" + meant + "' shows as '" + shown +
                  "'; convert it: vusk-tool gen text vusk.cfg vusk.cfg");
}

// A topic key declared twice: the menu shows two entries that open the same articles.
void CheckTopicKeys()
{
    std::map<std::string, int> first;  // lower-case key -> its line
    for (size_t i = 0; i < mag.entries.size() && i < size_t(CFG_MAX_LINES); i++) {
        const cfg_entry_t& e = mag.entries[i];
        if (!SameNoCase(e.word1, "topic") || e.word2.empty() || e.word2_elsewhere) continue;
        const auto [it, fresh] = first.emplace(Lower(e.word2.substr(0, CFG_FIELD - 1)), e.line);
        if (!fresh)
            LintError("vusk.cfg", e.line, 0,
                      "topic '" + e.word2 + "' is declared again (first on line " + std::to_string(it->second) +
                          "): the menu shows two entries that open the same articles");
    }
}

// The clock cuts its bitmap into ten digits of equal width (the screens'
// other pictures of a wrong size are refused when they load).
void CheckStartPictures()
{
    int32_t w = 0, h = 0;
    uint32_t* clock = LoadBMP32("_clkfont.bmp", &w, &h);
    StackheapFree(clock);
    if (clock && w % 10 != 0)
        LintError("_clkfont.bmp", 0, 0,
                  "is " + std::to_string(w) + " pixels wide: the clock cuts it into ten digits of " +
                      std::to_string(w / 10) +
                      " pixels, so the digits come out shifted; make its width ten times a "
                      "digit's (a new issue's is 60 x 11)");
}

// ---- Article checks.

struct article_lint_t {
    std::string file;   // as the configuration names it
    std::string bytes;  // the file
    fit_article_t fit;  // laid out page by page
    int Line(int offset) const { return LineOfOffset(bytes, offset); }
    // The page (from 1) that offset lies on.
    int Page(int offset) const
    {
        int p = 0;
        while (p + 1 < fit.article.page_count && offset >= fit.article.page_start[p + 1]) p++;
        return p + 1;
    }
    void Error(int offset, const std::string& text) const { LintError(file, Line(offset), Page(offset), text); }
};

// A line feed without a carriage return before it is no line break for the
// magazine: the words on either side run together; a tab vanishes the same way.
void CheckLineEnds(article_lint_t& a)
{
    const std::string& t = a.bytes;
    // Only where a character of a word stands on either side: after a blank
    // or a tag, or before one, nothing runs together.
    auto glues = [&](size_t i) {
        size_t b = i, e = i + 1;
        while (b > 0 && (t[b - 1] == '\t' || t[b - 1] == '\n')) b--;
        while (e < t.size() && (t[e] == '\t' || t[e] == '\n')) e++;
        return b > 0 && e < t.size() && (unsigned char)t[b - 1] > ' ' && t[b - 1] != '>' && (unsigned char)t[e] > ' ' &&
               t[e] != '<';
    };
    int count = 0, first = -1;
    int tabs = 0, first_tab = -1;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r') && glues(i)) {
            if (count++ == 0) first = int(i);
        }
        if (t[i] == '\t' && glues(i) && tabs++ == 0) first_tab = int(i);
    }
    auto around = [&](int at) {
        size_t b = size_t(at);
        while (b > 0 && (unsigned char)t[b - 1] > ' ' && t[b - 1] != '>') b--;
        size_t e = size_t(at) + 1;
        while (e < t.size() && (unsigned char)t[e] > ' ' && t[e] != '<') e++;
        std::string s;
        for (size_t k = b; k < e; k++)
            if ((unsigned char)t[k] >= ' ') s += t[k];
        return s;
    };
    if (count > 0)
        a.Error(first, "a line ends in a line feed alone (" + Plural(count, "line") +
                           "): the magazine breaks lines only at a carriage return, so the words run together ('" +
                           around(first) + "'); save with CR LF line ends (vusk-tool gen text converts)");
    if (tabs > 0)
        a.Error(first_tab, "a tab (" + Plural(tabs, "tab") + "): the magazine drops it, so the words run together ('" +
                               around(first_tab) + "'); use a blank or the tab tag");
}

// UTF-8 sequences read as Latin-1 show as two or three odd characters.
void CheckEncoding(article_lint_t& a)
{
    const utf8_found_t u = FindUtf8(a.bytes);
    if (u.count > 0)
        a.Error(u.first, "UTF-8 text (" + Plural(u.count, "character") + "): the magazine reads Latin-1, so " +
                             u.Shows() + "; convert it (vusk-tool gen text)");
}

std::string Shown(std::string_view body)
{
    std::string s;
    for (char c : body.substr(0, 40)) s += (unsigned char)c < ' ' ? ' ' : c;
    return s;
}

// Tags: one that reaches over a "<" or a line end swallows the text up to
// its ">" (the reader never sees it); colours the reader cannot see.
void CheckTags(article_lint_t& a)
{
    ScanArticle(a.bytes, [&](const scan_item_t& it) {
        if (!it.is_tag) return true;
        if (!it.closed) {
            a.Error(it.offset, "'<" + Shown(it.body) + "' has no '>' within " + std::to_string(AUA_TAG_WINDOW) +
                                   " characters: tag not closed! (the article cannot be shown)");
            return false;
        }
        const bool is_char = it.Is(TAG_CHAR);
        size_t lt = it.body.find('<', is_char ? 6 : 0);
        size_t eol = it.body.find_first_of("\r\n");
        if (lt != std::string_view::npos || (eol != std::string_view::npos && !it.Is(TAG_REM))) {
            size_t cut = std::min(lt, eol);
            a.Error(it.offset, "the tag '<" + Shown(it.body.substr(0, cut)) + "' is not closed before the " +
                                   (cut == lt ? "next '<'" : "line's end") + ": everything up to its '>' ('" +
                                   Shown(it.body.substr(cut)) + "') is taken into the tag and never shown");
        }
        if (it.Is(TAG_COLOR)) {
            auto number = [](const char* s, int base, long low, long high) {
                char* end = nullptr;
                long v = std::strtol(s, &end, base);
                return *s && !*end && v >= low && v <= high;
            };
            std::string bad;
            if (it.tag.arg_count >= 2) {
                for (int k = 0; k < 3; k++)
                    if (!number(it.tag.arg[k], 0, 0, 255))
                        bad = "'" + std::string(it.tag.arg[k]) + "' is not a number 0..255";
            } else {
                std::string_view v = it.tag.arg[0];
                if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
                if (v.empty() || v.size() > 6 ||
                    v.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
                    bad = "'" + std::string(it.tag.arg[0]) + "' is not a colour RRGGBB in hexadecimal";
            }
            const aua_format_t& s = it.style;
            char rgb[8];
            std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", s.r & 255, s.g & 255, s.b & 255);
            if (!bad.empty())
                a.Error(it.offset, bad + ": the text is drawn in " + rgb +
                                       (std::max({s.r, s.g, s.b}) < 64 ? ", unreadable on the dark page" : ""));
            else if (std::max({s.r, s.g, s.b}) < 64)
                a.Error(it.offset, std::string("the colour ") + rgb + " is too dark to read on the dark page");
        }
        return true;
    });
}

// Characters the font of their place has no glyph for.
void CheckGlyphs(article_lint_t& a)
{
    std::set<std::pair<std::string, unsigned char>> seen;
    ScanArticle(a.bytes, [&](const scan_item_t& it) {
        std::string font = FontFileName(it.style.family, it.style.bold, it.style.italic);
        auto check = [&](unsigned char c, int at) {
            if (c <= ' ' || HasGlyph(font, c) || !seen.insert({font, c}).second) return;
            a.Error(at, CharName(c) + " has no glyph in " + font + ": it is drawn as a box");
        };
        if (it.is_tag) {
            if (it.inserted) check((unsigned char)it.inserted, it.offset);
            return it.closed != 0;
        }
        for (size_t k = 0; k < it.raw.size(); k++) check((unsigned char)it.raw[k], it.offset + int(k));
        return true;
    });
}

// Every link the policy refuses (the magazine then opens nothing); a file
// that lies only inside vusk.dat gets its own advice: the desktop opens files
// from disk.
void CheckLinks(article_lint_t& a)
{
    ScanArticle(a.bytes, [&](const scan_item_t& it) {
        if (!it.Is(TAG_LINK)) return it.closed != 0;
        const std::string target = it.tag.arg[0];
        const link_verdict_t v = LinkVerdict(target.c_str());
        if (v.kind != LINK_REFUSED) return true;
        if (!target.empty() && target[0] != '-' && !OnDisk(target) && Readable(target.c_str()))
            a.Error(it.offset, "the link opens " + Quoted(target) +
                                   ", which lies only inside vusk.dat: the desktop cannot open an archive member; "
                                   "keep the file loose beside vusk.dat");
        else
            a.Error(it.offset, "link target " + Quoted(target) + " is never opened: " + v.reason);
        return true;
    });
}

// A picture whose name says BMP and whose bytes say JPEG (or the other way
// round) loads, but only because the loader looks: warn.
void CheckPictureNames(article_lint_t& a)
{
    ScanArticle(a.bytes, [&](const scan_item_t& it) {
        if (!it.is_tag) return true;
        if (it.Is(TAG_IMAGE) || it.Is(TAG_IMAGETRANS) || it.Is(TAG_IMAGEXY) || it.Is(TAG_IMAGEXYTRANS))
            if (const char* warning = PictureNameProblem(it.tag.arg[0]))
                LintWarning(a.file, a.Line(it.offset), a.Page(it.offset),
                            std::string("'") + it.tag.arg[0] + "': " + warning);
        return it.closed != 0;
    });
}

// A picture the layout loads and draws although its decoder met damage (a
// BMP cut short, a JPEG libjpeg warns about): the reader sees it so. One
// that does not load at all is the layout's error.
void CheckPictureDamage(article_lint_t& a)
{
    std::set<std::string> seen;
    ScanArticle(a.bytes, [&](const scan_item_t& it) {
        if (!it.is_tag) return true;
        if ((it.Is(TAG_IMAGE) || it.Is(TAG_IMAGETRANS) || it.Is(TAG_IMAGEXY) || it.Is(TAG_IMAGEXYTRANS)) &&
            seen.insert(Lower(it.tag.arg[0])).second) {
            const char* name = it.tag.arg[0];
            constexpr picture_limit_t limit{AUA_PICTURE_MAX_WIDTH, AUA_PICTURE_MAX_HEIGHT, false,
                                            "an article's picture"};
            bitmap_t b = LoadPicture(name, ImageKindByName(name) == IMAGE_BMP ? IMAGE_BMP : IMAGE_JPEG, limit);
            StackheapFree(b.pixels);
            if (b.pixels)
                ReportDamage(a.file, a.Line(it.offset), a.Page(it.offset), std::string("'") + name + "' is ",
                             "the reader sees it so");
        }
        return it.closed != 0;
    });
}

// Every page laid out as the reader meets it.
void CheckPages(article_lint_t& a)
{
    for (const fit_error_t& e : a.fit.scan_errors) a.Error(e.offset, e.message);
    ReportBoxes(a.file, 1, 0);
    if (!a.fit.scan_errors.empty() || a.fit.article.page_count == 0) return;
    if (a.fit.article.dropped_newpage >= 0)
        a.Error(a.fit.article.dropped_newpage,
                "more than " + std::to_string(AUA_MAX_PAGES) + " pages: the rest stays on the last page");
    for (int p = 0; p < a.fit.article.page_count; p++) {
        const int start = a.fit.article.page_start[p], end = FitPageEnd(a.fit, p);
        fit_page_t r = FitLayout(&a.fit, p);
        for (const fit_error_t& e : r.errors)
            LintError(a.file, a.Line(e.offset >= 0 ? e.offset : start), p + 1, e.message);
        ReportBoxes(a.file, a.Line(start), p + 1);
        if (!r.errors.empty()) continue;
        // What shows: the page without the blanks at its end.
        fit_page_t shown = FitLayoutCut(&a.fit, p, end);
        if (shown.errors.empty() && (shown.overflow || shown.deepest > FIT_LAST_BASELINE)) {
            std::vector<int> cuts = FitWordStarts(a.bytes, start, end);
            // The text before `last` fits: the word there is the first the reader cannot read.
            int last = FitLastCut(&a.fit, p, cuts, FIT_LAST_BASELINE);
            int from = last >= 0 ? last : start;
            std::string rest = "vusk-tool paginate inserts the page breaks";
            if (shown.overflow) {
                LintError(a.file, a.Line(from), p + 1,
                          "the rest of page " + std::to_string(p + 1) + " is never shown, from '" +
                              WordsFrom(a.bytes, from) + "' on: the page is longer than the page area; " + rest);
            } else {
                LintError(a.file, a.Line(from), p + 1,
                          "from '" + WordsFrom(a.bytes, from) +
                              "' on the text runs into the help strip below the page; " + rest);
            }
        }
        if (r.link_open) LintWarning(a.file, a.Line(r.stop), p + 1, "a link is still open at the end of the page");
    }
}

// The name of the picture whose tag starts at `offset`.
std::string PictureAt(const article_lint_t& a, int offset)
{
    std::string name = "?";
    if (offset < 0 || size_t(offset) >= a.bytes.size() || a.bytes[size_t(offset)] != '<') return name;
    const std::string_view rest = std::string_view(a.bytes).substr(size_t(offset) + 1);
    const int gt = FindTagEnd(rest);
    if (gt < 0) return name;
    tag_t tag;
    SplitTag(rest.substr(0, size_t(gt)), &tag);
    return tag.arg[0];
}

// Pictures as the layout places them: each inside the text area, over no
// other picture and no text. An opaque picture hides what it covers (an
// error); a transparent one may lie over something by the maker's choice.
void CheckPicturePlaces(article_lint_t& a)
{
    if (!a.fit.scan_errors.empty()) return;
    constexpr int AREA_W = VIEWER_AREA_RIGHT - VIEWER_AREA_LEFT, AREA_H = VIEWER_AREA_BOTTOM - VIEWER_AREA_TOP;
    constexpr int TOP_BAR = 20;  // the top bar's height on the article screen
    const int since = AuaErrorSerial();
    for (int p = 0; p < a.fit.article.page_count; p++) {
        const fit_page_t r = FitLayout(&a.fit, p);
        for (size_t i = 0; i < r.pictures.size(); i++) {
            const placed_picture_t& pic = r.pictures[i];
            const std::string name = "the picture '" + PictureAt(a, pic.offset) + "' (" + std::to_string(pic.width) +
                                     " x " + std::to_string(pic.height) + ")";
            const int line = a.Line(pic.offset);
            auto report = [&](bool error, const std::string& text) {
                if (error)
                    LintError(a.file, line, p + 1, name + " " + text);
                else
                    LintWarning(a.file, line, p + 1, name + " " + text);
            };
            const int right = pic.x + pic.width, bottom = pic.y + pic.height;
            if (right > AREA_W)
                report(true, "runs " + std::to_string(right - AREA_W) + " pixels past the right edge of the text area" +
                                 (VIEWER_AREA_LEFT + right > _W ? ", off the screen" : ""));
            if (pic.x < 0)
                report(true, "runs " + std::to_string(-pic.x) + " pixels past the left edge of the text area");
            if (bottom > AREA_H)
                report(true,
                       VIEWER_AREA_TOP + pic.y >= VIEWER_AREA_BOTTOM
                           ? std::string("lies below the page, on the help strip")
                           : "reaches " + std::to_string(bottom - AREA_H) +
                                 " pixels into the help strip below the page" +
                                 (VIEWER_AREA_TOP + bottom > _H ? ", and is cut off at the screen's bottom" : ""));
            if (VIEWER_AREA_TOP + pic.y < TOP_BAR) report(true, "reaches over the top bar");
            for (size_t k = 0; k < i; k++) {
                const placed_picture_t& under = r.pictures[k];
                if (pic.x < under.x + under.width && under.x < right && pic.y < under.y + under.height &&
                    under.y < bottom)
                    report(!pic.transparent, "lies over the picture '" + PictureAt(a, under.offset) + "' (line " +
                                                 std::to_string(a.Line(under.offset)) + ")" +
                                                 (pic.transparent ? "" : " and hides part of it"));
            }
            if (pic.covers_text)
                report(!pic.transparent,
                       std::string("lies over text of the page") + (pic.transparent ? "" : ", which it hides"));
        }
    }
    std::vector<aua_error_t> again;  // what the layout met again: CheckPages has told it
    AuaTakeErrors(&again, since);
}

struct article_check_t {
    const char* name;
    void (*run)(article_lint_t&);
};

// In this order: the bytes first, the layout last.
const article_check_t article_checks[] = {
    {"line ends", CheckLineEnds},
    {"encoding", CheckEncoding},
    {"tags", CheckTags},
    {"glyphs", CheckGlyphs},
    {"links", CheckLinks},
    {"pictures", CheckPictureNames},
    {"picture damage", CheckPictureDamage},
    {"pages", CheckPages},
    {"picture places", CheckPicturePlaces},
};

int article_count = 0, page_count = 0;

void CheckArticles()
{
    article_count = page_count = 0;
    std::set<std::string> done;
    for (int t = 0; t < MenuTopicCount(); t++) {
        std::string group = cfg_lines[FindTopic(t)].word2;
        int count = CountEntries(group);
        for (int n = 0; n < count; n++) {
            int index = FindEntry(n, group);
            const cfg_line_t& line = cfg_lines[index];
            CheckListText(Entry(index), line);
            if (!done.insert(Lower(line.word2)).second) continue;
            article_lint_t a;
            a.file = line.word2;
            if (!Readable(line.word2)) {
                LintError("vusk.cfg", Entry(index).line, 0, std::string("article '") + line.word2 + "' not found");
                continue;
            }
            if (!ReadData(line.word2, &a.bytes) || !FitOpen(&a.fit, a.file, a.bytes)) {
                LintError(a.file, 0, 0, ArticleUnloadable());
                continue;
            }
            article_count++;
            page_count += a.fit.article.page_count;
            for (const article_check_t& c : article_checks) c.run(a);
            FitClose(&a.fit);
        }
    }
}

// Loose files that are symlinks leading out of the folder: the magazine does
// not see them.
void CheckLooseFiles()
{
    for (const std::string& name : LooseFilesOutside())
        LintError(name, 0, 0, "a symlink to outside the magazine folder: the magazine does not see it");
}

struct check_t {
    const char* name;
    void (*run)();
};

// Once the magazine opens: the configuration, then what it names.
const check_t magazine_checks[] = {
    {"configuration", CheckConfigLines},
    {"configuration encoding", CheckConfigEncoding},
    {"topic keys", CheckTopicKeys},
    {"start-up pictures", CheckStartPictures},
    {"menu", CheckMenu},
    {"music", CheckMusic},
    {"effects", CheckSounds},
    {"outro", CheckOutro},
    {"articles", CheckArticles},
    {"loose files", CheckLooseFiles},
};

}  // namespace

std::string LintFormat(const lint_message_t& m)
{
    std::string where = m.file;
    if (m.line > 0) where += ":" + std::to_string(m.line);
    if (m.page > 0) where += ": page " + std::to_string(m.page);
    return where + ": " + (m.warning ? "warning: " : "") + m.text;
}

void LintSetSink(std::function<void(const lint_message_t&)> to) { sink = std::move(to); }

void LintError(const std::string& file, int line, int page, const std::string& text)
{
    Report({file, line, page, text, false});
}

void LintWarning(const std::string& file, int line, int page, const std::string& text)
{
    Report({file, line, page, text, true});
}

bool LintFontOpens(const std::string& file)
{
    const bool own_ft = !ft;
    if (own_ft) FT_Init_FreeType(&ft);
    bool opens = Face(file) != nullptr;
    if (own_ft) CloseFonts();
    return opens;
}

int LintStartFiles()
{
    const bool own_ft = !ft;
    if (own_ft) FT_Init_FreeType(&ft);
    int fatal = CheckStartFiles();
    if (fatal > 0 && Readable("vusk.cfg") && LoadConfig()) {  // what start-up loads after the configuration
        ReadConfigLines();
        CheckMusic();
        CheckSounds();
    }
    if (own_ft) CloseFonts();
    return fatal;
}

int LintArticle(const char* file)
{
    std::string bytes;
    if (!Readable(file)) {
        LintError(file, 0, 0, "not found");
        return 1;
    }
    if (!ReadData(file, &bytes)) {
        LintError(file, 0, 0, ArticleUnloadable());
        return 1;
    }
    return LintArticleText(file, bytes);
}

int LintArticleText(const std::string& name, const std::string& bytes)
{
    const int before = errors;
    bool own_ft = !ft;
    if (own_ft) FT_Init_FreeType(&ft);
    boxes_seen = HeadlessMessageBoxes().size();
    article_lint_t a;
    a.file = name;
    a.bytes = bytes;
    if (FitOpen(&a.fit, a.file, a.bytes))
        for (const article_check_t& c : article_checks) c.run(a);
    else
        LintError(a.file, 0, 0, ArticleUnloadable());
    FitClose(&a.fit);
    if (own_ft) CloseFonts();
    return errors - before;
}

int LintMagazine(const char* dir)
{
    errors = warnings = 0;
    if (dir && *dir && chdir(dir) != 0) return ToolFail(std::string("cannot enter '") + dir + "'");
    HeadlessEnable();
    PlatformInit();
    pfsetarchive("vusk.dat");
    StackheapInit(0);
    FT_Init_FreeType(&ft);

    int status = 0;
    if (const std::string& damage = pfarchivedamage(); !damage.empty()) {
        // As the magazine says it, before it looks for any member.
        const std::string named = "vusk.dat is ";
        LintError("vusk.dat", 0, 0, damage.rfind(named, 0) == 0 ? damage.substr(named.size()) : damage);
        std::printf("vusk-tool lint: the magazine does not start: %s\n", Plural(errors, "problem").c_str());
        status = 1;
    } else if (LintStartFiles() > 0) {
        std::printf("vusk-tool lint: the magazine does not start: %s\n", Plural(errors, "problem").c_str());
        status = 1;
    } else if (!ProofOpenMagazine(nullptr)) {
        std::printf("vusk-tool lint: the magazine cannot be opened (see above)\n");
        status = 1;
    } else {
        boxes_seen = HeadlessMessageBoxes().size();
        ReadConfigLines();
        for (const check_t& c : magazine_checks) c.run();
        ReportBoxes("vusk.cfg", 0, 0);
        if (errors > 0) {
            std::printf("vusk-tool lint: %s, %s\n", Plural(errors, "problem").c_str(),
                        Plural(warnings, "warning").c_str());
            status = 1;
        } else {
            std::string note = warnings ? " (" + Plural(warnings, "warning") + ")" : "";
            std::printf("vusk-tool lint: %s, %s, %s: no problems%s\n", Plural(MenuTopicCount(), "topic").c_str(),
                        Plural(article_count, "article").c_str(), Plural(page_count, "page").c_str(), note.c_str());
        }
    }
    ProofCloseMagazine();
    CloseFonts();
    return status;
}

int CmdLint(int argc, char** argv)
{
    tool_scope_t scope("lint");
    static constexpr cli_option_t options[] = {{"--dir", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 0, &args, &why)) return UsageError(why);
    return LintMagazine(args.Get("--dir"));
}
