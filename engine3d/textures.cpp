#include "engine3d/textures.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/stackheap.h"
#include "engine3d/effects.h"
#include "gfx/image.h"
#include "raster/raster.h"

texture_t textures[MAX_TEXTURES];
int texture_count = 0;
uint16_t* zbuffer = nullptr;
int32_t* env_table = nullptr;
uint16_t* zs_depth = nullptr;

namespace {

constexpr int FALLBACK_STANDARD = 128;  // side of the made-up standard texture
constexpr int SHADOW_SIZE = 512;        // side of "$shadow$"
constexpr int MIN_TEX_SIDE = TEXTURE_MIN_SIDE, MAX_TEX_SIDE = TEXTURE_MAX_SIDE;

// File names that did not load, per loader, since InitEngine, with why: a
// scene names the same missing texture on many faces, and every look for a
// file is a search through the data folders. A name too long for an entry,
// or one beyond a full table, is simply looked up again.
enum missing_kind_t { MISSING_TEX32, MISSING_TEX8, MISSING_KINDS };
constexpr int MISSING_MAX = 100;
struct missing_t {
    char name[40];
    char why[160];
};
missing_t missing[MISSING_KINDS][MISSING_MAX];
int missing_count[MISSING_KINDS];

const missing_t* FindMissing(missing_kind_t kind, const char* file)
{
    for (int i = 0; i < missing_count[kind]; i++)
        if (!std::strcmp(missing[kind][i].name, file)) return &missing[kind][i];
    return nullptr;
}

bool KnownMissing(missing_kind_t kind, const char* file) { return FindMissing(kind, file) != nullptr; }

void RememberMissing(missing_kind_t kind, const char* file, const char* why)
{
    if (missing_count[kind] >= MISSING_MAX || std::strlen(file) >= sizeof missing[kind][0].name) return;
    missing_t& m = missing[kind][missing_count[kind]++];
    std::strcpy(m.name, file);
    std::snprintf(m.why, sizeof m.why, "%s", why);
}

// A face without a name passes ".bmp": it shows the standard texture, and no
// file is looked for.
bool NoName(const char* file) { return std::strcspn(file, ".") == 0; }

bool PowerOfTwoSide(int n) { return n >= MIN_TEX_SIDE && n <= MAX_TEX_SIDE && (n & (n - 1)) == 0; }

// A new slot at the end of the table; -1 when it is full.
int NewSlot(uint32_t* pixels, const char* name, int width, int height, int refs, int texel_bytes)
{
    if (texture_count >= MAX_TEXTURES) return -1;
    texture_t& t = textures[texture_count];
    t.pixels = pixels;
    // Names longer than the field are cut; the callers form names that fit.
    const std::size_t n = std::min(std::strlen(name), sizeof t.name - 1);
    std::memset(t.name, 0, sizeof t.name);
    std::memcpy(t.name, name, n);
    t.width = width;
    t.height = height;
    t.refs = refs;
    t.texel_bytes = texel_bytes;
    t.source_width = width;
    t.source_height = height;
    return texture_count++;
}

bool ExtensionIs(const char* ext, const char* want)
{
    for (; *ext && *want; ext++, want++) {
        char c = *ext;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *want) return false;
    }
    return !*ext && !*want;
}

// The slot name of a texture file: the name cut at its first '.'.
void StoreName(char* dst, std::size_t room, const char* file)
{
    std::size_t n = std::strcspn(file, ".");
    if (n > room - 1) n = room - 1;
    std::memcpy(dst, file, n);
    dst[n] = 0;
}

// Rows of env_table equal to the row above (the frame columns they read
// are the same where the table's slope is below a pixel a row): their
// "$env$" row is a copy of the one above.
bool env_row_repeats[ENV_SIZE];

