// Lens flares, vertex sprites, planar mirrors and planar sun shadows.
//
// Occlusion of flares and sprites is one read of the depth buffer: the point
// is visible when the entry, read unsigned, is below q = (2^22 / z) >> 4,
// which matches the top half of the rasteriser's 2^34 / z depths.
#include "engine3d/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/stackheap.h"
#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "gfx/image.h"
#include "gfx/pixel.h"
#include "raster/raster.h"

const char lensnames[3][20] = {"Normal", "Ray", "Sphere"};
int flash_amount = 0;

namespace {

constexpr int LENS_SPRITES = 5;
constexpr int LENS_BASE_WIDTH = 320;  // base sizes are for a screen this wide
constexpr int lens_base[LENS_SPRITES] = {80, 48, 38, 28, 7};
constexpr float lens_place[LENS_SPRITES] = {1.0f, -1.1f, -0.3f, 0.6f, -0.8f};  // on the flare line
constexpr int FLARE_MARGIN = 50;                                               // a sun this far off screen still flares
constexpr int CENTRE_FLASH = 100;                                              // a sun dead centre
constexpr float FLASH_SPREAD = 40000.0f;
constexpr float FLASH_FALL = 10.0f;
constexpr float FLASH_LIMIT = 1073741824.0f;  // keeps the running amount an int

constexpr uint16_t MIRROR_CLOSED = 0x7F7F;     // only depths nearer than ~8 units pass
constexpr uint16_t MIRROR_OPEN = 0;            // every reflected depth passes
constexpr uint16_t MIRROR_UNTOUCHED = 0x8000;  // lowest entry: every face passes it

struct sprite_t {
    uint32_t* pixels;
    int size;
};
sprite_t lens[LENS_SPRITES];
char lens_problem[160] = "";  // why lens.bmp did not load at the last MakeLensSprites

// A 4 x 4 black texture: added to the frame it leaves the colours alone.
constexpr uint32_t black_texture[16] = {};

float Dist(float x, float y) { return std::sqrt(x * x + y * y); }

// Visibility of a camera-space depth z at pixel (x, y) clamped into the
// screen, against the current depth buffer.
bool DepthVisible(float fx, float fy, float z)
{
    const int W = raster_viewport.width, H = raster_viewport.height;
    if (!raster_zbuffer || std::isnan(fx) || std::isnan(fy)) return false;
    // Clamped as floats, so that far-off positions never reach an int.
    int x = static_cast<int>(std::clamp(fx, 0.0f, static_cast<float>(W - 1)));
    int y = static_cast<int>(std::clamp(fy, 0.0f, static_cast<float>(H - 1)));
    return raster_zbuffer[y * W + x] < PointDepth(z);
}

void MakeRing(sprite_t& s, uint32_t ring, uint32_t inside)
{
    const int h = s.size / 2, k = s.size / 2 - s.size / 10;
    for (int y = 0; y < s.size; y++)
        for (int x = 0; x < s.size; x++) {
            float d = Dist(static_cast<float>(x - h), static_cast<float>(y - h));
            uint32_t c = 0;
            if (d > static_cast<float>(k) && d < static_cast<float>(h))
                c = ring;
            else if (d < static_cast<float>(k))
                c = inside;
            s.pixels[y * s.size + x] = c;
        }
}

void MakeDot(sprite_t& s)
{
    const int c = s.size / 2;
    for (int y = 0; y < s.size; y++)
        for (int x = 0; x < s.size; x++) {
            float d = Dist(static_cast<float>(x - c), static_cast<float>(y - c));
            float L = std::max(static_cast<float>(s.size) - 2.0f * d, 0.0f);
            uint32_t blue = static_cast<uint32_t>(static_cast<int32_t>(8.0f * L)) & 0xFF;
            uint32_t red = static_cast<uint32_t>(static_cast<int32_t>(16.0f * L)) & 0xFF;
            s.pixels[y * s.size + x] = (red << 16) | blue;
        }
}

uint32_t Bgr(uint32_t blue, uint32_t green, uint32_t red) { return (red << 16) | (green << 8) | blue; }

model_t* ModelOf(zo3d_t* s, int i) { return static_cast<model_t*>(s->objects[i].data); }

const float* Vec(const float* a, int v) { return a + 3 * v; }

void Sub(float* d, const float* a, const float* b)
{
    for (int c = 0; c < 3; c++) d[c] = a[c] - b[c];
}

void Cross(float* d, const float* a, const float* b)
{
    d[0] = a[1] * b[2] - a[2] * b[1];
    d[1] = a[2] * b[0] - a[0] * b[2];
    d[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// x clamped to 0 .. limit; NaN gives 0 (outside data may hold any float).
int ClampTexel(float x, int limit)
{
    if (!(x >= 0.0f)) return 0;
    if (x >= static_cast<float>(limit)) return limit;
    return static_cast<int>(x);
}

// Texture pairs of a face for a texture of width x height: from the vertex
// normals with FACE_ENVMAP (halves truncated), else the face's own.
tex_pair_t PairOf(const model_t* m, const face_t& f, int j, uint32_t flags, int width, int height)
{
    if (flags & FACE_ENVMAP) {
        const float* n = Vec(m->norm, f.vtx[j]);
        return {(1.0f + n[1]) * static_cast<float>(height / 2), (1.0f + n[0]) * static_cast<float>(width / 2)};
    }
    return {f.u[j], f.v[j]};
}

// The pristine copy of texture slot `tex` for the planar shadows, made on
// first use; null when the copy would not match the slot (another slot of
// the same name, or a slot resized since the copy was made).
uint32_t* ShadowBackup(int tex)
{
    const texture_t& t = textures[tex];
    uint32_t* px = BackupTexture(t.name);
    char name[sizeof t.name + 2];
    std::snprintf(name, sizeof name, "%s@", t.name);
    const texture_t& b = textures[FindTexture(name)];
    if (b.pixels != px || b.width != t.width || b.height != t.height || b.texel_bytes != t.texel_bytes) return nullptr;
    return px;
}

bool HasBackupSlot(int tex)
{
    char name[sizeof(texture_t::name) + 2];
    std::snprintf(name, sizeof name, "%s@", textures[tex].name);
    return FindTexture(name) != 0 || texture_count < MAX_TEXTURES;
}

// A box of frame pixels: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct pixel_box_t {
    int x0, y0, x1, y1;
};

// Opens the private mirror depth buffer over the pixels where the mirror
// faces are visible: each face is drawn with an additive black texture (the
// frame keeps its colours) against a buffer of the lowest entry, so that
// every pixel it covers receives its depth; where that depth also passes the
// real depth buffer, nothing real lies in front of the mirror and the entry
// opens (0, every reflected depth passes); every other entry stays closed.
// Returns the box outside which every entry is closed.
pixel_box_t OpenMirror(uint32_t* frame, uint16_t* priv, const model_t* m, int k, int n)
{
    const int W = raster_viewport.width, H = raster_viewport.height;
    std::fill(priv, priv + static_cast<std::size_t>(W) * H, MIRROR_CLOSED);

    // Screen box of the mirror faces (the whole screen when a corner lies
    // in front of the near plane), with a pixel of margin for the fill rule.
    camera_vertex_t v[2][3];
    float x0 = static_cast<float>(W), y0 = static_cast<float>(H), x1 = 0.0f, y1 = 0.0f;
    bool whole = false;
    for (int j = 0; j < n; j++)
        for (int c = 0; c < 3; c++) {
            const float* p = Vec(m->xpos, m->faces[k + j].vtx[c]);
            v[j][c] = {p[0], p[1], p[2]};
            if (!(p[2] >= NEAR_Z)) {
                whole = true;
                continue;
            }
            const float sx = p[0] * raster_viewport.focal / p[2] + static_cast<float>(W / 2);
            const float sy = -p[1] * raster_viewport.focal / p[2] + static_cast<float>(H / 2);
            x0 = std::min(x0, sx);
            x1 = std::max(x1, sx);
            y0 = std::min(y0, sy);
            y1 = std::max(y1, sy);
        }
    int bx0 = 0, by0 = 0, bx1 = W, by1 = H;
    if (!whole) {
        bx0 = ClampTexel(x0 - 2.0f, W);
        by0 = ClampTexel(y0 - 2.0f, H);
        bx1 = ClampTexel(x1 + 3.0f, W);
        by1 = ClampTexel(y1 + 3.0f, H);
    }
    for (int y = by0; y < by1; y++) std::fill(priv + y * W + bx0, priv + y * W + bx1, MIRROR_UNTOUCHED);

    uint16_t* real = raster_zbuffer;
    raster_zbuffer = priv;
    const tex_pair_t uv[3] = {};
    for (int j = 0; j < n; j++) ZoDrawFace(frame, 3, v[j], uv, black_texture, 4, 4, FACE_ADD);
    raster_zbuffer = real;

    // Covered entries hold the mirror's depth; outside the box nothing was
    // reset, so every entry there is still closed.
    for (int y = by0; y < by1; y++)
        for (int x = bx0; x < bx1; x++) {
            const int i = y * W + x;
            const bool covered = priv[i] != MIRROR_UNTOUCHED;
            const bool in_front = static_cast<int16_t>(priv[i]) >= static_cast<int16_t>(real[i]);
            priv[i] = covered && in_front ? MIRROR_OPEN : MIRROR_CLOSED;
        }
    return {bx0, by0, bx1, by1};
}

// The mirror pass's work buffers, kept from pass to pass: the private depth
// buffer (the viewport's size), and for the vertices of one reflected model
// their reflections (camera space), frame pixel positions and flags.
constexpr uint8_t MIRROR_BEHIND = 1;  // on the mirror's back side
constexpr uint8_t MIRROR_FAR = 2;     // deep enough to fail every closed entry
struct mirror_work_t {
    uint16_t* depth;
    std::size_t pixels;
    float* refl;     // 3 floats a vertex
    float* screen;   // column, row a vertex (frame pixels; only for MIRROR_FAR vertices)
    uint8_t* flags;  // MIRROR_BEHIND, MIRROR_FAR
};
mirror_work_t mirror_work{};

void ForgetMirrorBuffers()
{
    StackheapFree(mirror_work.depth);
    StackheapFree(mirror_work.refl);
    StackheapFree(mirror_work.screen);
    StackheapFree(mirror_work.flags);
    mirror_work = mirror_work_t{};
}

// The work buffers for a viewport of `pixels` pixels; false when one cannot be had.
bool MirrorBuffers(std::size_t pixels)
{
    if (mirror_work.pixels != pixels) {
        StackheapFree(mirror_work.depth);
        mirror_work.depth = static_cast<uint16_t*>(StackheapAlloc(pixels * sizeof(uint16_t)));
        mirror_work.pixels = mirror_work.depth ? pixels : 0;
    }
    if (!mirror_work.refl) mirror_work.refl = static_cast<float*>(StackheapAlloc(sizeof(float) * 3 * MAX_VERTS));
    if (!mirror_work.screen) mirror_work.screen = static_cast<float*>(StackheapAlloc(sizeof(float) * 2 * MAX_VERTS));
    if (!mirror_work.flags) mirror_work.flags = static_cast<uint8_t*>(StackheapAlloc(MAX_VERTS));
    return mirror_work.depth && mirror_work.refl && mirror_work.screen && mirror_work.flags;
}

// Reflected corners at least this deep give depths far below the closed
// entry (2^34 / z >> 16 at most 0x4000 against 0x7F7F), so a face of such
// corners passes no closed entry, however the rasteriser rounds.
constexpr float MIRROR_FAR_Z = 16.0f;

// Reflects vertices [first, end) of o in the plane through A with normal N
// (nn = N . N) into the work buffers: reflection, flags and, for the deep
// ones, the frame pixel position.
void ReflectVertices(const model_t* o, int first, int end, const float* A, const float* N, float nn)
{
    const float focal = raster_viewport.focal;
    const float half_w = static_cast<float>(raster_viewport.width / 2);
    const float half_h = static_cast<float>(raster_viewport.height / 2);
    float* refl = mirror_work.refl;
    float* screen = mirror_work.screen;
    uint8_t* flags = mirror_work.flags;
    for (int v = first; v < end; v++) {
        const float* p = Vec(o->xpos, v);
        float d[3];
        Sub(d, p, A);
        float t = Dot(d, N) / nn;
        float* r = refl + 3 * v;
        for (int c = 0; c < 3; c++) r[c] = p[c] - 2.0f * t * N[c];
        flags[v] = t > 0.0f ? MIRROR_BEHIND : 0;
        if (r[2] >= MIRROR_FAR_Z) {
            flags[v] |= MIRROR_FAR;
            screen[2 * v] = r[0] * focal / r[2] + half_w;
            screen[2 * v + 1] = -r[1] * focal / r[2] + half_h;
        }
    }
}

// The same for every vertex of o, four at a time on x86: each lane does
// ReflectVertices' operations in its order, so the results are the same
// bits. The lanes store screen positions of shallow vertices too (never
// read: only faces of deep corners look at them).
void ReflectModel(const model_t* o, const float* A, const float* N, float nn)
{
    int v = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    const __m128 a0 = _mm_set1_ps(A[0]), a1 = _mm_set1_ps(A[1]), a2 = _mm_set1_ps(A[2]);
    const __m128 n0 = _mm_set1_ps(N[0]), n1 = _mm_set1_ps(N[1]), n2 = _mm_set1_ps(N[2]);
    const __m128 vnn = _mm_set1_ps(nn), two = _mm_set1_ps(2.0f), zero = _mm_setzero_ps();
    const __m128 far_z = _mm_set1_ps(MIRROR_FAR_Z), focal = _mm_set1_ps(raster_viewport.focal);
    const __m128 half_w = _mm_set1_ps(static_cast<float>(raster_viewport.width / 2));
    const __m128 half_h = _mm_set1_ps(static_cast<float>(raster_viewport.height / 2));
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; v + 4 <= o->nverts; v += 4) {
        const float* p = Vec(o->xpos, v);
        const __m128 x = _mm_setr_ps(p[0], p[3], p[6], p[9]);
        const __m128 y = _mm_setr_ps(p[1], p[4], p[7], p[10]);
        const __m128 z = _mm_setr_ps(p[2], p[5], p[8], p[11]);
        const __m128 d0 = _mm_sub_ps(x, a0), d1 = _mm_sub_ps(y, a1), d2 = _mm_sub_ps(z, a2);
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, n0), _mm_mul_ps(d1, n1)), _mm_mul_ps(d2, n2));
        const __m128 t = _mm_div_ps(dot, vnn);
        const __m128 tt = _mm_mul_ps(two, t);
        const __m128 r0 = _mm_sub_ps(x, _mm_mul_ps(tt, n0));
        const __m128 r1 = _mm_sub_ps(y, _mm_mul_ps(tt, n1));
        const __m128 r2 = _mm_sub_ps(z, _mm_mul_ps(tt, n2));
        const __m128 sx = _mm_add_ps(_mm_div_ps(_mm_mul_ps(r0, focal), r2), half_w);
        const __m128 sy = _mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_xor_ps(r1, sign), focal), r2), half_h);
        const int behind = _mm_movemask_ps(_mm_cmpgt_ps(t, zero));
        const int deep = _mm_movemask_ps(_mm_cmpge_ps(r2, far_z));
        alignas(16) float rx[4], ry[4], rz[4];
        _mm_store_ps(rx, r0);
        _mm_store_ps(ry, r1);
        _mm_store_ps(rz, r2);
        float* r = mirror_work.refl + 3 * v;
        for (int q = 0; q < 4; q++) {
            r[3 * q] = rx[q];
            r[3 * q + 1] = ry[q];
            r[3 * q + 2] = rz[q];
            mirror_work.flags[v + q] =
                static_cast<uint8_t>(((behind >> q) & 1 ? MIRROR_BEHIND : 0) | ((deep >> q) & 1 ? MIRROR_FAR : 0));
        }
        float* s = mirror_work.screen + 2 * v;
        _mm_storeu_ps(s, _mm_unpacklo_ps(sx, sy));
        _mm_storeu_ps(s + 4, _mm_unpackhi_ps(sx, sy));
    }
