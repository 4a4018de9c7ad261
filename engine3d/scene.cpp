/*
 * Builds a scene in memory from ZO3D bytes, checks the indexes the renderer will follow, and takes
 * the scene down again. After the header, objects are read in file order through one byte reader:
 * a version-1 object is a bare model, a version-2 object is a header, an optional track and a
 * payload whose reader is picked from a table by kind. The reason for a failure goes through
 * ScenePrint into a static buffer. A failed load does not undo its work; allocations are stored in
 * their owner at once, so that FreeScene can find them afterwards.
 */
#include "engine3d/scene.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/bytes.h"
#include "data/stackheap.h"
#include "engine3d/effects.h"
#include "engine3d/lightmaps.h"
#include "engine3d/particles.h"
#include "engine3d/textures.h"

// Indexed by object kind, so the order must match the OBJ_ values, as the order of PAYLOAD_LOADERS
// must. A name has room for 19 characters and its terminator.
const char objnames[OBJ_KINDS][20] = {"MODEL",       "LIGHT", "SUN",     "PARTICLE", "SHADOW",
                                      "SHADOW LINK", "BUMP",  "ZSHADOW", "BLOB"};

namespace {

// Static, like problem_file below: both are emptied when a load starts, and a later message
// overwrites an earlier one.
char load_problem[160];  // the last diagnostic line of the current load
char problem_file[48];   // the texture it is about, "" for the scene itself

constexpr uint32_t VERSION_1 = 0x100;
constexpr uint32_t VERSION_2 = 0x200;
// Three 4-byte corner indexes, six 4-byte texture coordinates and the name: 12 + 24 + 10 = 46. The
// size check in ReadModelCounts depends on this matching what LoadModelV1 reads per face.
constexpr std::size_t V1_FACE_BYTES = 46;
constexpr std::size_t V1_NAME_BYTES = 10;
// 12 + 24 bytes of geometry as in version 1, two names of 15 bytes and 4 bytes of flags: 36 + 30 +
// 4 = 70.
constexpr std::size_t V2_FACE_BYTES = 70;
constexpr std::size_t V2_NAME_BYTES = 15;
constexpr std::size_t V2_OBJECT_RESERVED = 24;
// With no particle bytes to compare against, the count cannot be checked by the length of the file
// as vertex, face and key counts are, hence a fixed ceiling.
constexpr int MAX_PARTICLES = 65536;  // per system; the file does not hold them

// The object count lives only in bytes 8 to 11 of the raw header. Failing loads set it to 0 here
// so that it does not promise objects that were not allocated.
void SetCount(zo3d_t* s, int32_t n) { std::memcpy(s->header + 8, &n, 4); }

// Returns null when the allocation fails; the zero fill is what lets a half-loaded object show
// null pointers for the parts it did not reach.
void* AllocZero(std::size_t bytes)
{
    void* p = StackheapAlloc(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}

// No constructors run, so T must be a type for which all-zero bytes are a valid starting state.
// The product is not checked for overflow: callers bound n first.
template <class T>
T* AllocArray(std::size_t n)
{
    return static_cast<T*>(AllocZero(n * sizeof(T)));
}

// A texture of a face by name: the table's slot, or the file NAME.bmp loaded
// by `load`; 0 (the standard texture) when neither gives one. Takes a reference.
int ResolveTexture(const char* name, int (*load)(const char*))
{
    int idx = FindTexture(name);
    if (!idx) {
        // The 8 extra bytes hold ".bmp" and leave the longest name untruncated.
        char file[sizeof(face_t::texname) + 8];
        std::snprintf(file, sizeof file, "%s.bmp", name);
        idx = load(file);
    }
    // Slot 0 is counted too, because FreeScene releases the tex and map of each face without
    // looking at the number.
    AddTexRef(idx);
    return idx;
}

// A face's texture coordinates are texels of the picture file; the loader
// may have scaled the picture to powers of two, and they scale with it.
void ScaleToTexture(face_t& f)
{
    if (f.tex <= 0 || f.tex >= texture_count) return;
    const texture_t& t = textures[f.tex];
    if (!t.pixels || (t.width == t.source_width && t.height == t.source_height)) return;
    // For example, a picture 100 rows high that was loaded at 128 rows gives 1.28, and u = 50
    // becomes 64. The casts keep the division from being done in integers.
    const float down = static_cast<float>(t.height) / static_cast<float>(t.source_height);  // u runs down the rows
    const float across = static_cast<float>(t.width) / static_cast<float>(t.source_width);
    for (int j = 0; j < 3; j++) {
        f.u[j] *= down;
        f.v[j] *= across;
    }
}

// The file a face's texture or map name stands for.
void BlameTexture(const char* name) { SceneBlameFile((std::string(name) + ".bmp").c_str()); }

// Consumes exactly `stored` bytes, whatever fits in dst, so the reader stays aligned with the next
// field. At most room - 1 characters are copied over zeros, which guarantees a terminator.
// `stored` must not exceed the 32 bytes of tmp.
void ReadName(byte_reader_t& rd, char* dst, std::size_t stored, std::size_t room)
{
    std::memset(dst, 0, room);
    char tmp[32] = {};
    rd.Take(tmp, stored);
    std::memcpy(dst, tmp, stored < room - 1 ? stored : room - 1);
}

void ReadVec(byte_reader_t& rd, float* v)
{
    for (int i = 0; i < 3; i++) v[i] = rd.F32();
}

// Reads nverts and nfaces and allocates the model's arrays; the counts must
// fit the bytes left in the file. 1, or 0 after a "- " line.
int ReadModelCounts(byte_reader_t& rd, model_t* m, std::size_t face_bytes, const char* mem_msg)
{
    // The caller must have put m into its object already: on failure the arrays allocated so far
    // stay in m for FreeScene.
    m->nverts = rd.I32();
    m->nfaces = rd.I32();
    if (rd.failed) {
        ScenePrint("- p3d-file too short!\n");
        return 0;
    }
    if (m->nverts > MAX_VERTS) {
        ScenePrint("- too many vertexes! (over %i)\n", MAX_VERTS);
        m->nverts = m->nfaces = 0;
        return 0;
    }
    // At least one face is required because LoadModelV1 and LoadBumpPayload read faces[0] unasked.
    // The sum is done in 64 bits so that large counts cannot wrap round. A version-1 model of 8
    // vertices and 12 faces needs 8 * 12 + 12 * 46 = 648 bytes. The check comes before the
    // allocations, so a false count cannot request huge arrays.
    if (m->nverts < 0 || m->nfaces < 1 ||
        static_cast<uint64_t>(m->nverts) * 12 + static_cast<uint64_t>(m->nfaces) * face_bytes > rd.Left()) {
        ScenePrint("- bad model size! (%i vertexes, %i faces)\n", static_cast<int>(m->nverts),
                   static_cast<int>(m->nfaces));
        m->nverts = m->nfaces = 0;
        return 0;
    }
    std::size_t nv = static_cast<std::size_t>(m->nverts) * 3;
    // One spare vertex so that a model of no vertices still has arrays.
    m->pos = AllocArray<float>(nv + 3);
    m->xpos = AllocArray<float>(nv + 3);
    m->norm = AllocArray<float>(nv + 3);
    m->faces = AllocArray<face_t>(static_cast<std::size_t>(m->nfaces));
    if (!m->pos || !m->xpos || !m->norm || !m->faces) {
        ScenePrint("%s", mem_msg);
        return 0;
    }
    // Only pos comes from the file; xpos and norm stay zero until they are computed.
    for (std::size_t i = 0; i < nv; i++) m->pos[i] = rd.F32();
    return 1;
}

// The file groups the values by kind, three corners, three u, three v, and the loops must keep
// that order.
void ReadFaceGeometry(byte_reader_t& rd, face_t& f)
{
    for (int j = 0; j < 3; j++) f.vtx[j] = rd.I32();
    for (int j = 0; j < 3; j++) f.u[j] = rd.F32();
    for (int j = 0; j < 3; j++) f.v[j] = rd.F32();
}

// Every face's corners must name vertices of the model: the passes that run
// during the load (normals, bump set-up) follow them at once. 1, or 0 after
// a "- bad scene: ..." line.
int CheckGeometry(const model_t* m, int object)
{
    // Needs the faces already read. A model without vertices fails at its first face, since no
    // index is below 0 and at least 0 at once.
    for (int k = 0; k < m->nfaces; k++) {
        const face_t& f = m->faces[k];
        for (int j = 0; j < 3; j++)
            if (f.vtx[j] < 0 || f.vtx[j] >= m->nverts) {
                ScenePrint("- bad scene: object %i face %i vertex %i out of range!\n", object, k,
                           static_cast<int>(f.vtx[j]));
                return 0;
            }
    }
    return 1;
}

int LoadModelV1(byte_reader_t& rd, object3d_t& o, int index)
{
    model_t* m = AllocArray<model_t>(1);
    if (!m) {
        ScenePrint("- data is NULL!\n");
        return 0;
    }
    // Attached before anything can fail below, so that an incomplete model is still reachable from
    // the scene.
    o.data = m;
    if (!ReadModelCounts(rd, m, V1_FACE_BYTES, "- out of mem!\n")) return 0;
    for (int k = 0; k < m->nfaces; k++) {
        // Each face carries its own name in the file, and all must be read to get past them,
        // though only that of face 0 is used.
        ReadFaceGeometry(rd, m->faces[k]);
        ReadName(rd, m->faces[k].texname, V1_NAME_BYTES, sizeof m->faces[k].texname);
    }
    if (!CheckGeometry(m, index)) return 0;
    // One texture for the whole object: face 0's name, whose first byte may
    // carry the object's flags.
    char name[sizeof(face_t::texname)];
    // A copy is needed: tex points into it, and the loop below clears face 0's own texname before
    // writing the name back.
    std::memcpy(name, m->faces[0].texname, sizeof name);
    uint32_t flags = 0x1;
    const char* tex = name;
    // The cast matters, since a plain char may be signed and would then not compare equal to 0x81.
    // A marked name starts at its second byte, so the mark does not become part of the file name.
    if (static_cast<uint8_t>(name[0]) == 0x81) {
        flags = 0x2;
        tex = name + 1;
    } else if (static_cast<uint8_t>(name[0]) == 0x94) {
        flags = 0x4;
        tex = name + 1;
    }
    int idx = FindTexture(tex);
    if (!idx) {
        char file[sizeof name + 8];
        std::snprintf(file, sizeof file, "%s.bmp", tex);
        idx = LoadTexture(file);
    }
    // The texture is looked up once, but a reference is added for each face, because FreeScene
    // releases it once per face. The stored texname loses the flag byte.
    for (int k = 0; k < m->nfaces; k++) {
        face_t& f = m->faces[k];
        std::memset(f.texname, 0, sizeof f.texname);
        std::memcpy(f.texname, tex, std::strlen(tex));
        std::memset(f.mapname, 0, sizeof f.mapname);
        f.flags = flags;
        f.tex = idx;
        f.map = 0;
        AddTexRef(idx);
        // Must follow the assignment of f.tex, from which the scale is taken.
        ScaleToTexture(f);
    }
    return 1;
}

int LoadModelV2(byte_reader_t& rd, object3d_t& o, int index)
{
    model_t* m = AllocArray<model_t>(1);
    if (!m) {
        ScenePrint("- data null!\n");
        return 0;
    }
    o.data = m;
    if (!ReadModelCounts(rd, m, V2_FACE_BYTES, "- mem-probs!\n")) return 0;
    for (int k = 0; k < m->nfaces; k++) {
        face_t& f = m->faces[k];
        ReadFaceGeometry(rd, f);
        ReadName(rd, f.texname, V2_NAME_BYTES, sizeof f.texname);
        ReadName(rd, f.mapname, V2_NAME_BYTES, sizeof f.mapname);
        f.flags = rd.U32();
    }
    // Done after the last face is read and before the first texture is looked up, so a model with
    // bad corners fails without loading pictures.
    if (!CheckGeometry(m, index)) return 0;
    for (int k = 0; k < m->nfaces; k++) {
        face_t& f = m->faces[k];
        // The two names go through different loaders: LoadTexture for the texture, LoadTexture8
        // for the map. Coordinates are then scaled to the texture alone.
        f.tex = ResolveTexture(f.texname, LoadTexture);
        f.map = ResolveTexture(f.mapname, LoadTexture8);
        ScaleToTexture(f);
    }
    return 1;
}

// Reads the track block of an object with keys > 0.
int LoadTrack(byte_reader_t& rd, object3d_t& o)
{
    // A key takes seven floats, six channels and a duration, so 10 keys need 280 bytes. The caller
    // has made sure that keys is positive, which the cast to unsigned relies on.
    if (static_cast<uint64_t>(o.keys) * 4 * 7 > rd.Left()) {
        ScenePrint("- p3d-file too short!\n");
        o.keys = 0;
        return 0;
    }
    std::size_t n = static_cast<std::size_t>(o.keys);
    // The file supplies chan and dur; coef and time are only given zeroed room here.
    for (int c = 0; c < 6; c++) {
        o.chan[c] = AllocArray<float>(n);
        o.coef[c] = AllocArray<spline_t>(n);
    }
    o.dur = AllocArray<float>(n);
    o.time = AllocArray<float>(n);
    // Tested together after the last allocation; a partial set stays in the object, where
    // FreeScene picks it up.
    bool ok = o.dur && o.time;
    for (int c = 0; c < 6; c++) ok = ok && o.chan[c] && o.coef[c];
    if (!ok) {
        ScenePrint("- out of mem!\n");
        return 0;
    }
    // Stored channel by channel, not key by key: the n values of channel 0 come first, then those
    // of channel 1.
    for (int c = 0; c < 6; c++)
        for (std::size_t i = 0; i < n; i++) o.chan[c][i] = rd.F32();
    for (std::size_t i = 0; i < n; i++) o.dur[i] = rd.F32();
    // Zero passes. The isfinite test is needed beside the comparison because a NaN is not less
    // than 0 and would slip through it.
    for (std::size_t i = 1; i < n; i++)
        if (!std::isfinite(o.dur[i]) || o.dur[i] < 0.0f) {
            ScenePrint("- bad key duration!\n");
            return 0;
        }
    return 1;
}

// Stores the pointer even when it is null, which makes FreeScene skip the payload. LoadObjectV2
// has set the kind by then, so a payload that fails later can be released by its type.
template <class T>
T* NewPayload(object3d_t& o, const char* msg)
{
    T* p = AllocArray<T>(1);
    if (!p) ScenePrint("%s", msg);
    o.data = p;
    return p;
}

int FileTooShort()
{
    ScenePrint("- p3d-file too short!\n");
    return 0;
}

// The payload readers of version-2 objects, one per kind. Each returns 1, or
// 0 after a "- " line; a read past the end that one leaves unreported is
// reported by LoadObjectV2.

int LoadModelPayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    return LoadModelV2(rd, scene->objects[index], index);
}

int LoadSunPayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    sun_t* s = NewPayload<sun_t>(scene->objects[index], "- problems with lens (mem)!\n");
    if (!s) return 0;
    ReadVec(rd, s->pos);
    s->lightkind = rd.U16();
    s->strength = rd.U16();
    return 1;
}

int LoadParticlePayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    partsys_t* p = NewPayload<partsys_t>(scene->objects[index], "- problems with part (mem)!\n");
    if (!p) return 0;
    p->kind = rd.I32();
    p->count = rd.I32();
    ReadVec(rd, p->origin);
    ReadVec(rd, p->dir);
    // Checked here instead of being left to LoadObjectV2, because count is about to size an
    // allocation.
    if (rd.failed) return FileTooShort();
    if (p->count < 0 || p->count > MAX_PARTICLES) {
        ScenePrint("- bad particle count! (%i)\n", static_cast<int>(p->count));
        p->count = 0;
        return 0;
    }
    // An empty system is allowed and keeps a null items pointer. On the failures around here count
    // returns to 0, so it does not claim particles that do not exist.
    if (p->count > 0) {
        p->items = AllocArray<particle_t>(static_cast<std::size_t>(p->count));
        if (!p->items) {
            p->count = 0;
            ScenePrint("- problems with part[dat] (mem)!\n");
            return 0;
        }
    }
    InitParticles(p);
    return 1;
}

int LoadShadowPayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    shadow_t* s = NewPayload<shadow_t>(scene->objects[index], "- out of mem!\n");
    if (!s) return 0;
    ReadVec(rd, s->pos);
    ReadVec(rd, s->reserved1);
    s->mode = rd.I32();
    s->scale = rd.F32();
    rd.Take(s->reserved2, sizeof s->reserved2);
    // Only stored: the target may be an object further on in the file, so ValidateScene checks it
    // once all are loaded.
    s->target = rd.I32();
    return 1;
}

int LoadShadowLinkPayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    shadowlink_t* s = NewPayload<shadowlink_t>(scene->objects[index], "- out of mem!\n");
    if (!s) return 0;
    // Both indexes may point forward, so their kinds are checked in ValidateScene.
    s->target = rd.I32();
    s->shadow = rd.I32();
    return 1;
}

int LoadBumpPayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    bump_t* b = NewPayload<bump_t>(scene->objects[index], "- out of mem!\n");
    if (!b) return 0;
    b->model = rd.I32();
    if (rd.failed) return FileTooShort();
    // The map's size comes from the model, so the model must be loaded already.
    if (b->model < 0 || b->model >= index || scene->objects[b->model].kind != OBJ_MODEL ||
        !scene->objects[b->model].data) {
        ScenePrint("- bump names no model before it! (%i)\n", static_cast<int>(b->model));
        return 0;
    }
    // Face 0 exists because ReadModelCounts refuses a model without faces. Its map stands for the
    // whole model, and its slot gives the size of the bump map.
    const model_t* m = static_cast<const model_t*>(scene->objects[b->model].data);
    const int map = m->faces[0].map;
    b->width = textures[map].width;
    b->height = textures[map].height;
    if (SetupBump(b, scene, map)) return 1;
    // Names the map's file as the culprit, if the face has a map name at all.
    if (m->faces[0].mapname[0]) BlameTexture(m->faces[0].mapname);
    return 0;
}

