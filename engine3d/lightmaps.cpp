// Light maps: SHADOW lights address a model's map by the light's position,
// a ZSHADOW renders a light depth map and darkens what it does not see, a
// BUMP lights a texture through a height map with a light that wanders.
#include "engine3d/lightmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/stackheap.h"
#include "engine3d/pipeline.h"
#include "engine3d/textures.h"
#include "gfx/pixel.h"
#include "raster/raster.h"

bump_light_t bump_light = {64.0f, 64.0f, 2.0f, 1.0f};

namespace {

constexpr int MODE_HIGHLIGHT = 4;
constexpr float LIGHT_FOCAL = DEPTH_MAP_SIZE / 2;  // focal scale of a light's view at zoom 1
constexpr float LIGHT_MAP_OFFSET = 129.0f;         // light-map pairs from screen positions
constexpr float LIGHT_MAP_LIMIT = DEPTH_MAP_SIZE;  // light-map pairs reach across the depth map
constexpr uint32_t UVMAP_EMPTY = 0x80008000u;      // no face of the model landed there
constexpr float WORK_SPREAD = 1.3f * 256.0f;       // reach of the work pairs, per map size
constexpr int BUMP_REACH = 130;                    // the light shades pixels within this distance
constexpr int BUMP_MAX_SIDE = 4096;

const model_t* ModelOf(const zo3d_t& s, int i) { return static_cast<const model_t*>(s.objects[i].data); }
model_t* ModelOf(zo3d_t* s, int i) { return static_cast<model_t*>(s->objects[i].data); }
const shadow_t* ShadowOf(const zo3d_t& s, int i) { return static_cast<const shadow_t*>(s.objects[i].data); }

bool IsModel(const zo3d_t& s, int i) { return i >= 0 && i < SceneCount(s) && s.objects[i].kind == OBJ_MODEL; }

// Vertex v of a position or normal array (v checked against the model at load).
const float* Vec(const float* a, int v) { return a + 3 * static_cast<std::size_t>(v); }

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

float DistanceTo(const float* p, const float* q) { return Length(p[0] - q[0], p[1] - q[1], p[2] - q[2]); }

// A map coordinate clamped to 0 .. limit - 1; NaN becomes 0.
float ClampMap(float v, int limit)
{
    if (!(v >= 0.0f)) return 0.0f;
    if (v >= static_cast<float>(limit)) return static_cast<float>(limit - 1);
    return v;
}

void Corners(const model_t* m, const face_t& f, camera_vertex_t* v)
{
    for (int c = 0; c < 3; c++) {
        const float* p = Vec(m->xpos, f.vtx[c]);
        v[c] = {p[0], p[1], p[2]};
    }
}

// uv1: the face's own texture pairs, from the normals with FACE_ENVMAP.
void OwnPairs(const model_t* m, const face_t& f, const texture_t& t, tex_pair_t* uv)
{
    for (int c = 0; c < 3; c++) {
        if (f.flags & FACE_ENVMAP) {
            const float* n = Vec(m->norm, f.vtx[c]);
            uv[c] = {(1.0f + n[1]) * static_cast<float>(t.height / 2), (1.0f + n[0]) * static_cast<float>(t.width / 2)};
        } else {
            uv[c] = {f.u[c], f.v[c]};
        }
    }
}

// Draws every face of a lit model with the map pairs that pair(corner
// position, camera position, normal) gives, clamped into face 0's map.
template <class Pair>
void DrawLit(uint32_t* frame, const model_t* m, Pair pair)
{
    if (ModelOffScreen(m)) return;
    const texture_t& map0 = textures[m->faces[0].map];
    for (int k = 0; k < m->nfaces; k++) {
        const face_t& f = m->faces[k];
        const texture_t& t = textures[f.tex];
        const texture_t& mp = textures[f.map];
        camera_vertex_t cv[3];
        tex_pair_t uv[3], lm[3];
        Corners(m, f, cv);
        OwnPairs(m, f, t, uv);
        for (int c = 0; c < 3; c++) {
            const int v = f.vtx[c];
            tex_pair_t p = pair(Vec(m->pos, v), Vec(m->xpos, v), Vec(m->norm, v));
            lm[c] = {ClampMap(p.u, map0.width), ClampMap(p.v, map0.height)};
        }
        // A face without texture has nothing for the light to shade.
        const bool notex = f.flags & FACE_NOTEX;
        ZoDrawFace2(frame, 3, cv, uv, lm, notex ? nullptr : t.pixels, t.width, t.height, mp.pixels, mp.width, mp.height,
                    f.flags);
    }
}

// A light-map coordinate clamped to 0 .. DEPTH_MAP_SIZE; NaN becomes 0.
float ClampLight(float v)
{
    if (!(v >= 0.0f)) return 0.0f;
    return std::min(v, LIGHT_MAP_LIMIT);
}

int32_t TruncSat(float x)
{
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int16_t Low(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t High(uint32_t v) { return static_cast<int16_t>(v >> 16); }

// Shade of a pixel within the light's reach, (kx, ky) from the light:
// brightest where that offset matches the surface slope (gradient g plus
// the uvmap's pair uv), dark (255) from about 64 off.
uint8_t ShadeValue(int kx, int ky, uint32_t g, uint32_t uv)
{
    const int fx = kx - static_cast<int16_t>(Low(g) + Low(uv));
    const int fy = ky - static_cast<int16_t>(High(g) + High(uv));
    const int gx = std::min(std::abs(fx), 127), gy = std::min(std::abs(fy), 127);
    const int mm = (127 - gx < 127 - gy) ? ((127 - gy) / 2) - gx + 127 : ((127 - gx) / 2) - gy + 127;
    return static_cast<uint8_t>(mm <= 64 ? 255 : (127 - 2 * mm) & 0xFF);
}

// ShadeValue over columns [first, end) of one row, all within the light's
// reach, kx counted from `first`; entries where no face landed keep theirs.
void ShadeRow(uint8_t* shade, const uint32_t* uvmap, const uint32_t* gradient, int first, int end, int kx, int ky)
{
    int j = first;
#if defined(__SSE2__)
    // 16 pixels a step in 16-bit lanes, (column, row) pairs side by side.
    // The offsets saturate where the exact ones would leave 16 bits, beyond
    // the clamp to 127 either way; the larger and smaller clamped offset of
    // each pixel stand for the two arms of ShadeValue's choice.
    const __m128i zero = _mm_setzero_si128(), c127 = _mm_set1_epi16(127), c64 = _mm_set1_epi16(64);
    const __m128i c255 = _mm_set1_epi16(255), low16 = _mm_set1_epi32(0xFFFF);
    const __m128i empty = _mm_set1_epi32(static_cast<int>(UVMAP_EMPTY));
    const __m128i step = _mm_set_epi16(0, 4, 0, 4, 0, 4, 0, 4);
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    auto four = [&](__m128i k, const uint32_t* g, const uint32_t* uv) {
        const __m128i f = _mm_subs_epi16(k, _mm_add_epi16(load(g), load(uv)));
        const __m128i a = _mm_min_epi16(_mm_max_epi16(f, _mm_subs_epi16(zero, f)), c127);
        const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xB1), 0xB1);
        const __m128i hi = _mm_max_epi16(a, swapped), lo = _mm_min_epi16(a, swapped);
        const __m128i mm = _mm_add_epi16(_mm_sub_epi16(_mm_srli_epi16(_mm_sub_epi16(c127, lo), 1), hi), c127);
        const __m128i lit = _mm_and_si128(_mm_sub_epi16(c127, _mm_add_epi16(mm, mm)), c255);
        const __m128i bright = _mm_cmpgt_epi16(mm, c64);
        const __m128i v = _mm_or_si128(_mm_and_si128(bright, lit), _mm_andnot_si128(bright, c255));
        return _mm_and_si128(v, low16);
    };
    __m128i k = _mm_set_epi16(static_cast<int16_t>(ky), static_cast<int16_t>(kx + 3), static_cast<int16_t>(ky),
                              static_cast<int16_t>(kx + 2), static_cast<int16_t>(ky), static_cast<int16_t>(kx + 1),
                              static_cast<int16_t>(ky), static_cast<int16_t>(kx));
    for (; j + 16 <= end; j += 16, kx += 16) {
        __m128i v[4], e[4];
        for (int q = 0; q < 4; q++) {
            v[q] = four(k, gradient + j + 4 * q, uvmap + j + 4 * q);
            e[q] = _mm_cmpeq_epi32(load(uvmap + j + 4 * q), empty);
            k = _mm_add_epi16(k, step);
        }
        const __m128i values = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        const __m128i keep = _mm_packs_epi16(_mm_packs_epi32(e[0], e[1]), _mm_packs_epi32(e[2], e[3]));
        const __m128i old = load(shade + j);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(shade + j),
                         _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, values)));
    }