void BuildEnvTable(int W, int H)
{
    for (int i = 0; i < ENV_SIZE; i++) {
        for (int j = 0; j < ENV_SIZE; j++) {
            float a = static_cast<float>(2 * j - 256) / 256.0f;
            float b = static_cast<float>(2 * i - 256) / 256.0f;
            // Row i drives the frame column, column j the frame row.
            float fx = std::trunc(64.0f * b / std::sqrt(1.0f - b * b) + static_cast<float>(W / 2));
            float fy = std::trunc(64.0f * a / std::sqrt(1.0f - a * a) + static_cast<float>(H / 2));
            int32_t entry = 0;
            if (fx >= 0.0f && fx < static_cast<float>(W) && fy >= 0.0f && fy < static_cast<float>(H))
                entry = static_cast<int32_t>(fy) * W + static_cast<int32_t>(fx);
            env_table[i * ENV_SIZE + j] = entry;
        }
        env_row_repeats[i] = i > 0 && std::equal(env_table + i * ENV_SIZE, env_table + (i + 1) * ENV_SIZE,
                                                 env_table + (i - 1) * ENV_SIZE);
    }
}

void* AllocZero(std::size_t bytes)
{
    void* p = StackheapAlloc(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}

// The kind the name gives first; a file whose first bytes say it is the
// other kind loads as what it is.
uint32_t* LoadAs(const char* file, image_kind_t kind, int32_t* w, int32_t* h)
{
    const bitmap_t b = LoadPicture(file, kind, TEXTURE_LIMIT);
    *w = b.width;
    *h = b.height;
    return b.pixels;
}

// 32-bit texels of w x h in a new slot, first scaled to the size the
// rasteriser addresses whole. The index, or 0 with *why set.
int NewTextureSlot(uint32_t* px, const char* file, int32_t w, int32_t h, std::string* why)
{
    int dw = w, dh = h;
    TextureDrawSize(w, h, &dw, &dh);
    uint32_t* drawn = px;
    if (dw != w || dh != h) {
        drawn = ScalePicture(px, w, h, dw, dh);
        StackheapFree(px);
        if (!drawn) {
            *why = ImageProblem();
            return 0;
        }
    }
    char name[sizeof(texture_t::name)];
    StoreName(name, sizeof name, file);
    const int slot = NewSlot(drawn, name, dw, dh, 0, 4);
    if (slot < 0) {
        StackheapFree(drawn);
        *why = "the texture table is full";
        return 0;
    }
    textures[slot].source_width = w;
    textures[slot].source_height = h;
    return slot;
}

}  // namespace

void TextureDrawSize(int width, int height, int* draw_width, int* draw_height)
{
    auto side = [](int n) { return int(std::bit_ceil(unsigned(std::clamp(n, MIN_TEX_SIDE, MAX_TEX_SIDE)))); };
    *draw_width = side(width);
    *draw_height = side(height);
}

const char* TextureProblem(const char* file)
{
    for (missing_kind_t kind : {MISSING_TEX32, MISSING_TEX8})
        if (const missing_t* m = FindMissing(kind, file)) return m->why;
    return "";
}

bool TextureSizeOk(int width, int height)
{
    return width > 0 && height > 0 && width <= MAX_TEX_SIDE * 4 && height <= MAX_TEX_SIDE * 4 &&
           TexReach(width, height) <= width * height;
}

int FindTexture(const char* name)
{
    // Slot 0 never matches; emptied slots (no pixels) neither, so that an
    // empty name cannot pick up a freed slot. No slot with pixels has an
    // empty name (an empty name loads nothing), so faces without a texture
    // or map name need no search.
    if (!name[0]) return 0;
    for (int i = 1; i < texture_count; i++)
        if (textures[i].pixels && !std::strcmp(textures[i].name, name)) return i;
    return 0;
}

int LoadTexture(const char* file)
{
    if (texture_count >= MAX_TEXTURES) return 0;
    const char* dot = std::strrchr(file, '.');
    if (!dot || NoName(file) || KnownMissing(MISSING_TEX32, file)) return 0;
    const char* ext = dot + 1;
    int32_t w = 0, h = 0;
    uint32_t* px = nullptr;
    if (ExtensionIs(ext, "BMP"))
        px = LoadAs(file, IMAGE_BMP, &w, &h);
    else if (ExtensionIs(ext, "JPG"))
        px = LoadAs(file, IMAGE_JPEG, &w, &h);
    else
        return 0;
    // Why the file fails: the named one's reason, or when it is missing that
    // of a stand-in which is there but does not load.
    std::string why = ImageProblem();
    auto stand_in = [&](const char* alt, image_kind_t kind) {
        if (px) return;
        px = LoadAs(alt, kind, &w, &h);
        if (!px && why == "not found" && std::strcmp(ImageProblem(), "not found") != 0)
            why = std::string(alt) + ": " + ImageProblem();
    };
    if (!px) {
        char alt[256];
        const std::size_t stem = static_cast<std::size_t>(ext - file);
        if (stem + 4 > sizeof alt) return 0;
        std::memcpy(alt, file, stem);
        std::memcpy(alt + stem, "BMP", 4);
        stand_in(alt, IMAGE_BMP);
        std::memcpy(alt + stem, "JPG", 4);
        stand_in(alt, IMAGE_JPEG);
    }
    const int slot = px ? NewTextureSlot(px, file, w, h, &why) : 0;
    if (!slot) RememberMissing(MISSING_TEX32, file, why.c_str());
    return slot;
}