int LoadZShadowPayload(byte_reader_t& rd, zo3d_t* scene, int index)
{
    zshadow_t* z = NewPayload<zshadow_t>(scene->objects[index], "- out of mem!\n");
    if (!z) return 0;
    ReadVec(rd, z->pos);
    ReadVec(rd, z->angles);
    z->zoom = rd.F32();
    return 1;
}

using payload_loader_t = int (*)(byte_reader_t& rd, zo3d_t* scene, int index);

// By object kind; null for the kinds a file may not hold (LIGHT, BLOB).
constexpr payload_loader_t PAYLOAD_LOADERS[OBJ_KINDS] = {
    LoadModelPayload,  nullptr,
    LoadSunPayload,    LoadParticlePayload,
    LoadShadowPayload, LoadShadowLinkPayload,
    LoadBumpPayload,   LoadZShadowPayload,
    nullptr,
};

// The fixed part of a version-2 object: kind, keys, parent, reserved bytes.
// An object without the parent tag has no track block in the file.
int ReadObjectHeader(byte_reader_t& rd, object3d_t& o, int32_t* kind)
{
    *kind = rd.I32();
    o.keys = rd.I32();
    o.parent = rd.U32();
    rd.Skip(V2_OBJECT_RESERVED);
    if (rd.failed) {
        o.keys = 0;
        return FileTooShort();
    }
    // The upper 16 bits must hold the tag; the lower 16 are then the parent's index, which
    // ParentIndex extracts. Clearing keys makes LoadObjectV2 go straight on to the payload.
    if ((o.parent >> 16) != PARENT_TAG) {
        o.keys = 0;
        o.parent = NO_PARENT;
    }
    return 1;
}