#endif
    for (; j < end; j++, kx++)
        if (uvmap[j] != UVMAP_EMPTY) shade[j] = ShadeValue(kx, ky, gradient[j], uvmap[j]);
}

// Draws the model's faces into uvmap at their normals' places, each pixel
// taking the work pair found there. Drawing the same faces at the same
// places again leaves the uvmap as it is, so the drawing waits until the
// normals change.
void RenderUvmap(bump_t* b, model_t* m)
{
    const float w = static_cast<float>(b->width), h = static_cast<float>(b->height);
    ComputeNormals(m);
    const std::size_t normals = sizeof(float) * 3 * static_cast<std::size_t>(m->nverts);
    if (b->drawn_norm && std::memcmp(b->drawn_norm, m->norm, normals) == 0) return;
    if (!b->drawn_norm) b->drawn_norm = static_cast<float*>(StackheapAlloc(normals ? normals : 1));
    if (b->drawn_norm) std::memcpy(b->drawn_norm, m->norm, normals);
    SetOffscreenViewport(b->width, b->height);
    for (int k = 0; k < m->nfaces; k++) {
        const face_t& f = m->faces[k];
        screen_vertex_t pts[3];
        tex_pair_t uv[3];
        for (int c = 0; c < 3; c++) {
            const float* n = Vec(m->norm, f.vtx[c]);
            pts[c] = {(1.0f + n[0]) * w / 2.0f, (1.0f + n[1]) * h / 2.0f};
            uv[c] = {f.v[c], f.u[c]};  // the face's v addresses the rows of work
        }
        ZoDrawScreenPoly(b->uvmap, 3, pts, uv, b->work, b->width, b->height);
    }
    EndOffscreenViewport();
}

