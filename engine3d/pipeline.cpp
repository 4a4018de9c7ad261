#include "engine3d/pipeline.h"

#include <cmath>
#include <cstring>

#include "engine3d/effects.h"
#include "engine3d/lightmaps.h"
#include "engine3d/particles.h"
#include "engine3d/textures.h"
#include "gfx/pixel.h"
#include "raster/raster.h"

float cur_matrix[16];

namespace {

void Identity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void RotX(float* m, float a)
{
    Identity(m);
    m[5] = std::cos(a);
    m[6] = std::sin(a);
    m[9] = -std::sin(a);
    m[10] = std::cos(a);
}

void RotY(float* m, float b)
{
    Identity(m);
    m[0] = std::cos(b);
    m[2] = -std::sin(b);
    m[8] = std::sin(b);
    m[10] = std::cos(b);
}

void RotZ(float* m, float c)
{
    Identity(m);
    m[0] = std::cos(c);
    m[1] = std::sin(c);
    m[4] = -std::sin(c);
    m[5] = std::cos(c);
}

void Translate(float* m, float tx, float ty, float tz)
{
    Identity(m);
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
}

// cur_matrix = A . cur_matrix (A acts first on row vectors).
void Prepend(const float* a) { MatrixMul(cur_matrix, cur_matrix, a); }

model_t* Model(zo3d_t* s, int i) { return static_cast<model_t*>(s->objects[i].data); }

// The renderer trusts a validated scene; a MODEL always has face 0.
uint32_t Face0Flags(const model_t* m) { return m->faces[0].flags; }

// The position field of the objects whose position a frame overwrites.
float* PosOf(object3d_t& o)
{
    switch (o.kind) {
    case OBJ_SUN:
        return static_cast<sun_t*>(o.data)->pos;
    case OBJ_SHADOW:
        return static_cast<shadow_t*>(o.data)->pos;
    case OBJ_ZSHADOW:
        return static_cast<zshadow_t*>(o.data)->pos;
    default:
        return nullptr;
    }
}

void Corners(const model_t* m, const face_t& f, camera_vertex_t* v)
{
    for (int j = 0; j < 3; j++) {
        const float* p = m->xpos + 3 * f.vtx[j];
        v[j] = camera_vertex_t{p[0], p[1], p[2]};
    }
}

// The environment pair of vertex v for a texture of width x height.
tex_pair_t EnvPair(const model_t* m, int v, int width, int height)
{
    const float* n = m->norm + 3 * v;
    return {(1.0f + n[1]) * static_cast<float>(height / 2), (1.0f + n[0]) * static_cast<float>(width / 2)};
}

// Environment pairs of every vertex of the model a pass is drawing, for the
// texture size its first environment-mapped face asks for: made once a
// vertex instead of once a corner (a vertex has about six corners). A pass
// opens it for its model after the normals are made and closes it before
// it returns, so it never outlives them.
struct env_cache_t {
    const model_t* model;  // null when closed
    bool made;
    int width, height;
};
env_cache_t env_cache{};
tex_pair_t env_cache_pairs[MAX_VERTS];

void OpenEnvCache(const model_t* m) { env_cache = {m, false, 0, 0}; }
void CloseEnvCache() { env_cache = env_cache_t{}; }

// The cached pairs for model m and the size, or null when they are not
// the ones cached.
const tex_pair_t* CachedEnvPairs(const model_t* m, int width, int height)
{
    if (env_cache.model != m) return nullptr;
    if (!env_cache.made) {
        for (int v = 0; v < m->nverts; v++) env_cache_pairs[v] = EnvPair(m, v, width, height);
        env_cache = {m, true, width, height};
    }
    return env_cache.width == width && env_cache.height == height ? env_cache_pairs : nullptr;
}

// Texture pairs of a face for a texture of width x height: from the vertex
// normals with FACE_ENVMAP, else the face's own (row, column).
void FacePairs(const model_t* m, const face_t& f, uint32_t flags, int width, int height, tex_pair_t* uv)
{
    if (!(flags & FACE_ENVMAP)) {
        for (int j = 0; j < 3; j++) uv[j] = {f.u[j], f.v[j]};
        return;
    }
    const tex_pair_t* cached = CachedEnvPairs(m, width, height);
    for (int j = 0; j < 3; j++) uv[j] = cached ? cached[f.vtx[j]] : EnvPair(m, f.vtx[j], width, height);
}

void DrawAllFaces(uint32_t* frame, const model_t* m, int tex)
{
    OpenEnvCache(m);
    for (int k = 0; k < m->nfaces; k++) DrawFace(frame, m, k, tex, m->faces[k].flags);
    CloseEnvCache();
}

// Whether a face of a model other than the screen-environment ones names the
// screen picture's slot as its texture or map.
bool EnvReadElsewhere(const zo3d_t& scene)
{
    const int count = SceneCount(scene);
    for (int i = 0; i < count; i++) {
        if (scene.objects[i].kind != OBJ_MODEL) continue;
        const model_t* m = static_cast<const model_t*>(scene.objects[i].data);
        if (Face0Flags(m) & FACE_SCREENENV) continue;
        for (int k = 0; k < m->nfaces; k++)
            if (m->faces[k].tex == TEX_ENV || m->faces[k].map == TEX_ENV) return true;
    }
    return false;
}

}  // namespace