// One version-2 object: its header, its track, then its kind's payload.
int LoadObjectV2(byte_reader_t& rd, zo3d_t* scene, int index)
{
    object3d_t& o = scene->objects[index];
    int32_t kind = 0;
    if (!ReadObjectHeader(rd, o, &kind)) return 0;
    // The track lies between header and payload, so it has to be read before the kind is even
    // examined.
    if (o.keys > 0 && !LoadTrack(rd, o)) return 0;
    // The range test protects the table lookup; a kind the table holds no reader for ends up as
    // null as well.
    const payload_loader_t load = kind >= 0 && kind < OBJ_KINDS ? PAYLOAD_LOADERS[kind] : nullptr;
    if (!load) {
        ScenePrint("- unknown object!\n");
        return 0;
    }
    // Set before the reader runs, since FreeScene chooses by kind how to release a payload that
    // was only partly built. For an unknown kind data is still null, so no such choice is made.
    o.kind = kind;
    if (!load(rd, scene, index)) return 0;
    // Readers that do not test for the end themselves depend on the flag staying set until here.
    return rd.failed ? FileTooShort() : 1;
}

bool IsKind(const zo3d_t& s, int32_t idx, int32_t kind)
{
    // The range test must come first, as the others index the array.
    return idx >= 0 && idx < SceneCount(s) && s.objects[idx].kind == kind && s.objects[idx].data;
}