#endif
    ReflectVertices(o, v, o->nverts, A, N, nn);
}

// Whether a reflected face can leave no pixel: all its corners deep, its
// pixels (which lie within its corners' span, give or take the fill rule)
// outside the box where entries open, and not a sliver, whose depth
// gradient the rasteriser could not keep within its corners' depths.
bool MirrorMisses(const face_t& f, const pixel_box_t& box)
{
    const uint8_t* flags = mirror_work.flags;
    if (!(flags[f.vtx[0]] & flags[f.vtx[1]] & flags[f.vtx[2]] & MIRROR_FAR)) return false;
    const float* a = mirror_work.screen + 2 * f.vtx[0];
    const float* b = mirror_work.screen + 2 * f.vtx[1];
    const float* c = mirror_work.screen + 2 * f.vtx[2];
    constexpr float margin = 2.0f;
    const bool outside = std::max({a[0], b[0], c[0]}) < static_cast<float>(box.x0) - margin ||
                         std::min({a[0], b[0], c[0]}) > static_cast<float>(box.x1) + margin ||
                         std::max({a[1], b[1], c[1]}) < static_cast<float>(box.y0) - margin ||
                         std::min({a[1], b[1], c[1]}) > static_cast<float>(box.y1) + margin;
    if (!outside) return false;
    // At least a pixel high across its longest edge: twice the area squared
    // against the longest edge squared.
    const float area2 = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    auto len2 = [](const float* p, const float* q) {
        return (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
    };
    const float longest = std::max({len2(a, b), len2(b, c), len2(c, a)});
    return area2 * area2 >= longest;
}

// ------------------------------------------------------------ sun shadows

constexpr uint32_t SHADOW_MARK = 0x80000000u;  // a texel the mask drawer darkened
// Cached texel runs over all receiving faces; beyond it a face's shadows are
// found anew every frame, as without the cache.
constexpr int SHADOW_RUNS_MAX = 1 << 18;

// Texels [first, end) of one row of a texture that a face's shadows darken.
struct shadow_run_t {
    uint16_t row, first, end;
};

// What the sun shadows of one receiving face were found to be. Receiver and
// casters enter with their file positions (which never change), so the
// shadows stay while the sun stands where it stood and the face's texture
// is the same slot of the same size.
struct shadow_entry_t {
    bool valid;
    float sun[3];            // the sun's position they were found for
    const uint32_t* pixels;  // the texture they were found in, and its size
    int32_t width, height;
    uint32_t* backup;    // its pristine copy, null when the face takes no shadows
    bool cast;           // some caster reached the drawer: the box is restored after the face
    shadow_run_t* runs;  // the darkened texels, nruns runs (owned here)
    int32_t nruns;
};

// The entries of each model's faces (nfaces each) in one scene, made on first use.
struct shadow_model_t {
    const object3d_t* objects;  // the scene's objects
    shadow_entry_t* faces;
    int32_t nfaces;
};
shadow_model_t shadow_models[MAX_OBJECTS];
int shadow_runs_kept = 0;

void ForgetModelShadows(shadow_model_t& sm)
{
    for (int i = 0; sm.faces && i < sm.nfaces; i++) {
        StackheapFree(sm.faces[i].runs);
        shadow_runs_kept -= sm.faces[i].nruns;
    }
    StackheapFree(sm.faces);
    sm = shadow_model_t{};
}

shadow_entry_t* ShadowEntry(const zo3d_t& scene, int m, int i)
{
    if (m < 0 || m >= MAX_OBJECTS) return nullptr;
    shadow_model_t& sm = shadow_models[m];
    const int nfaces = static_cast<const model_t*>(scene.objects[m].data)->nfaces;
    if (sm.objects != scene.objects || sm.nfaces != nfaces) ForgetModelShadows(sm);
    if (!sm.faces) {
        sm.objects = scene.objects;
        sm.faces =
            static_cast<shadow_entry_t*>(StackheapAlloc(sizeof(shadow_entry_t) * static_cast<std::size_t>(nfaces)));
        if (!sm.faces) return nullptr;
        std::fill(sm.faces, sm.faces + nfaces, shadow_entry_t{});
        sm.nfaces = nfaces;
    }
    return i >= 0 && i < sm.nfaces ? &sm.faces[i] : nullptr;
}

// The very same bits, not equal values: a kept result holds only for inputs that draw alike (0 and -0 may not).
// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
bool SameBits(const float* a, const float* b) { return std::memcmp(a, b, 3 * sizeof(float)) == 0; }

// Whether any texel of the box is marked (the mask drawer leaves marked texels alone).
bool BoxMarked(const texture_t& t, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (t.pixels[y * t.width + x] & SHADOW_MARK) return true;
    return false;
}

// The marked texels of the box as runs, kept in the entry; false when they
// do not fit the cache.
bool KeepRuns(shadow_entry_t& e, const texture_t& t, int x0, int y0, int x1, int y1)
{
    for (int pass = 0; pass < 2; pass++) {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            const uint32_t* row = t.pixels + y * t.width;
            for (int x = x0; x < x1;) {
                if (!(row[x] & SHADOW_MARK)) {
                    x++;
                    continue;
                }
                const int first = x;
                while (x < x1 && (row[x] & SHADOW_MARK)) x++;
                if (pass == 1)
                    e.runs[n] = {static_cast<uint16_t>(y), static_cast<uint16_t>(first), static_cast<uint16_t>(x)};
                n++;
            }
        }
        if (pass == 0) {
            if (shadow_runs_kept + n > SHADOW_RUNS_MAX) return false;
            e.runs = n ? static_cast<shadow_run_t*>(StackheapAlloc(sizeof(shadow_run_t) * static_cast<std::size_t>(n)))
                       : nullptr;
            if (n && !e.runs) return false;
            e.nruns = n;
            shadow_runs_kept += n;
        }
    }
    return true;
}