void MatrixMul(float* dst, const float* B, const float* C)
{
    float r[16];
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s += C[row * 4 + k] * B[k * 4 + col];
            r[row * 4 + col] = s;
        }
    std::memcpy(dst, r, sizeof r);
}

void SetCamera(float tx, float ty, float tz, float a, float b, float c)
{
    float m[16];
    // M = T . Ry . Rx . Rz: built from the right, each factor prepended.
    RotZ(cur_matrix, c);
    RotX(m, a);
    Prepend(m);
    RotY(m, b);
    Prepend(m);
    Translate(m, tx, ty, tz);
    Prepend(m);
}

void PushObject(float tx, float ty, float tz, float a, float b, float c)
{
    // M = Ry . Rz . Rx . T . M
    float m[16];
    Translate(m, tx, ty, tz);
    Prepend(m);
    RotX(m, a);
    Prepend(m);
    RotZ(m, c);
    Prepend(m);
    RotY(m, b);
    Prepend(m);
}

void PushObjectInverse(float tx, float ty, float tz, float a, float b, float c)
{
    // M = T . Rx . Rz . Ry . M
    float m[16];
    RotY(m, b);
    Prepend(m);
    RotZ(m, c);
    Prepend(m);
    RotX(m, a);
    Prepend(m);
    Translate(m, tx, ty, tz);
    Prepend(m);
}

void TransformPoint(float* dst, const float* src)
{
    const float* M = cur_matrix;
    float x = src[0], y = src[1], z = src[2];
    dst[0] = x * M[0] + y * M[4] + z * M[8] + M[12];
    dst[1] = x * M[1] + y * M[5] + z * M[9] + M[13];
    dst[2] = x * M[2] + y * M[6] + z * M[10] + M[14];
}

void TransformInPlace(float* p) { TransformPoint(p, p); }

int FindRoot(const zo3d_t& scene, int i)
{
    // Parent chains are acyclic in a validated scene; the bound is a backstop.
    for (int steps = 0; steps <= MAX_OBJECTS && scene.objects[i].parent != NO_PARENT; steps++)
        i = ParentIndex(scene.objects[i]);
    return i;
}