// lit = the model's texture darkened by the shade map, each colour channel
// by the shade byte, saturating (SubMaskClipped's rule), top bytes kept.
void LitTexture(uint32_t* lit, const uint32_t* tex, const uint8_t* shade, int w, int h)
{
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Both steps in one pass, 16 texels a step.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shade + i));
        const __m128i pairs[2] = {_mm_unpacklo_epi8(s, s), _mm_unpackhi_epi8(s, s)};
        for (int q = 0; q < 4; q++) {
            const __m128i p = pairs[q / 2];
            const __m128i m = _mm_and_si128(q % 2 ? _mm_unpackhi_epi16(p, p) : _mm_unpacklo_epi16(p, p), colour);
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i + 4 * q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lit + i + 4 * q), _mm_subs_epu8(t, m));
        }
    }
#endif
    // The rest as one row.
    const int rest = static_cast<int>(n - i);
    std::memcpy(lit + i, tex + i, sizeof(uint32_t) * static_cast<std::size_t>(rest));
    SubMaskClipped(lit + i, rest, 1, 0, 0, shade + i, rest, 1);
}

void FreeBumpBuffers(bump_t* b)
{
    for (uint32_t** p : {&b->work, &b->shade, &b->lit, &b->uvmap, &b->gradient}) {
        StackheapFree(*p);
        *p = nullptr;
    }
    StackheapFree(b->drawn_norm);
    b->drawn_norm = nullptr;
}

bool Slot32(int idx)
{
    return idx >= 0 && idx < texture_count && textures[idx].pixels && textures[idx].texel_bytes == 4;
}