// Darkens the kept runs as the mask drawer darkens what it covers: halved
// and marked, marked texels left alone.
void ApplyRuns(const shadow_entry_t& e, const texture_t& t)
{
    for (int r = 0; r < e.nruns; r++) {
        uint32_t* row = t.pixels + e.runs[r].row * t.width;
        int x = e.runs[r].first;
        const int end = e.runs[r].end;
#if defined(__SSE2__)
        const __m128i mark = _mm_set1_epi32(static_cast<int>(SHADOW_MARK)), half = _mm_set1_epi32(0x7F7F7F);
        for (; x + 4 <= end; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(row + x);
            const __m128i p = _mm_loadu_si128(at);
            const __m128i marked = _mm_cmpeq_epi32(_mm_and_si128(p, mark), mark);
            const __m128i dark = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 1), half), mark);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(marked, p), _mm_andnot_si128(marked, dark)));
        }
#endif
        for (; x < end; x++)
            if (!(row[x] & SHADOW_MARK)) row[x] = ((row[x] >> 1) & 0x7F7F7Fu) | SHADOW_MARK;
    }
}

void ForgetShadows()
{
    for (shadow_model_t& sm : shadow_models) ForgetModelShadows(sm);
}

// The sun's shadows drawn into the face's texture over the texel box: every
// caster face projected from the sun onto the face's plane. The number of
// caster faces that reached the mask drawer.
int CastShadows(const zo3d_t& scene, int m, int i, const float* S, const texture_t& tex, int x0, int y0, int x1, int y1)
{
    const model_t* rm = static_cast<const model_t*>(scene.objects[m].data);
    const face_t& rf = rm->faces[i];
    const float* A = Vec(rm->pos, rf.vtx[0]);
    const float* B = Vec(rm->pos, rf.vtx[1]);
    const float* C = Vec(rm->pos, rf.vtx[2]);
    float AB[3], AC[3], N[3];
    Sub(AB, B, A);
    Sub(AC, C, A);
    Cross(N, AB, AC);
    const float D = -Dot(N, A);
    const float len = std::sqrt(Dot(N, N));
    const float sd = (Dot(N, S) + D) / len;

    // Texel map: O + row * U + col * V is the plane's point at that texel.
    const float r0 = rf.u[0], c0 = rf.v[0], r1 = rf.u[1], c1 = rf.v[1], r2 = rf.u[2], c2 = rf.v[2];
    const float P = (c1 - c0) * (r2 - r0) - (c2 - c0) * (r1 - r0);
    float U[3], V[3], O[3];
    for (int c = 0; c < 3; c++) {
        U[c] = (AC[c] * (c1 - c0) - AB[c] * (c2 - c0)) / P;
        V[c] = (AC[c] * (r1 - r0) - AB[c] * (r2 - r0)) / (-P);
        O[c] = A[c] - (r0 * U[c] + c0 * V[c]);
    }
    // A face without area or texture mapping takes no shadows: its map
    // would be a division by zero.
    if (!(len > 0.0f && P != 0.0f && std::isfinite(sd))) return 0;

    int cast = 0;
    const int count = SceneCount(scene);
    for (int j = 0; j < count; j++) {
        if (scene.objects[j].kind != OBJ_MODEL) continue;
        const model_t* cm = static_cast<const model_t*>(scene.objects[j].data);
        if (!(cm->faces[0].flags & FACE_CASTER)) continue;
        for (int fi = 0; fi < cm->nfaces; fi++) {
            const face_t& cf = cm->faces[fi];
            if (!(cf.flags & FACE_CASTER) || (j == m && fi == i)) continue;
            screen_vertex_t hit[3];
            bool casts = true;
            for (int c = 0; c < 3 && casts; c++) {
                const float* Pt = Vec(cm->pos, cf.vtx[c]);
                float d = (Dot(N, Pt) + D) / len;
                if (std::fabs(d) > std::fabs(sd) || (d > 0.0f && sd < 0.0f) || (d < 0.0f && sd > 0.0f)) {
                    casts = false;
                    break;
                }
                const float dy = S[1] - Pt[1], dx = S[0] - Pt[0], dz = S[2] - Pt[2];
                const float J = Pt[0] * S[1] - Pt[1] * S[0] - dy * O[0] + dx * O[1];
                const float a1 = dy * U[0] - dx * U[1];
                const float b1 = dy * V[0] - dx * V[1];
                const float K = Pt[1] * S[2] - S[1] * Pt[2] - dz * O[1] + dy * O[2];
                const float a2 = dz * U[1] - dy * U[2];
                const float b2 = dz * V[1] - dy * V[2];
                float first = (J * a2 - K * a1) / (b1 * a2 - a1 * b2);
                float second = (J * b2 - K * b1) / (b2 * a1 - b1 * a2);
                // A line parallel to the plane has no hit.
                if (!std::isfinite(first) || !std::isfinite(second)) casts = false;
                hit[c] = {first, second};
            }
            if (!casts) continue;
            // The mask drawer fills one winding only; a caster face is a
            // shadow whichever way it turns to the sun (a flat caster too).
            const float turn =
                (hit[1].x - hit[0].x) * (hit[2].y - hit[0].y) - (hit[2].x - hit[0].x) * (hit[1].y - hit[0].y);
            if (turn > 0.0f) std::swap(hit[1], hit[2]);
            if (ZoDrawMaskPoly(3, hit, tex.pixels, tex.width, tex.height, x0, y0, x1, y1)) cast++;
        }
    }
    return cast;
}

}  // namespace

