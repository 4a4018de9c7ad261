// The scene model shared by the 3D engine and the scene file loader (".p3d",
// magic "ZO3D", versions 1 and 2). Positions are in object space unless said;
// angles in radians.
#pragma once
#include <cstdint>
#include <span>

#include "engine3d/keyframes.h"
#include "raster/raster.h"

inline constexpr int MAX_OBJECTS = 100;            // per-object slots of the renderer
inline constexpr int MAX_VERTS = 30000;            // vertices per model
inline constexpr uint32_t NO_PARENT = 0x42424242;  // parent word of a root object
inline constexpr uint32_t PARENT_TAG = 0x4242;     // high half of every valid parent word
inline constexpr uint32_t SCENE_MARKER = 0x11223344;
inline constexpr int SCENE_HEADER_SIZE = 256;

// Face flags of the scene model; the bits the rasteriser reads (FACE_BLEND,
// FACE_MIRROR, FACE_AFFINE, FACE_WIRE, FACE_MAPSUB, FACE_MAPADD32, FACE_ADD,
// FACE_MAPSUB32, FACE_FOG) come from raster/raster.h. "Object level" bits act
// on the whole model when set on its face 0.
inline constexpr uint32_t FACE_PLAIN = 0x1;               // set by version-1 files; no effect
inline constexpr uint32_t FACE_SKIP = 0x2;                // object level: not drawn by the model pass
inline constexpr uint32_t FACE_ENVMAP = 0x4;              // texture pairs from the vertex normals
inline constexpr uint32_t FACE_SHADOWED = 0x10;           // receives planar sun shadows
inline constexpr uint32_t FACE_CASTER = 0x20;             // casts planar sun shadows
inline constexpr uint32_t FACE_SCREENENV = 0x80;          // object level: screen-environment pass
inline constexpr uint32_t FACE_TWOMAP = 0x200;            // texture plus 8-bit map by the normals
inline constexpr uint32_t FACE_KEEPNORMALS = 0x800;       // object level: normals not recomputed
inline constexpr uint32_t FACE_NOTEX = 0x8000;            // submitted without a texture
inline constexpr uint32_t FACE_HIDDEN = 0x10000;          // object level: never drawn
inline constexpr uint32_t FACE_ZSHADOWED = 0x100000;      // object level: ZSHADOW receiver
inline constexpr uint32_t FACE_VERTEXSPRITES = 0x200000;  // object level: sprites at vertices

// Object kinds (index into objnames).
enum : int32_t {
    OBJ_MODEL = 0,
    OBJ_LIGHT = 1,
    OBJ_SUN = 2,
    OBJ_PARTICLE = 3,
    OBJ_SHADOW = 4,
    OBJ_SHADOWLINK = 5,
    OBJ_BUMP = 6,
    OBJ_ZSHADOW = 7,
    OBJ_BLOB = 8,
    OBJ_KINDS = 9,
};

// Kind names for tools and messages, index = kind.
extern const char objnames[OBJ_KINDS][20];

// One triangle of a model.
struct face_t {
    int32_t vtx[3];    // vertex indices; their order decides the facing
    float u[3];        // texel row coordinate of each corner (may exceed the size: wraps)
    float v[3];        // texel column coordinate of each corner
    char texname[16];  // face texture, no extension, NUL-terminated
    char mapname[16];  // second (8-bit) map, may be empty
    uint32_t flags;    // face flags (FACE_* of raster/raster.h)
    int32_t tex;       // texture table index of texname; 0 = standard texture
    int32_t map;       // texture table index of mapname; 0 = standard texture
};

// Payload of a MODEL. All arrays nverts x 3 floats (x, y, z), owned by the model.
struct model_t {
    float* pos;      // object-space positions, from the file
    float* xpos;     // camera-space positions, rewritten every frame
    float* norm;     // unit camera-space vertex normals, when a pass needs them
    face_t* faces;   // nfaces faces
    int32_t nverts;  // 0 .. MAX_VERTS
    int32_t nfaces;  // at least 1 in a loaded scene (face 0 carries the object flags)
};

// Payload of a SUN.
struct sun_t {
    float pos[3];       // object space; world position during a frame
    float view[3];      // camera-space position, per frame
    int32_t lightkind;  // 1 or 2; carried, not used by the renderer
    int32_t strength;   // carried, not used by the renderer
};

struct particle_t {
    float pos[3];  // world units
    float vel[3];  // units per update
    int32_t life;  // updates left
};

// Payload of a PARTICLE.
struct partsys_t {
    int32_t kind;   // particle kind 0 .. 8
    int32_t count;  // number of particles
    float origin[3];
    float dir[3];
    particle_t* items;      // count particles, owned by the system
    uint32_t palette[256];  // 0x00RRGGBB colours by life
};