// A face's map as its two-map fill reads it: 32-bit texels of its own size
// for the 32-bit modes, else at least 128 x 128 bytes.
bool FaceMapOk(const face_t& f)
{
    const int idx = f.map;
    if (idx < 0 || idx >= texture_count || !textures[idx].pixels) return false;
    const texture_t& t = textures[idx];
    if (!(f.flags & FACE_MAPSUB) && (f.flags & (FACE_MAPADD32 | FACE_MAPSUB32)))
        return t.texel_bytes == 4 && TextureSizeOk(t.width, t.height);
    return int64_t{t.width} * t.height * t.texel_bytes >= MAP8_REACH;
}

bool LitModelOk(const zo3d_t& s, int m)
{
    const model_t* md = ModelOf(s, m);
    for (int k = 0; k < md->nfaces; k++)
        if (!FaceMapOk(md->faces[k])) return false;
    return true;
}

// What the light depth map (zs_depth, shared by every ZSHADOW) was last
// drawn from: the scene, the light, the map, its zoom and the placement of
// each receiver it served, in order. The receivers' positions in their own
// space are the file's and never change.
struct depth_map_key_t {
    const object3d_t* objects;
    int z;
    const uint16_t* map;
    float zoom;
    int receivers;
    int receiver[MAX_OBJECTS];
    float placement[MAX_OBJECTS][16];
};
depth_map_key_t depth_map_drawn{};

bool SameDepthMap(const depth_map_key_t& a, const depth_map_key_t& b)
{
    // The zoom and placements by their bits: the map stands only for inputs that draw it alike.
    if (!a.objects || a.objects != b.objects || a.z != b.z || a.map != b.map || a.receivers != b.receivers ||
        std::memcmp(&a.zoom, &b.zoom, sizeof a.zoom) != 0)  // NOLINT(bugprone-suspicious-memory-comparison)
        return false;
    const std::size_t n = static_cast<std::size_t>(a.receivers);
    return std::memcmp(a.receiver, b.receiver, n * sizeof a.receiver[0]) == 0 &&
           std::memcmp(a.placement, b.placement, n * sizeof a.placement[0]) == 0;
}

}  // namespace

void ShadowLight(uint32_t* frame, zo3d_t* scene, int s, int m, float x, float y, float z)
{
    if (!IsModel(*scene, m)) return;  // such a SHADOW serves only as the partner of another
    const int count = SceneCount(*scene);
    for (int b = 0; b < count; b++)
        if (scene->objects[b].kind == OBJ_SHADOW && ShadowOf(*scene, b)->target == s) {
            ShadowLight2(frame, scene, s, b, m);
            return;
        }
    model_t* md = ModelOf(scene, m);
    const shadow_t* sh = ShadowOf(*scene, s);
    const float mapW = static_cast<float>(textures[md->faces[0].map].width);
    const float L[3] = {x, y, z};
    const float sc = sh->scale;
    const float* V = sh->view;
    if (sh->mode == MODE_HIGHLIGHT && !(md->faces[0].flags & FACE_ENVMAP)) ComputeNormals(md);
    DrawLit(frame, md, [&](const float* p, const float* c, const float* n) -> tex_pair_t {
        switch (sh->mode) {
        case 0:
            return {(p[0] - L[0]) * sc, (p[2] - L[2]) * sc};
        case 1:
            return {(p[0] - L[0]) * sc, (p[1] - L[1]) * sc};
        case 2:
            return {(p[1] - L[1]) * sc, (p[2] - L[2]) * sc};
        case 3:
            return {1.0f, sc * DistanceTo(p, L)};
        case MODE_HIGHLIGHT: {
            const float d = DistanceTo(p, L);
            const float l[3] = {(c[0] - V[0]) / d, (c[1] - V[1]) / d, (c[2] - V[2]) / d};
            const float cl = Length(c[0], c[1], c[2]);
            const float e[3] = {c[0] / cl, c[1] / cl, c[2] / cl};
            const float en = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
            const float r[3] = {e[0] - 2.0f * en * n[0], e[1] - 2.0f * en * n[1], e[2] - 2.0f * en * n[2]};
            float k = -(l[0] * r[0] + l[1] * r[1] + l[2] * r[2]);
            if (k < 0.0f) k = 0.0f;
            return {1.0f, (1.0f - k) * mapW};
        }
        default:
            return {0.0f, 0.0f};  // an unknown mode lights with the map's corner
        }
    });
}