void ForgetEffects()
{
    ForgetShadows();
    ForgetMirrorBuffers();
}

const char* LensProblem() { return lens_problem; }

int MakeLensSprites()
{
    FreeLensSprites();
    const int W = raster_viewport.width;
    for (int i = 0; i < LENS_SPRITES; i++) lens[i].size = lens_base[i] * W / LENS_BASE_WIDTH;
    for (int i = 1; i < LENS_SPRITES; i++) {
        std::size_t bytes = std::size_t{4} * lens[i].size * lens[i].size;
        lens[i].pixels = static_cast<uint32_t*>(StackheapAlloc(bytes ? bytes : 4));
        if (!lens[i].pixels) {
            FreeLensSprites();
            return 0;
        }
    }
    lens[0].pixels = LoadBMP32Sized("lens.bmp", lens[0].size, lens[0].size, TEXTURE_LIMIT);
    std::snprintf(lens_problem, sizeof lens_problem, "%s", lens[0].pixels ? "" : ImageProblem());
    if (!lens[0].pixels) {
        FreeLensSprites();
        return 0;
    }
    MakeRing(lens[1], Bgr(32, 0, 8), Bgr(16, 0, 0));
    MakeRing(lens[2], Bgr(48, 16, 56), 0);
    MakeRing(lens[3], Bgr(48, 0, 16), 0);
    MakeDot(lens[4]);
    return 1;
}