void PushObjectChain(float t, const zo3d_t& scene, int i)
{
    const object3d_t& o = scene.objects[i];
    if (o.parent != NO_PARENT) PushObjectChain(t, scene, ParentIndex(o));
    track6_t v = EvalObjectTrack(o, t);
    PushObject(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void PushInverseChain(float t, const zo3d_t& scene, int i)
{
    const object3d_t& o = scene.objects[i];
    track6_t v = EvalObjectTrack(o, t);
    PushObjectInverse(-v[0], -v[1], -v[2], -v[3], -v[4], -v[5]);
    if (o.parent != NO_PARENT) PushInverseChain(t, scene, ParentIndex(o));
}

void TransformObject(zo3d_t* scene, int i)
{
    object3d_t& o = scene->objects[i];
    if (o.kind == OBJ_MODEL) {
        model_t* m = static_cast<model_t*>(o.data);
        const float* M = cur_matrix;
        for (int v = 0; v < m->nverts; v++) {
            const float* p = m->pos + 3 * v;
            float* q = m->xpos + 3 * v;
            float x = p[0], y = p[1], z = p[2];
            q[0] = x * M[0] + y * M[4] + z * M[8] + M[12];
            q[1] = x * M[1] + y * M[5] + z * M[9] + M[13];
            q[2] = x * M[2] + y * M[6] + z * M[10] + M[14];
        }
    } else if (o.kind == OBJ_SHADOW) {
        shadow_t* s = static_cast<shadow_t*>(o.data);
        TransformPoint(s->view, s->pos);
    }
}

void ComputeNormals(model_t* m)
{
    std::memset(m->norm, 0, sizeof(float) * 3 * static_cast<std::size_t>(m->nverts));
    for (int k = 0; k < m->nfaces; k++) {
        const face_t& f = m->faces[k];
        const float* A = m->xpos + 3 * f.vtx[0];
        const float* B = m->xpos + 3 * f.vtx[1];
        const float* C = m->xpos + 3 * f.vtx[2];
        float e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        float e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        for (int j = 0; j < 3; j++) {
            float* d = m->norm + 3 * f.vtx[j];
            d[0] += n[0];
            d[1] += n[1];
            d[2] += n[2];
        }
    }
    for (int v = 0; v < m->nverts; v++) {
        float* d = m->norm + 3 * v;
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A vertex of no (or only degenerate) faces keeps a zero normal
        // instead of 0/0.
        if (len > 0.0f) {
            d[0] /= len;
            d[1] /= len;
            d[2] /= len;
        }
    }
}

bool ModelOffScreen(const model_t* m)
{
    // Each side of the view as a half-space through the eye: a point at
    // depth z projects left of column `left` when x * focal < left * z. A
    // face whose corners all lie in one such half-space lies in it whole, and
    // so do its corners after the near clip, so all of them project beyond
    // that side; the margin covers the rounding of the projection and clip.
    constexpr float MARGIN = 2.0f;  // pixels
    constexpr uint32_t LEFT = 1, RIGHT = 2, ABOVE = 4, BELOW = 8, NEAR = 16;
    const raster_viewport_t& vp = raster_viewport;
    const float f = vp.focal;
    const float left = static_cast<float>(vp.clip_x0) - MARGIN, right = static_cast<float>(vp.clip_x1) + MARGIN;
    const float top = static_cast<float>(vp.clip_y0) - MARGIN, bottom = static_cast<float>(vp.clip_y1) + MARGIN;
    uint32_t all = m->nverts > 0 ? LEFT | RIGHT | ABOVE | BELOW | NEAR : 0;
    for (int v = 0; v < m->nverts && all; v++) {
        const float* p = m->xpos + 3 * v;
        const float x = p[0] * f, y = -(p[1] * f), z = p[2];
        uint32_t out = 0;
        if (x < left * z) out |= LEFT;
        if (x > right * z) out |= RIGHT;
        if (y < top * z) out |= ABOVE;
        if (y > bottom * z) out |= BELOW;
        if (z < NEAR_Z) out |= NEAR;
        all &= out;
    }
    return all != 0;
}

void DrawFace(uint32_t* frame, const model_t* m, int k, int tex, uint32_t flags)
{
    const face_t& f = m->faces[k];
    const texture_t& t = textures[tex];
    camera_vertex_t v[3];
    tex_pair_t uv[3];
    Corners(m, f, v);
    FacePairs(m, f, flags, t.width, t.height, uv);
    ZoDrawFace(frame, 3, v, uv, t.pixels, t.width, t.height, flags);
}

void DrawTwoMapFace(uint32_t* frame, const model_t* m, int k)
{
    const face_t& f = m->faces[k];
    const texture_t& t = textures[f.tex];
    const texture_t& mp = textures[f.map];
    camera_vertex_t v[3];
    tex_pair_t uv[3], uv2[3];
    Corners(m, f, v);
    FacePairs(m, f, f.flags, t.width, t.height, uv);
    FacePairs(m, f, FACE_ENVMAP, mp.width, mp.height, uv2);
    ZoDrawFace2(frame, 3, v, uv, uv2, t.pixels, t.width, t.height, mp.pixels, mp.width, mp.height,
                f.flags | FACE_ENVMAP);
}

void DrawModel(uint32_t* frame, zo3d_t* scene, int i)
{
    model_t* m = Model(scene, i);
    uint32_t f0 = Face0Flags(m);
    if ((f0 & (FACE_ENVMAP | FACE_TWOMAP)) && !(f0 & FACE_KEEPNORMALS)) ComputeNormals(m);
    constexpr uint32_t elsewhere =
        FACE_FOG | FACE_HIDDEN | FACE_ZSHADOWED | FACE_SCREENENV | FACE_SKIP | FACE_VERTEXSPRITES;
    if (f0 & elsewhere) return;
    if (((f0 & FACE_BLEND) || (f0 & FACE_ADD)) && !(f0 & FACE_MIRROR)) return;
    // Off screen, only the mirrors and the faces with sun shadows are still
    // handed on (they keep the state of their own passes).
    const bool off = ModelOffScreen(m);
    OpenEnvCache(m);
    for (int k = 0; k < m->nfaces; k++) {
        const face_t& f = m->faces[k];
        if (off && ((f.flags & (FACE_NOTEX | FACE_TWOMAP)) || !(f.flags & (FACE_BLEND | FACE_MIRROR | FACE_SHADOWED))))
            continue;
        if (f.flags & FACE_NOTEX) {
            // No texture: only the untextured fills (the depth tint) draw.
            camera_vertex_t v[3];
            Corners(m, f, v);
            ZoDrawFace(frame, 3, v, nullptr, nullptr, 0, 0, f.flags);
        } else if (f.flags & FACE_TWOMAP) {
            DrawTwoMapFace(frame, m, k);
        } else if ((f.flags & FACE_BLEND) && !(f.flags & FACE_MIRROR)) {
            continue;  // the late pass draws it
        } else if (f.flags & FACE_MIRROR) {
            int n = (k + 1 < m->nfaces && (m->faces[k + 1].flags & FACE_MIRROR)) ? 2 : 1;
            MirrorPass(frame, scene, i, k, n);
            for (int j = k; j < k + n; j++) {
                const face_t& mf = m->faces[j];
                if (mf.flags & FACE_BLEND) DrawFace(frame, m, j, mf.tex, FACE_BLEND);
                if (mf.flags & FACE_ADD) DrawFace(frame, m, j, mf.tex, FACE_ADD);
            }
            k += n - 1;
        } else if (f.flags & FACE_SHADOWED) {
            SunShadows(frame, scene, i, k);
        } else {
            DrawFace(frame, m, k, f.tex, f.flags);
        }
    }
    CloseEnvCache();
}

void RenderObjects(uint32_t* frame, zo3d_t* scene)
{
    int count = SceneCount(*scene);
    object3d_t* obj = scene->objects;

    for (int i = 0; i < count; i++) {
        switch (obj[i].kind) {
        case OBJ_MODEL:
            DrawModel(frame, scene, i);
            break;
        case OBJ_SHADOW: {
            shadow_t* s = static_cast<shadow_t*>(obj[i].data);
            ShadowLight(frame, scene, i, s->target, s->pos[0], s->pos[1], s->pos[2]);
            break;
        }
        case OBJ_SHADOWLINK: {
            shadowlink_t* l = static_cast<shadowlink_t*>(obj[i].data);
            ShadowLight(frame, scene, l->shadow, l->target, l->pos[0], l->pos[1], l->pos[2]);
            break;
        }
        case OBJ_BUMP:
            BumpPass(frame, scene, static_cast<bump_t*>(obj[i].data));
            break;
        }
    }
    for (int i = 0; i < count; i++)
        if (obj[i].kind == OBJ_ZSHADOW) ZShadowReceivers(frame, scene, i);
    for (int i = 0; i < count; i++)
        if (obj[i].kind == OBJ_PARTICLE) DrawParticles(frame, static_cast<partsys_t*>(obj[i].data));

    flash_amount = 0;
    for (int i = 0; i < count; i++)
        if (obj[i].kind == OBJ_SUN) SunFlare(frame, static_cast<sun_t*>(obj[i].data));
    if (flash_amount != 0) BrightBuffer(frame, raster_viewport.width * raster_viewport.height, flash_amount);

    for (int i = 0; i < count; i++)
        if (obj[i].kind == OBJ_MODEL && (Face0Flags(Model(scene, i)) & FACE_VERTEXSPRITES))
            VertexSprites(frame, Model(scene, i));

    // Late pass: blended, then additive faces of the models that asked for it.
    for (int i = 0; i < count; i++) {
        if (obj[i].kind != OBJ_MODEL) continue;
        const model_t* m = Model(scene, i);
        uint32_t f0 = Face0Flags(m);
        if (!(f0 & (FACE_BLEND | FACE_ADD)) || ModelOffScreen(m)) continue;
        const uint32_t kinds[2] = {FACE_BLEND, FACE_ADD};
        for (uint32_t kind : kinds) {
            if (!(f0 & kind) || (f0 & FACE_MIRROR)) continue;
            for (int k = 0; k < m->nfaces; k++) {
                const face_t& f = m->faces[k];
                if ((f.flags & kind) && !(f.flags & FACE_MIRROR)) DrawFace(frame, m, k, f.tex, f.flags);
            }
        }
    }

    for (int i = 0; i < count; i++)
        if (obj[i].kind == OBJ_MODEL && (Face0Flags(Model(scene, i)) & FACE_SCREENENV)) {
            // The screen picture is made for these faces; an off-screen model
            // needs it only when other faces read that texture too.
            if (ModelOffScreen(Model(scene, i))) {
                if (EnvReadElsewhere(*scene)) UpdateScreenEnv(frame);
                continue;
            }
            UpdateScreenEnv(frame);
            DrawAllFaces(frame, Model(scene, i), TEX_ENV);
        }
    for (int i = 0; i < count; i++)
        if (obj[i].kind == OBJ_MODEL && (Face0Flags(Model(scene, i)) & FACE_FOG) && !ModelOffScreen(Model(scene, i)))
            DrawAllFaces(frame, Model(scene, i), TEX_ENV);
}

void RenderScene(uint32_t* frame, zo3d_t* scene, float t, const track6_t& cam)
{
    int count = SceneCount(*scene);
    object3d_t* obj = scene->objects;
    float saved[MAX_OBJECTS][3];

    // Light depth maps of the ZSHADOW objects, rendered from each light.
    for (int i = 0; i < count; i++) {
        if (obj[i].kind != OBJ_ZSHADOW) continue;
        zshadow_t* z = static_cast<zshadow_t*>(obj[i].data);
        SetCamera(0, 0, 0, 0, 0, 0);
        PushObjectChain(t, *scene, i);
        std::memcpy(saved[i], z->pos, sizeof saved[i]);
        float angles[3];
        std::memcpy(angles, z->angles, sizeof angles);
        float a = z->angles[0], b = z->angles[1];
        float q[3] = {z->pos[0] + std::sin(-b) * std::cos(a), z->pos[1] + std::sin(a),
                      z->pos[2] + std::cos(-b) * std::cos(a)};
        TransformInPlace(q);
        TransformInPlace(z->pos);
        float dx = z->pos[0] - q[0], dy = z->pos[1] - q[1], dz = z->pos[2] - q[2];
        z->angles[0] = -std::atan(dy / std::sqrt(dz * dz + dx * dx));
        z->angles[1] = Heading(dx, dz) + HALF_PI;
        z->angles[2] = 0.0f;
        for (float& p : z->pos) p = -p;
        ZShadowDepth(scene, i, t);
        std::memcpy(z->angles, angles, sizeof angles);
    }

    // Placement of every object for time t.
    for (int i = 0; i < count; i++) {
        SetCamera(cam[0], cam[1], cam[2], cam[3], cam[4], cam[5]);
        PushObjectChain(t, *scene, i);
        switch (obj[i].kind) {
        case OBJ_SUN: {
            sun_t* s = static_cast<sun_t*>(obj[i].data);
            std::memcpy(saved[i], s->pos, sizeof saved[i]);
            SetCamera(0, 0, 0, 0, 0, 0);
            PushObjectChain(t, *scene, i);
            TransformInPlace(s->pos);
            break;
        }
        case OBJ_SHADOW: {
            shadow_t* s = static_cast<shadow_t*>(obj[i].data);
            std::memcpy(saved[i], s->pos, sizeof saved[i]);
            TransformObject(scene, i);
            SetCamera(0, 0, 0, 0, 0, 0);
            if (obj[s->target].kind == OBJ_MODEL) PushInverseChain(t, *scene, s->target);
            PushObjectChain(t, *scene, i);
            TransformInPlace(s->pos);
            break;
        }
        case OBJ_SHADOWLINK: {
            shadowlink_t* l = static_cast<shadowlink_t*>(obj[i].data);
            const shadow_t* s = static_cast<const shadow_t*>(obj[l->shadow].data);
            std::memcpy(l->pos, l->shadow < i ? saved[l->shadow] : s->pos, sizeof l->pos);
            SetCamera(0, 0, 0, 0, 0, 0);
            PushInverseChain(t, *scene, l->target);
            PushObjectChain(t, *scene, l->shadow);
            TransformInPlace(l->pos);
            break;
        }
        default:
            TransformObject(scene, i);
            break;
        }
    }

    SetCamera(cam[0], cam[1], cam[2], cam[3], cam[4], cam[5]);
    RenderObjects(frame, scene);

    for (int i = 0; i < count; i++)
        if (float* p = PosOf(obj[i])) std::memcpy(p, saved[i], sizeof saved[i]);
}