void ShadowLight2(uint32_t* frame, zo3d_t* scene, int a, int b, int m)
{
    if (!IsModel(*scene, m)) return;
    const model_t* md = ModelOf(scene, m);
    const shadow_t* sa = ShadowOf(*scene, a);
    const shadow_t* sb = ShadowOf(*scene, b);
    const float mapW = static_cast<float>(textures[md->faces[0].map].width);
    DrawLit(frame, md, [&](const float* p, const float*, const float*) -> tex_pair_t {
        return {mapW - sb->scale * DistanceTo(p, sb->pos), sa->scale * DistanceTo(p, sa->pos)};
    });
}

void ZShadowDepth(zo3d_t* scene, int z, float t)
{
    zshadow_t* zs = static_cast<zshadow_t*>(scene->objects[z].data);
    if (!zs_depth) return;
    SetOffscreenViewport(DEPTH_MAP_SIZE, DEPTH_MAP_SIZE);
    const float focal = raster_viewport.focal;
    SetViewport(DEPTH_MAP_SIZE, DEPTH_MAP_SIZE);
    SetFocal(zs->zoom * LIGHT_FOCAL);

    // The receivers into light space; what the map is drawn from is noted
    // as it goes: the light, its zoom, and each receiver's placement.
    depth_map_key_t key{};
    key.objects = scene->objects;
    key.z = z;
    key.map = zs_depth;
    key.zoom = zs->zoom;
    const int count = std::min<int>(SceneCount(*scene), MAX_OBJECTS);  // receiver slots exist for 0 .. 99
    for (int j = 0; j < count; j++) {
        if (scene->objects[j].kind != OBJ_MODEL) continue;
        model_t* m = ModelOf(scene, j);
        if (!(m->faces[0].flags & FACE_ZSHADOWED)) continue;
        zs_receiver_t& r = zs->recv[j];
        if (!r.made) {
            const std::size_t n = static_cast<std::size_t>(m->nverts) + 1;
            r.s = static_cast<float*>(StackheapAlloc(n * sizeof(float)));
            r.t = static_cast<float*>(StackheapAlloc(n * sizeof(float)));
            r.depth = static_cast<int32_t*>(StackheapAlloc(n * sizeof(int32_t)));
            if (!r.s || !r.t || !r.depth) {
                StackheapFree(r.s);
                StackheapFree(r.t);
                StackheapFree(r.depth);
                r = zs_receiver_t{};
                continue;  // not served this frame
            }
            std::fill(r.s, r.s + n, 0.0f);
            std::fill(r.t, r.t + n, 0.0f);
            std::fill(r.depth, r.depth + n, 0);
            r.made = 1;
        }
        SetCamera(zs->pos[0], zs->pos[1], zs->pos[2], zs->angles[0], zs->angles[1], zs->angles[2]);
        PushObjectChain(t, *scene, j);
        TransformObject(scene, j);
        key.receiver[key.receivers] = j;
        std::memcpy(key.placement[key.receivers], cur_matrix, sizeof cur_matrix);
        key.receivers++;
    }

    // The map and the receivers' light-map data stand as they are when
    // this light drew them last from the same.
    if (!SameDepthMap(key, depth_map_drawn)) {
        std::memset(zs_depth, 0, sizeof(uint16_t) * DEPTH_MAP_REACH);
        for (int n = 0; n < key.receivers; n++) {
            const int j = key.receiver[n];
            const model_t* m = ModelOf(scene, j);
            zs_receiver_t& r = zs->recv[j];
            for (int k = 0; k < m->nfaces; k++) {
                const face_t& f = m->faces[k];
                camera_vertex_t cv[3];
                screen_vertex_t scr[3];
                float depth[3];
                Corners(m, f, cv);
                ZoDrawShadowDepth(zs_depth, 3, cv, scr, depth);
                for (int c = 0; c < 3; c++) {
                    const int v = f.vtx[c];
                    r.s[v] = ClampLight(scr[c].x + LIGHT_MAP_OFFSET);
                    r.t[v] = ClampLight(scr[c].y + LIGHT_MAP_OFFSET);
                    r.depth[v] = TruncSat(depth[c]);
                }
            }
        }
        depth_map_drawn = key;
    }
    SetFocal(focal);
    EndOffscreenViewport();
}