void FreeLensSprites()
{
    for (sprite_t& s : lens) {
        StackheapFree(s.pixels);
        s.pixels = nullptr;
    }
}

int LensSpriteSize(int i) { return i >= 0 && i < LENS_SPRITES ? lens[i].size : 0; }

const uint32_t* LensSprite(int i) { return i >= 0 && i < LENS_SPRITES ? lens[i].pixels : nullptr; }

void SunFlare(uint32_t* frame, sun_t* sun)
{
    TransformPoint(sun->view, sun->pos);
    const float* v = sun->view;
    if (!(v[2] >= NEAR_Z)) return;
    const int W = raster_viewport.width, H = raster_viewport.height;
    const float f = raster_viewport.focal;
    float sx = v[0] * f / v[2] + static_cast<float>(W / 2);
    float sy = -v[1] * f / v[2] + static_cast<float>(H / 2);
    // trunc(sx) within -50 .. W + 50 is the same as sx inside (-51, W + 51).
    if (!(sx > static_cast<float>(-FLARE_MARGIN - 1) && sx < static_cast<float>(W + FLARE_MARGIN + 1) &&
          sy > static_cast<float>(-FLARE_MARGIN - 1) && sy < static_cast<float>(H + FLARE_MARGIN + 1)))
        return;
    if (!DepthVisible(std::trunc(sx), std::trunc(sy), v[2])) return;
    DrawFlare(frame, sx, sy, v[2], W, H);
}