int LoadTexture8(const char* file)
{
    if (texture_count >= MAX_TEXTURES) return 0;
    if (NoName(file) || KnownMissing(MISSING_TEX8, file)) return 0;
    int32_t w = 0, h = 0, bytes = 1;
    uint8_t* px = LoadBMP8(file, &w, &h, &bytes, TEXTURE_LIMIT);
    std::string why = ImageProblem();
    int slot = 0;
    if (px && bytes == 4) {
        slot = NewTextureSlot(reinterpret_cast<uint32_t*>(px), file, w, h, &why);
    } else if (px) {
        char name[sizeof(texture_t::name)];
        StoreName(name, sizeof name, file);
        slot = std::max(NewSlot(reinterpret_cast<uint32_t*>(px), name, w, h, 0, 1), 0);
        if (!slot) {
            StackheapFree(px);
            why = "the texture table is full";
        }
    }
    if (!slot) RememberMissing(MISSING_TEX8, file, why.c_str());
    return slot;
}

void AddTexRef(int index)
{
    if (index > 0 && index < texture_count) textures[index].refs++;
}

void ReleaseTexture(int index)
{
    if (index < 1 || index >= texture_count) return;
    if (--textures[index].refs <= 0) FreeTextureSlot(index);
}

void FreeTextureSlot(int index)
{
    if (index < 0 || index >= MAX_TEXTURES) return;
    texture_t& t = textures[index];
    StackheapFree(t.pixels);
    t.pixels = nullptr;
    t.refs = 0;
    t.name[0] = 0;
}

uint32_t* BackupTexture(const char* name)
{
    // name + "@", the name cut so that the '@' still fits the slot's name:
    // the slot is found again by exactly what it stores.
    char backup[sizeof(texture_t::name)];
    std::snprintf(backup, sizeof backup, "%.*s@", static_cast<int>(sizeof backup - 2), name);
    if (int idx = FindTexture(backup)) return textures[idx].pixels;
    const texture_t& src = textures[FindTexture(name)];
    if (texture_count >= MAX_TEXTURES) {
        std::printf("out of texs!\n");
        std::exit(1);
    }
    std::size_t bytes = static_cast<std::size_t>(src.width) * src.height * src.texel_bytes;
    uint32_t* px = static_cast<uint32_t*>(StackheapAlloc(bytes ? bytes : 1));
    if (!px) {
        std::printf("mem burp!\n");
        std::exit(1);
    }
    if (src.pixels) std::memcpy(px, src.pixels, bytes);
    return textures[NewSlot(px, backup, src.width, src.height, 0, src.texel_bytes)].pixels;
}

int RegisterTexture(int width, int height, uint32_t* pixels)
{
    if (texture_count >= MAX_TEXTURES || !pixels) return 0;
    std::memset(pixels, 0, static_cast<std::size_t>(width) * height * 4);
    return NewSlot(pixels, "$3dbmp$", width, height, REGISTERED_REFS, 4);
}

void UpdateScreenEnv(uint32_t* frame)
{
    uint32_t* env = textures[TEX_ENV].pixels;
    if (!env || !env_table) return;
    frame[0] = 0;  // entries without a frame pixel point here and copy black
    for (int i = 0; i < ENV_SIZE; i++) {
        uint32_t* row = env + i * ENV_SIZE;
        if (env_row_repeats[i]) {
            std::memcpy(row, row - ENV_SIZE, sizeof(uint32_t) * ENV_SIZE);
            continue;
        }
        const int32_t* from = env_table + i * ENV_SIZE;
        for (int j = 0; j < ENV_SIZE; j++) row[j] = frame[from[j]];
    }
}