bool SlotOk(int idx) { return idx >= 0 && idx < texture_count && textures[idx].pixels; }

// A slot read as 32-bit texels of its own size.
bool Tex32Ok(int idx)
{
    return SlotOk(idx) && textures[idx].texel_bytes == 4 && TextureSizeOk(textures[idx].width, textures[idx].height);
}

// The map of a two-map face, as the face's fill mode reads it: 32-bit texels
// for the 32-bit modes, else 8-bit entries addressed as 128 x 128.
bool MapOk(int idx, uint32_t flags)
{
    if (!SlotOk(idx)) return false;
    // FACE_MAPSUB takes precedence: a face with both FACE_MAPSUB and FACE_MAPADD32 is checked as
    // an 8-bit one.
    bool map32 = !(flags & FACE_MAPSUB) && (flags & (FACE_MAPADD32 | FACE_MAPSUB32));
    if (map32) return Tex32Ok(idx);
    const texture_t& t = textures[idx];
    // Compares total bytes, not shape: 128 x 128 at 1 byte and 64 x 64 at 4 bytes both come to
    // 16384. The product is taken in 64 bits to avoid overflow.
    return static_cast<int64_t>(t.width) * t.height * t.texel_bytes >= MAP8_REACH;
}

// One pass over a loaded scene, so that the renderer can trust every index it
// follows. 1, or 0 after a "- bad scene: ..." line.
int ValidateScene(const zo3d_t& s)
{
    int count = SceneCount(s);
    for (int i = 0; i < count; i++) {
        const object3d_t& o = s.objects[i];
        if (o.parent != NO_PARENT) {
            // Walk up: every link must name an object, and the walk must end.
            int steps = 0;
            // The parent is tested before j moves to it, because the loop condition reads that
            // object. A proper chain has fewer links than there are objects, so more than count
            // steps mean a loop: with two objects naming each other, the third step exceeds 2.
            for (int j = i; s.objects[j].parent != NO_PARENT; j = ParentIndex(s.objects[j])) {
                int p = ParentIndex(s.objects[j]);
                if (p < 0 || p >= count) {
                    ScenePrint("- bad scene: object %i has no parent %i!\n", j, p);
                    return 0;
                }
                if (++steps > count) {
                    ScenePrint("- bad scene: parent loop at object %i!\n", i);
                    return 0;
                }
            }
        }
        switch (o.kind) {
        case OBJ_MODEL: {
            const model_t* m = static_cast<const model_t*>(o.data);
            for (int k = 0; k < m->nfaces; k++) {
                const face_t& f = m->faces[k];
                // A face flagged FACE_NOTEX may have any texture slot, but its map slot must hold
                // pixels even if the face is not a two-map one.
                bool tex_ok = (f.flags & FACE_NOTEX) || Tex32Ok(f.tex);
                bool map_ok = SlotOk(f.map) && (!(f.flags & FACE_TWOMAP) || MapOk(f.map, f.flags));
                if (!tex_ok || !map_ok) {
                    // When both are unusable the texture is the one blamed.
                    BlameTexture(tex_ok ? f.mapname : f.texname);
                    ScenePrint("- bad scene: object %i face %i texture \"%s\" or map \"%s\" unusable!\n", i, k,
                               f.texname, f.mapname);
                    return 0;
                }
            }
            break;
        }
        case OBJ_SHADOW: {
            const shadow_t* sh = static_cast<const shadow_t*>(o.data);
            // Any kind of object is accepted as target here, unlike the shadow link below.
            if (sh->target < 0 || sh->target >= count) {
                ScenePrint("- bad scene: shadow %i has no target %i!\n", i, static_cast<int>(sh->target));
                return 0;
            }
            break;
        }
        case OBJ_SHADOWLINK: {
            const shadowlink_t* l = static_cast<const shadowlink_t*>(o.data);
            if (!IsKind(s, l->target, OBJ_MODEL) || !IsKind(s, l->shadow, OBJ_SHADOW)) {
                ScenePrint("- bad scene: shadow link %i needs a model and a shadow!\n", i);
                return 0;
            }
            break;
        }
        default:
            break;
        }
    }
    // Run last, when the parents, textures and links above are known to hold; the second check is
    // skipped if the first fails.
    return ValidateLightMaps(s) && ValidateEffects(s);
}

}  // namespace