void DrawFlare(uint32_t* frame, float sx, float sy, float z, int W, int H)
{
    const float cx = static_cast<float>(W / 2), cy = static_cast<float>(H / 2);
    if (sx == cx && sy == cy) {
        flash_amount += CENTRE_FLASH;
    } else {
        float dx = sx - cx, dy = sy - cy;
        float amount = static_cast<float>(flash_amount) + FLASH_SPREAD / (dx * dx + dy * dy) - FLASH_FALL;
        flash_amount = static_cast<int>(std::clamp(std::trunc(amount), -FLASH_LIMIT, FLASH_LIMIT));
    }
    if (!lens[0].pixels) return;
    const float c = raster_viewport.focal / z;
    const float s0 = static_cast<float>(lens[0].size);
    AddBMPScaled(frame, W, H, sx - s0 * c / 2.0f, sy - s0 * c / 2.0f, lens[0].pixels, lens[0].size, lens[0].size, c, c);
    for (int i = 1; i < LENS_SPRITES; i++) {
        const int half = lens[i].size / 2;
        float x = cx + (sx - cx) * lens_place[i] - static_cast<float>(half);
        float y = cy + (sy - cy) * lens_place[i] - static_cast<float>(half);
        // A flare line far off screen draws nothing; keep the ints in range.
        constexpr float far = 1048576.0f;
        if (!(std::fabs(x) < far && std::fabs(y) < far)) continue;
        AddBMPClipped(frame, W, H, static_cast<int>(x), static_cast<int>(y), lens[i].pixels, lens[i].size,
                      lens[i].size);
    }
}