// Payload of a SHADOW.
struct shadow_t {
    float pos[3];
    float view[3];       // camera-space position, per frame
    float reserved1[3];  // from the file, not interpreted
    int32_t mode;        // projection mode 0 .. 4
    float scale;
    uint8_t reserved2[16];  // from the file, not interpreted
    int32_t target;         // index of the object it lights (a MODEL, or a SHADOW as partner)
};

// Payload of a SHADOW LINK.
struct shadowlink_t {
    float pos[3];    // copied each frame from the linked SHADOW
    int32_t target;  // index of a MODEL
    int32_t shadow;  // index of a SHADOW
};

// Payload of a BUMP. The buffers are width x height 32-bit entries each;
// shade and lit belong to the texture table once registered.
struct bump_t {
    int32_t model;          // index of a MODEL
    int32_t texa;           // texture index of the shading map
    int32_t texb;           // texture index of the lit copy of the model's texture
    int32_t width, height;  // size of the model's face-0 map
    uint32_t* work;
    uint32_t* shade;
    uint32_t* lit;
    uint32_t* uvmap;
    uint32_t* gradient;
    float* drawn_norm;  // the model's normals the uvmap was last drawn from (nverts x 3), or null
};

// One ZSHADOW receiver slot (per object index): per-vertex light-map data.
struct zs_receiver_t {
    int32_t made;  // 1 once s, t and depth are allocated
    float* s;
    float* t;
    int32_t* depth;
};

// Payload of a ZSHADOW.
struct zshadow_t {
    float pos[3];
    float angles[3];  // radians
    float zoom;       // focal factor of the light's view
    zs_receiver_t recv[MAX_OBJECTS];
};

// One scene object; its index in zo3d_t::objects is its identity.
// The track arrays exist only when keys > 0; the object owns them and data.
struct object3d_t {
    int32_t kind;       // OBJ_*
    int32_t keys;       // keys of the track; 0 or less = no track
    uint32_t parent;    // NO_PARENT, or 0x4242nnnn naming object nnnn
    float* chan[6];     // translation x, y, z, angles a, b, c: keys floats each
    float* dur;         // dur[i]: time from key i-1 to key i
    float* time;        // key times, from SetupObjectTracks
    spline_t* coef[6];  // spline tables, from SetupObjectTracks
    void* data;         // the kind's payload (model_t, sun_t, ...)
};

// The scene. The object count lives in the header (bytes 8..11).
struct zo3d_t {
    uint8_t header[SCENE_HEADER_SIZE];
    object3d_t* objects;  // SceneCount(scene) objects, owned by the scene
    campath_t camera;     // from LoadKeyframes
};

// The object count stored in the header.
int32_t SceneCount(const zo3d_t& scene);

// Index of object i's parent, or -1 for a root object.
int ParentIndex(const object3d_t& obj);

// Reads a scene file through the data archive. Must follow InitEngine (faces
// load their textures). 1 on success; 0 after a "- " line on standard output.
// Texture coordinates are texels of the picture file: on a texture the
// loader scaled (textures.h) they are scaled with it.
// A scene whose load failed must not be rendered (free it with FreeScene).
// Every count and size is checked against the file before anything is
// allocated, and every face's vertex indices as soon as its model is read,
// before the passes that run during the load (normals, bump set-up) follow
// them. After loading, one validation pass makes sure of what the renderer
// follows: at most MAX_OBJECTS objects; parent links name objects and end at
// a root; a SHADOW's target is an object, a SHADOW LINK names a MODEL and a
// SHADOW, a BUMP an earlier MODEL; face textures are 32-bit slots the
// rasteriser addresses inside their texels, and a two-map face's map suits
// its fill mode; then the effect modules' own checks (ValidateLightMaps,
// ValidateEffects).
int LoadScene(zo3d_t* scene, const char* name);

// The same on the bytes of a scene file (owned by the caller).
int LoadSceneFromMemory(zo3d_t* scene, std::span<const uint8_t> file);

// Prints a loader's diagnostic line (a printf format giving "- ...\n") and
// keeps it, without the line break, as SceneLoadProblem until the next load.
void ScenePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last diagnostic line of the latest load; "" when it printed none.
const char* SceneLoadProblem();

// Names the file the next diagnostic line is about when it is not the scene
// itself: a texture or map ("NAME.bmp", as the scene names it).
void SceneBlameFile(const char* file);

// The file the latest load failed on when it was a texture or map the scene
// names (TextureProblem, engine3d/textures.h, says why it did not load, if
// it did not); "" when the scene itself is to blame.
const char* SceneProblemFile();

// Frees every object, payload, track and texture reference; zeroes the header.
// 1, or 0 when it meets an object of an unknown kind.
int FreeScene(zo3d_t* scene);