int InitEngine(int W, int H)
{
    // The screen-environment table is computed before the engine's rounding
    // mode is set (as on a fresh start), so every start builds the same table.
    std::fesetround(FE_TONEAREST);
    std::memset(textures, 0, sizeof textures);
    texture_count = 0;
    missing_count[MISSING_TEX32] = missing_count[MISSING_TEX8] = 0;
    if (W <= 0 || H <= 0) return 0;

    int32_t sw = 0, sh = 0;
    uint32_t* standard = LoadBMP32("standard.bmp", &sw, &sh, TEXTURE_LIMIT);
    if (standard && !(PowerOfTwoSide(sw) && PowerOfTwoSide(sh))) {
        // The rasteriser could not address it; use the made-up one instead.
        StackheapFree(standard);
        standard = nullptr;
    }
    if (!standard) {
        sw = sh = FALLBACK_STANDARD;
        standard = static_cast<uint32_t*>(StackheapAlloc(std::size_t{4} * sw * sh));
        if (!standard) return 0;
        for (int i = 0; i < sw * sh; i++) standard[i] = static_cast<uint32_t>((i % 128) * 2 + (i / 128) * 512);
    }
    NewSlot(standard, "", sw, sh, RESERVED_REFS, 4);

    SetViewport(W, H);

    uint32_t* env = static_cast<uint32_t*>(AllocZero(std::size_t{4} * ENV_SIZE * ENV_SIZE));
    env_table = static_cast<int32_t*>(StackheapAlloc(sizeof(int32_t) * ENV_SIZE * ENV_SIZE));
    if (!env || !env_table) {
        StackheapFree(env);
        return 0;
    }
    NewSlot(env, "$env$", ENV_SIZE, ENV_SIZE, RESERVED_REFS, 4);
    BuildEnvTable(W, H);

    uint32_t* shadow = static_cast<uint32_t*>(AllocZero(std::size_t{4} * SHADOW_SIZE * SHADOW_SIZE));
    if (!shadow) return 0;
    NewSlot(shadow, "$shadow$", SHADOW_SIZE, SHADOW_SIZE, RESERVED_REFS, 4);

    if (!MakeLensSprites()) return 0;

    zs_mask = LoadBMP8Sized("zs_mask.bmp", DEPTH_MAP_SIZE, DEPTH_MAP_SIZE, nullptr, TEXTURE_LIMIT);
    if (!zs_mask) zs_mask = static_cast<uint8_t*>(AllocZero(std::size_t{DEPTH_MAP_REACH}));
    zs_depth = static_cast<uint16_t*>(AllocZero(sizeof(uint16_t) * DEPTH_MAP_REACH));
    if (!zs_mask || !zs_depth) return 0;

    // Single precision is what float arithmetic gives here; exceptions stay masked.
    if (std::fesetround(FE_DOWNWARD) != 0) {
        std::printf("- no coprocessor found!\n");
        return 0;
    }

    zbuffer = static_cast<uint16_t*>(AllocZero(sizeof(uint16_t) * static_cast<std::size_t>(W) * H));
    if (!zbuffer) return 0;
    if (reinterpret_cast<uintptr_t>(zbuffer) & 1) {
        std::printf("- zbuffer bad aligned!\n");
        return 0;
    }
    raster_zbuffer = zbuffer;
    return 1;
}

void FreeEngine()
{
    FreeLensSprites();
    StackheapFree(env_table);
    env_table = nullptr;
    StackheapFree(zs_mask);
    zs_mask = nullptr;
    StackheapFree(zs_depth);
    zs_depth = nullptr;
    FreeTextureSlot(TEX_SHADOW);
    FreeTextureSlot(TEX_ENV);
    FreeTextureSlot(TEX_STANDARD);
    StackheapFree(zbuffer);
    if (raster_zbuffer == zbuffer) raster_zbuffer = nullptr;
    zbuffer = nullptr;

    int left = 0;
    for (int i = 0; i < texture_count; i++)
        if (textures[i].pixels) left++;
    if (left) {
        std::printf("- still textures in cache: {");
        for (int i = 0; i < texture_count; i++)
            if (textures[i].pixels) {
                std::printf("%s[%i] ", textures[i].name, static_cast<int>(textures[i].refs));
                FreeTextureSlot(i);
            }
        std::printf("}\n");
    }
}