// Formats once into load_problem, cutting the text at 159 characters, and prints from there.
void ScenePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(load_problem, sizeof load_problem, format, args);
    va_end(args);
    // Written with fputs, not as a format, since a texture name in the text could contain a
    // percent sign.
    std::fputs(load_problem, stdout);
    const std::size_t n = std::strlen(load_problem);
    // The console gets the newline, but the text returned by SceneLoadProblem does not.
    if (n && load_problem[n - 1] == '\n') load_problem[n - 1] = 0;
}

const char* SceneLoadProblem() { return load_problem; }

// Copies the name, so the caller's string may be temporary, as it is in BlameTexture. Names over
// 47 characters are cut.
void SceneBlameFile(const char* file) { std::snprintf(problem_file, sizeof problem_file, "%s", file); }

// Points at the static buffer, whose text changes with the next load or blame.
const char* SceneProblemFile() { return problem_file; }

// Copied with memcpy because the header is a plain byte array; the bytes are taken in the
// machine's own order.
int32_t SceneCount(const zo3d_t& scene)
{
    int32_t n;
    std::memcpy(&n, scene.header + 8, 4);
    return n;
}

// Returns -1 for a root. Otherwise the result lies in 0 to 65535 and may exceed the object count
// until ValidateScene has accepted the scene.
int ParentIndex(const object3d_t& obj)
{
    if (obj.parent == NO_PARENT) return -1;
    return static_cast<int>(obj.parent & 0xFFFF);
}

// Overwrites scene->objects without freeing it, so a scene that is already loaded must go through
// FreeScene first.
int LoadSceneFromMemory(zo3d_t* scene, std::span<const uint8_t> file)
{
    // Thousands of faces name a few textures: the folders are listed once
    // and a missing name is searched for once.
    pfload_t load;
    load_problem[0] = 0;
    problem_file[0] = 0;
    byte_reader_t rd{file};
    scene->objects = nullptr;
    rd.Take(scene->header, SCENE_HEADER_SIZE);
    if (rd.failed || std::memcmp(scene->header, "ZO3D", 4)) {
        // A zeroed header reads as 0 objects, which together with the null array makes an empty
        // scene.
        std::memset(scene->header, 0, SCENE_HEADER_SIZE);
        ScenePrint("- no P3D-File!\n");
        return 0;
    }
    byte_reader_t header{std::span<const uint8_t>(scene->header, SCENE_HEADER_SIZE)};
    header.Seek(4);  // after "ZO3D"
    const uint32_t version = header.U32();
    header.Skip(4);  // the object count
    const uint32_t marker = header.U32();
    if (version != VERSION_1 && version != VERSION_2) {
        std::memset(scene->header, 0, SCENE_HEADER_SIZE);
        ScenePrint("- p3d-version not supported!\n");
        return 0;
    }
    // Brings the header in memory to one form: without a valid marker the 12 bytes after it are
    // not taken as data but cleared, and the marker is written in.
    if (version == VERSION_1 || marker != SCENE_MARKER) {
        std::memcpy(scene->header + 12, &SCENE_MARKER, 4);
        std::memset(scene->header + 16, 0, 12);
    }
    int32_t count = SceneCount(*scene);
    if (count < 0 || count > MAX_OBJECTS) {
        ScenePrint("- too many objects! (%i, at most %i)\n", static_cast<int>(count), MAX_OBJECTS);
        SetCount(scene, 0);
        return 0;
    }
    // Zeroed, so that objects not reached by a failed load free as empty ones.
    scene->objects = AllocArray<object3d_t>(count ? count : 1);
    if (!scene->objects) {
        SetCount(scene, 0);
        ScenePrint("- out of mem!\n");
        return 0;
    }
    for (int i = 0; i < count; i++) {
        object3d_t& o = scene->objects[i];
        // Version 1 stores no parents, so its objects remain roots; ReadObjectHeader replaces the
        // value for version 2.
        o.parent = NO_PARENT;
        if (version == VERSION_1) {
            o.kind = OBJ_MODEL;
            if (!LoadModelV1(rd, o, i)) return 0;
        } else if (!LoadObjectV2(rd, scene, i)) {
            return 0;
        }
    }
    return ValidateScene(*scene);
}