void ForgetLightMaps() { depth_map_drawn = depth_map_key_t{}; }

void ZShadowReceivers(uint32_t* frame, zo3d_t* scene, int z)
{
    const zshadow_t* zs = static_cast<const zshadow_t*>(scene->objects[z].data);
    const int count = std::min<int>(SceneCount(*scene), MAX_OBJECTS);
    for (int j = 0; j < count; j++) {
        if (scene->objects[j].kind != OBJ_MODEL) continue;
        const model_t* m = ModelOf(scene, j);
        const zs_receiver_t& r = zs->recv[j];
        if (!(m->faces[0].flags & FACE_ZSHADOWED) || !r.made || ModelOffScreen(m)) continue;
        for (int k = 0; k < m->nfaces; k++) {
            const face_t& f = m->faces[k];
            const texture_t& t = textures[f.tex];
            camera_vertex_t cv[3];
            tex_pair_t uv[3], lm[3];
            float depth[3];
            Corners(m, f, cv);
            OwnPairs(m, f, t, uv);
            for (int c = 0; c < 3; c++) {
                const int v = f.vtx[c];
                lm[c] = {r.t[v], r.s[v]};
                depth[c] = static_cast<float>(r.depth[v]);
            }
            const bool notex = f.flags & FACE_NOTEX;
            ZoDrawFaceShadowed(frame, 3, cv, uv, lm, notex ? nullptr : t.pixels, t.width, t.height, zs_depth,
                               DEPTH_MAP_SIZE, DEPTH_MAP_SIZE, depth);
        }
    }
}