void VertexSprites(uint32_t* frame, const model_t* model)
{
    const texture_t& t = textures[model->faces[0].tex];
    if (!t.pixels || t.texel_bytes != 4) return;
    const int W = raster_viewport.width, H = raster_viewport.height;
    const float f = raster_viewport.focal;
    for (int i = 0; i < model->nverts; i++) {
        const float* p = Vec(model->xpos, i);
        if (!(p[2] > NEAR_Z)) continue;
        float sx = p[0] * f / p[2] + static_cast<float>(W / 2);
        float sy = -p[1] * f / p[2] + static_cast<float>(H / 2);
        if (!DepthVisible(std::trunc(sx), std::trunc(sy), p[2])) continue;
        float c = f / p[2];
        float half = static_cast<float>(t.width) * c / 2.0f;
        AddBMPScaled(frame, W, H, sx - half, sy - half, t.pixels, t.width, t.height, c, c);
    }
}

void MirrorPass(uint32_t* frame, zo3d_t* scene, int m, int k, int n)
{
    const std::size_t pixels = static_cast<std::size_t>(raster_viewport.width) * raster_viewport.height;
    if (!raster_zbuffer || pixels == 0 || n < 1 || n > 2) return;  // DrawModel hands one mirror face or a pair
    if (!MirrorBuffers(pixels)) return;
    uint16_t* priv = mirror_work.depth;
    const model_t* mirror = ModelOf(scene, m);
    const pixel_box_t box = OpenMirror(frame, priv, mirror, k, n);

    const face_t& mf = mirror->faces[k];
    const float* A = Vec(mirror->xpos, mf.vtx[0]);
    float e1[3], e2[3], N[3];
    Sub(e1, Vec(mirror->xpos, mf.vtx[1]), A);
    Sub(e2, Vec(mirror->xpos, mf.vtx[2]), A);
    Cross(N, e1, e2);
    const float nn = Dot(N, N);

    const float* refl = mirror_work.refl;
    const uint8_t* flags = mirror_work.flags;
    uint16_t* real = raster_zbuffer;
    raster_zbuffer = priv;
    const int count = SceneCount(*scene);
    for (int j = 0; j < count && nn > 0.0f; j++) {
        if (j == m || scene->objects[j].kind != OBJ_MODEL) continue;
        const model_t* o = ModelOf(scene, j);
        ReflectModel(o, A, N, nn);
        for (int fi = 0; fi < o->nfaces; fi++) {
            const face_t& f = o->faces[fi];
            if ((f.flags & FACE_MIRROR) || (flags[f.vtx[0]] & flags[f.vtx[1]] & flags[f.vtx[2]] & MIRROR_BEHIND))
                continue;
            // Glow lines ignore the depth buffer, so a reflected wire would
            // show outside the mirror: wire-only faces are not reflected,
            // filled ones are reflected without their lines.
            const uint32_t fill = FACE_AFFINE | FACE_BLEND | FACE_ADD | FACE_FOG;
            if ((f.flags & FACE_WIRE) && !(f.flags & fill)) continue;
            if (MirrorMisses(f, box)) continue;
            const uint32_t face_flags = f.flags & ~FACE_WIRE;
            const bool notex = f.flags & FACE_NOTEX;
            const texture_t& tex = textures[f.tex];
            camera_vertex_t cv[3];
            tex_pair_t uv[3];
            // Reversed corners keep the reflected face facing the camera.
            for (int c = 0; c < 3; c++) {
                const int src = 2 - c;
                const float* r = refl + 3 * f.vtx[src];
                cv[c] = {r[0], r[1], r[2]};
                uv[c] = PairOf(o, f, src, face_flags, tex.width, tex.height);
            }
            if (notex)
                ZoDrawFace(frame, 3, cv, nullptr, nullptr, 0, 0, face_flags);
            else
                ZoDrawFace(frame, 3, cv, uv, tex.pixels, tex.width, tex.height, face_flags);
        }
    }
    raster_zbuffer = real;
}