int LoadScene(zo3d_t* scene, const char* name)
{
    // Cleared here as well, because a file that is not found returns before LoadSceneFromMemory
    // can do it.
    load_problem[0] = 0;
    problem_file[0] = 0;
    std::vector<uint8_t> file;
    if (!ReadDataFile(name, &file)) {
        std::memset(scene->header, 0, SCENE_HEADER_SIZE);
        scene->objects = nullptr;
        ScenePrint("- file not found!\n");
        return 0;
    }
    // The bytes go away on return; the loaders copy what they need into the scene's own arrays.
    return LoadSceneFromMemory(scene, file);
}

// Also takes a scene whose load failed part way. Returns 1, or 0 as soon as it meets a payload of
// a kind it does not know.
int FreeScene(zo3d_t* scene)
{
    ForgetEffects();
    ForgetLightMaps();
    int count = SceneCount(*scene);
    for (int i = count - 1; i >= 0 && scene->objects; i--) {
        object3d_t& o = scene->objects[i];
        if (o.data) {
            switch (o.kind) {
            case OBJ_MODEL: {
                model_t* m = static_cast<model_t*>(o.data);
                // The faces pointer is tested because a model whose allocations failed can have a
                // face count and no faces.
                for (int k = 0; m->faces && k < m->nfaces; k++) {
                    ReleaseTexture(m->faces[k].tex);
                    ReleaseTexture(m->faces[k].map);
                }
                StackheapFree(m->faces);
                StackheapFree(m->norm);
                StackheapFree(m->xpos);
                StackheapFree(m->pos);
                break;
            }
            case OBJ_SUN:
            // These payloads own no further memory; the block itself is freed after the switch.
            case OBJ_SHADOW:
            case OBJ_SHADOWLINK:
                break;
            case OBJ_PARTICLE:
                StackheapFree(static_cast<partsys_t*>(o.data)->items);
                break;
            case OBJ_BUMP: {
                bump_t* b = static_cast<bump_t*>(o.data);
                StackheapFree(b->work);
                StackheapFree(b->gradient);
                StackheapFree(b->uvmap);
                StackheapFree(b->drawn_norm);
                break;
            }
            case OBJ_ZSHADOW: {
                zshadow_t* z = static_cast<zshadow_t*>(o.data);
                for (zs_receiver_t& r : z->recv)
                    if (r.made) {
                        StackheapFree(r.s);
                        StackheapFree(r.t);
                        StackheapFree(r.depth);
                    }
                break;
            }
            default:
                std::printf("FATAL! error freeing zo3d!\a\a\a\n");
                return 0;
            }
        }
        // Outside the data test, since a track is loaded before the payload and can exist without
        // one.
        for (int c = 0; c < 6; c++) {
            StackheapFree(o.chan[c]);
            StackheapFree(o.coef[c]);
        }
        StackheapFree(o.dur);
        StackheapFree(o.time);
        // Freed after the switch, which reads the inner pointers through it.
        StackheapFree(o.data);
        // Drops the stale pointers, so the slot looks like an object that was not loaded.
        o = object3d_t{};
    }
    StackheapFree(scene->objects);
    scene->objects = nullptr;
    std::memset(scene->header, 0, SCENE_HEADER_SIZE);
    return 1;
}