int SetupBump(bump_t* b, zo3d_t* scene, int map)
{
    const texture_t& mp = textures[map];
    const int w = b->width, h = b->height;
    if (!mp.pixels || mp.texel_bytes != 1 || w < 1 || h < 1 || w > BUMP_MAX_SIDE || h > BUMP_MAX_SIDE) {
        ScenePrint("- bump model has no 8-bit map!\n");
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (uint32_t** p : {&b->work, &b->shade, &b->lit, &b->uvmap, &b->gradient}) {
        *p = static_cast<uint32_t*>(StackheapAlloc(n * sizeof(uint32_t)));
        if (*p) std::memset(*p, 0, n * sizeof(uint32_t));
    }
    if (!b->work || !b->shade || !b->lit || !b->uvmap || !b->gradient) {
        FreeBumpBuffers(b);
        return 0;
    }
    for (int j = 0; j < h; j++)
        for (int k = 0; k < w; k++) {
            auto col = static_cast<uint16_t>(
                TruncSat((static_cast<float>(k) - static_cast<float>(w) * 0.5f) * WORK_SPREAD / static_cast<float>(w)));
            auto row = static_cast<uint16_t>(
                TruncSat((static_cast<float>(j) - static_cast<float>(h) * 0.5f) * WORK_SPREAD / static_cast<float>(h)));
            b->work[j * w + k] = col | (static_cast<uint32_t>(row) << 16);
        }
    std::fill(b->uvmap, b->uvmap + n, UVMAP_EMPTY);
    RenderUvmap(b, ModelOf(scene, b->model));

    b->texa = RegisterTexture(w, h, b->shade);
    if (!b->texa) {
        ScenePrint("- no texture slot left for the bump!\n");
        FreeBumpBuffers(b);
        return 0;
    }
    b->texb = RegisterTexture(w, h, b->lit);
    if (!b->texb) {
        ScenePrint("- no texture slot left for the bump!\n");
        b->shade = nullptr;  // the table owns it now
        FreeBumpBuffers(b);
        return 0;
    }

    const uint8_t* H = reinterpret_cast<const uint8_t*>(mp.pixels);
    for (int y = 0; y + 1 < h; y++)
        for (int x = 0; x + 1 < w; x++) {
            const uint32_t here = H[y * w + x];
            b->gradient[y * w + x] = H[y * w + x + 1] + 65536u * H[(y + 1) * w + x] - 65537u * here;
        }
    return 1;
}

void BumpPass(uint32_t* frame, zo3d_t* scene, bump_t* b)
{
    model_t* m = ModelOf(scene, b->model);
    const int w = b->width, h = b->height;
    RenderUvmap(b, m);

    // Shade: dark (255) outside the light's reach, brightest where the
    // light's offset matches the surface slope at that pixel.
    // The last row and column take no shade (they have no gradient).
    uint8_t* shade = reinterpret_cast<uint8_t*>(b->shade);
    const int lx = static_cast<int>(bump_light.x), ly = static_cast<int>(bump_light.y);
    for (int i = 0; i + 1 < h; i++) {
        const int l = i * w;
        const int64_t ky = int64_t{i} - ly;
        // Columns j with |j - lx| < BUMP_REACH, when the row is within reach.
        int first = w - 1, end = w - 1;
        if (ky > -BUMP_REACH && ky < BUMP_REACH) {
            first = static_cast<int>(std::clamp<int64_t>(int64_t{lx} - BUMP_REACH + 1, 0, w - 1));
            end = static_cast<int>(std::clamp<int64_t>(int64_t{lx} + BUMP_REACH, first, w - 1));
        }
        for (int j = 0; j < first; j++)
            if (b->uvmap[l + j] != UVMAP_EMPTY) shade[l + j] = 255;
        for (int j = end; j + 1 < w; j++)
            if (b->uvmap[l + j] != UVMAP_EMPTY) shade[l + j] = 255;
        ShadeRow(shade + l, b->uvmap + l, b->gradient + l, first, end, static_cast<int>(int64_t{first} - lx),
                 static_cast<int>(ky));
    }

    LitTexture(b->lit, textures[m->faces[0].tex].pixels, shade, w, h);

    bump_light.x += bump_light.dx;
    bump_light.y += bump_light.dy;
    if (bump_light.x > static_cast<float>(w) || bump_light.x < 0.0f) bump_light.dx = -bump_light.dx;
    if (bump_light.y > static_cast<float>(h) || bump_light.y < 0.0f) bump_light.dy = -bump_light.dy;

    if (ModelOffScreen(m)) return;
    for (int k = 0; k < m->nfaces; k++) DrawFace(frame, m, k, b->texb, m->faces[k].flags);
}

int ValidateLightMaps(const zo3d_t& s)
{
    const int count = SceneCount(s);
    for (int i = 0; i < count; i++) {
        const object3d_t& o = s.objects[i];
        int lit = -1;
        if (o.kind == OBJ_SHADOW)
            lit = ShadowOf(s, i)->target;
        else if (o.kind == OBJ_SHADOWLINK)
            lit = static_cast<const shadowlink_t*>(o.data)->target;
        if (IsModel(s, lit) && !LitModelOk(s, lit)) {
            ScenePrint("- bad scene: object %i lights model %i, whose maps are unusable!\n", i, lit);
            return 0;
        }
        if (o.kind == OBJ_BUMP) {
            const bump_t* b = static_cast<const bump_t*>(o.data);
            const model_t* m = IsModel(s, b->model) ? ModelOf(s, b->model) : nullptr;
            const int tex = m ? m->faces[0].tex : -1;
            bool ok = m && Slot32(tex) && Slot32(b->texb) &&
                      int64_t{textures[tex].width} * textures[tex].height >= int64_t{b->width} * b->height;
            if (!ok) {
                ScenePrint("- bad scene: bump %i needs a model whose texture covers its map!\n", i);
                return 0;
            }
        }
    }
    return 1;
}