void SunShadows(uint32_t* frame, zo3d_t* scene, int m, int i)
{
    model_t* rm = ModelOf(scene, m);
    const face_t& rf = rm->faces[i];
    texture_t& tex = textures[rf.tex];

    // Texel box of the face: columns from v, rows from u.
    auto lo = [](float a, float b, float c, int limit) {
        return ClampTexel(std::floor(std::min({a, b, c})) - 1.0f, limit);
    };
    auto hi = [](float a, float b, float c, int limit) {
        return ClampTexel(std::floor(std::max({a, b, c})) + 1.0f, limit);
    };
    const int x0 = lo(rf.v[0], rf.v[1], rf.v[2], tex.width), x1 = hi(rf.v[0], rf.v[1], rf.v[2], tex.width);
    const int y0 = lo(rf.u[0], rf.u[1], rf.u[2], tex.height), y1 = hi(rf.u[0], rf.u[1], rf.u[2], tex.height);

    const int count = SceneCount(*scene);
    float S[3] = {0, 0, 0};
    for (int j = 0; j < count; j++)
        if (scene->objects[j].kind == OBJ_SUN)
            std::memcpy(S, static_cast<const sun_t*>(scene->objects[j].data)->pos, sizeof S);

    shadow_entry_t* e = ShadowEntry(*scene, m, i);
    const bool kept = e && e->valid && SameBits(e->sun, S) && e->pixels == tex.pixels && e->width == tex.width &&
                      e->height == tex.height;
    uint32_t* backup = nullptr;
    bool cast = false;
    if (kept) {
        backup = e->backup;
        cast = e->cast;
        ApplyRuns(*e, tex);
    } else {
        backup = ShadowBackup(rf.tex);
        // A copy that does not fit takes no shadows.
        const bool usable = backup && x1 > x0 && y1 > y0;
        // The runs stand for the mask drawer only where it found the box
        // unmarked: it leaves marked texels alone.
        const bool keep = e && (!usable || !BoxMarked(tex, x0, y0, x1, y1));
        cast = usable && CastShadows(*scene, m, i, S, tex, x0, y0, x1, y1) > 0;
        if (e) {
            StackheapFree(e->runs);
            shadow_runs_kept -= e->nruns;
            *e = shadow_entry_t{};
            if (keep && (!cast || KeepRuns(*e, tex, x0, y0, x1, y1))) {
                e->valid = true;
                std::memcpy(e->sun, S, sizeof e->sun);
                e->pixels = tex.pixels;
                e->width = tex.width;
                e->height = tex.height;
                e->backup = backup;
                e->cast = cast;
            }
        }
    }

    DrawFace(frame, rm, i, rf.tex, rf.flags);
    if (cast) CopyArea(tex.pixels, backup, tex.width, x0, y0, x1, y1);
}

int ValidateEffects(const zo3d_t& scene)
{
    const int count = SceneCount(scene);
    bool standard_shadowed = false;
    for (int i = 0; i < count; i++) {
        const object3d_t& o = scene.objects[i];
        if (o.kind != OBJ_MODEL) continue;
        const model_t* m = static_cast<const model_t*>(o.data);
        const texture_t& t0 = textures[m->faces[0].tex];
        if ((m->faces[0].flags & FACE_VERTEXSPRITES) && (!t0.pixels || t0.texel_bytes != 4)) {
            std::printf("- bad scene: object %i has no sprite texture!\n", i);
            return 0;
        }
        // The pristine copies for the planar shadows are made now, so that a
        // full texture table fails the load instead of ending the outro. The
        // standard texture is replaced when the outro starts, so its copy is
        // made on first use; a slot is kept free for it.
        for (int k = 0; k < m->nfaces; k++) {
            const face_t& f = m->faces[k];
            if (!(f.flags & FACE_SHADOWED) || (f.flags & (FACE_NOTEX | FACE_TWOMAP))) continue;
            if (f.tex == TEX_STANDARD) {
                standard_shadowed = true;
                continue;
            }
            if (!HasBackupSlot(f.tex)) {
                std::printf("- bad scene: no texture slot left for the shadows of object %i!\n", i);
                return 0;
            }
            ShadowBackup(f.tex);
        }
    }
    if (standard_shadowed && !HasBackupSlot(TEX_STANDARD)) {
        std::printf("- bad scene: no texture slot left for the shadows on the standard texture!\n");
        return 0;
    }
    return 1;
}
