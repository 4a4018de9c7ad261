// Polygon rasteriser: the viewport, the depth convention, the z-buffer and
// the entry points through which the 3D engine hands over one face at a time.
// Each entry projects, culls and clips the face and fills it into 32-bit
// frames whose row pitch is raster_viewport.width.
//
// Numeric rules: all non-integer arithmetic is single precision and expects
// the thread's rounding mode to be toward minus infinity (fesetround
// (FE_DOWNWARD), set by InitEngine). Depths are FloorInt(2^34 / camera z):
// larger is nearer; the z-buffer keeps their top 16 bits (depth >> 16),
// compared as signed numbers, a pixel passing when its top half is >= the
// stored entry; 0 is the cleared (infinitely far) value.
//
// Screen coordinates are floats relative to the viewport origin, x to the
// right, y downward; the pixel at integer (x, y) has index
// y * width + x + centre in every target of the current viewport.
//
// Safety: an entry point reads no texel outside the pixels it is given and
// writes nothing outside width x height entries of its targets. A face whose
// texture or map is smaller than its addressing reaches (see TexReach and the
// *_REACH constants) is refused and draws nothing; so is a face whose target
// pointers are null.
#pragma once
#include <bit>
#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------- constants

inline constexpr float NEAR_Z = 5.0f;                 // near plane, camera units; z < NEAR_Z is in front
inline constexpr float UV_SCALE = 65536.0f;           // texels -> 16.16 fixed-point texel units
inline constexpr float DEPTH_SCALE = 17179869184.0f;  // 2^34, scale of depth values
inline constexpr int MAX_POLY_VERTS = 50;             // capacity of every drawer's and clipper's arrays
inline constexpr float SHADOW_BIAS = 16.0f;           // added to a caster's z in a light's depth map

// Fixed-size addressing, whatever the map's size, and the texel counts it reaches:
inline constexpr int32_t MAP8_SIZE = 128;                                    // side of an 8-bit second map
inline constexpr int32_t MAP8_REACH = MAP8_SIZE * MAP8_SIZE;                 // 8-bit second map, bytes
inline constexpr int32_t DEPTH_MAP_SIZE = 256;                               // side of a light depth map and zs_mask
inline constexpr int32_t DEPTH_MAP_REACH = DEPTH_MAP_SIZE * DEPTH_MAP_SIZE;  // light depth map entries, zs_mask bytes

// ------------------------------------------------------ face flags it reads
// Bits of the scene's face flags word that change what the rasteriser draws;
// the scene model defines the other bits. Bits not read by an entry have no
// effect there.
inline constexpr uint32_t FACE_BLEND = 0x8;         // ZoDrawFace: texture averaged with the frame
inline constexpr uint32_t FACE_MIRROR = 0x40;       // ZoDrawFace: without FACE_BLEND draws nothing
inline constexpr uint32_t FACE_AFFINE = 0x1000;     // ZoDrawFace: affine opaque texture
inline constexpr uint32_t FACE_WIRE = 0x2000;       // ZoDrawFace: glow lines along the edges
inline constexpr uint32_t FACE_MAPSUB = 0x4000;     // ZoDrawFace2: texture minus 8-bit map
inline constexpr uint32_t FACE_MAPADD32 = 0x20000;  // ZoDrawFace2: texture plus 32-bit map
inline constexpr uint32_t FACE_ADD = 0x40000;       // ZoDrawFace: texture added to the frame
inline constexpr uint32_t FACE_MAPSUB32 = 0x80000;  // ZoDrawFace2: texture minus 32-bit map
inline constexpr uint32_t FACE_FOG = 0x400000;      // ZoDrawFace: untextured depth tint

// ----------------------------------------------------------- vertex formats

// A vertex in camera space: x right, y up, z forward (camera units).
struct camera_vertex_t {
    float x, y, z;
};

// A texture coordinate pair in texels: u is the ROW (wraps modulo the
// texture height), v the COLUMN (wraps modulo the width).
struct tex_pair_t {
    float u, v;
};

// A point in screen coordinates of the current viewport (or, for
// ZoDrawMaskPoly, in image pixels).
struct screen_vertex_t {
    float x, y;
};

// ----------------------------------------------------------------- viewport

// The clip rectangle and projection constants; one record read by every
// clipper, drawer and span filler. Change it only through the calls below.
struct raster_viewport_t {
    int32_t width;    // target width in pixels; also the row pitch of every target
    int32_t height;   // target height in pixels
    float focal;      // projection scale: screen x = camera x * focal / camera z
    int32_t clip_x0;  // smallest screen x inside the clip rectangle
    int32_t clip_x1;  // largest screen x inside
    int32_t clip_y0;  // smallest screen y inside
    int32_t clip_y1;  // largest screen y inside
    int32_t centre;   // pixel index of the screen-coordinate origin
};

extern raster_viewport_t raster_viewport;

// Centred viewport for a w x h target (integer divisions truncate):
// clip x in [(-w)/2 - 1, w/2 - 1], y in [(-h)/2, h/2 - 1],
// centre = (w*h)/2 + w/2, focal = w/2. The left bound lies one unit left of
// the first column because a column is drawn only when the left edge lies
// strictly left of it. Non-positive sizes leave a viewport that draws nothing.
void SetViewport(int32_t w, int32_t h);

// Replaces the focal scale alone.
void SetFocal(float f);

// Copies width, height, the clip bounds and centre (not focal) to the single
// save slot / back from it. The slot does not nest.
void SaveViewport();
void RestoreViewport();

// SaveViewport, then an absolute viewport for a w x h off-screen target:
// clip [0, w-1] x [0, h-1], centre 0, focal unchanged.
void SetOffscreenViewport(int32_t w, int32_t h);

// Same as RestoreViewport.
void EndOffscreenViewport();

// ------------------------------------------------------------------ targets

// The current depth buffer: width x height 16-bit entries in the layout of
// the frame (read as signed). Points at the engine's zbuffer except while the
// mirror pass swaps in its own buffer of the same layout; the rasteriser only
// reads and writes through it and never owns the memory. Null: no z-tested
// face is drawn.
extern uint16_t* raster_zbuffer;

// The DEPTH_MAP_SIZE x DEPTH_MAP_SIZE 8-bit spot mask of shadowed faces,
// owned and filled by the engine (InitEngine / FreeEngine). Null: shadowed
// faces are refused.
extern uint8_t* zs_mask;

// Sets width x height entries of raster_zbuffer (the current viewport's size)
// to 0. Nothing when the pointer is null.
void ZoClearZBuffer();

// ------------------------------------------------------------------ helpers

// Largest integer not above x, as int32; NaN and values outside the int32
// range give INT32_MIN. Independent of the rounding mode.
inline int32_t FloorInt(float x)
{
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) {
        return INT32_MIN;
    }
    int32_t i = static_cast<int32_t>(x);  // truncates toward zero
    if (static_cast<float>(i) > x) {
        --i;
    }
    return i;
}

// Size shift of a texture side: 2 for 4, 3 for 8, ... 12 for 4096; 1 for any
// other value (so sizes that are not powers of two are addressed as 2).
constexpr int32_t TexShift(uint32_t size)
{
    // (size & (size - 1)) rather than has_single_bit: without a popcount
    // instruction in the baseline target that is a library call per face.
    return (size & (size - 1u)) == 0 && size >= 4u && size <= 4096u ? std::countr_zero(size) : 1;
}

// Number of texels (or map entries) the addressing of a width x height
// texture or 32-bit map reaches: 2^(TexShift(height) + TexShift(width)). A
// texture with fewer than this many pixels is refused by the entry points.
constexpr int32_t TexReach(int32_t width, int32_t height)
{
    return int32_t{1} << (TexShift(static_cast<uint32_t>(height)) + TexShift(static_cast<uint32_t>(width)));
}

// Writes "TRI-Exception: [text]" followed by a bell (0x07) and a newline to
// the standard output, and returns.
void RasterError(std::string_view text);

// ------------------------------------------------------------- code paths
// The span fillers come in several implementations that write exactly the
// same pixels and depths: Plain (portable integer code), Sse2 (packed channel
// arithmetic) and Avx2 (eight pixels a step). The best one the processor has
// is chosen when the program starts.
enum class raster_path_t { Plain, Sse2, Avx2 };
inline constexpr int RASTER_PATHS = 3;

const char* RasterPathName(raster_path_t path);  // "plain", "sse2", "avx2"
bool RasterPathSupported(raster_path_t path);    // built in and supported by the processor
raster_path_t BestRasterPath();
// Draws with `path` from now on; an unsupported path is refused (false) and
// the current one stays.
bool SetRasterPath(raster_path_t path);
raster_path_t CurrentRasterPath();

// ------------------------------------------------------------- entry points
// fb: the 32-bit target frame, width x height pixels of the current viewport,
// owned by the caller. Vertex arrays hold n entries; the pipeline passes
// n = 3, any n from 3 to MAX_POLY_VERTS - 1 works (the near clip may add one
// vertex). A null tex_pair_t array stands for zero pairs. All draw at once.

// One face: dispatch by flags in this order: FACE_FOG: depth tint; FACE_MIRROR
// without FACE_BLEND: nothing; FACE_AFFINE, FACE_BLEND or FACE_ADD: affine
// fill (blend, else add, else opaque) and then glow lines if FACE_WIRE;
// FACE_WIRE: glow lines alone; otherwise perspective-correct opaque texture.
// tex: tex_width x tex_height 32-bit texels (unused by the fog and wire
// paths, which also accept null and 0 x 0).
void ZoDrawFace(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const uint32_t* tex,
                int32_t tex_width, int32_t tex_height, uint32_t flags);

// One face with a second map addressed by uv2: FACE_MAPSUB: texture minus
// 8-bit map; else FACE_MAPADD32: plus 32-bit map; else FACE_MAPSUB32: minus
// 32-bit map; else texture plus 8-bit map. map: 8-bit (map_width x map_height
// bytes, at least MAP8_REACH, always addressed as MAP8_SIZE x MAP8_SIZE) or
// 32-bit texels.
void ZoDrawFace2(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const tex_pair_t* uv2,
                 const uint32_t* tex, int32_t tex_width, int32_t tex_height, const void* map, int32_t map_width,
                 int32_t map_height, uint32_t flags);

// A face receiving a light's depth-map shadow: lm are the light-map pairs and
// light_depth the 2^34 / z values that ZoDrawShadowDepth returned for its
// corners; depth_map is the light's map (DEPTH_MAP_SIZE square addressing, at least
// DEPTH_MAP_REACH entries). Texels are darkened where the map shows an
// occluder more than SHADOW_BIAS nearer to the light, else by zs_mask.
void ZoDrawFaceShadowed(uint32_t* fb, int n, const camera_vertex_t* verts, const tex_pair_t* uv, const tex_pair_t* lm,
                        const uint32_t* tex, int32_t tex_width, int32_t tex_height, const uint16_t* depth_map,
                        int32_t map_width, int32_t map_height, const float* light_depth);

// Renders a caster face (camera space of the light) into depth_map, which has
// the current viewport's layout (width x height entries; normally inside
// SetOffscreenViewport). out_screen and out_depth (n entries each) receive
// every corner's screen position and 2^34 / z; corners default to (0, 0) and
// 2^34 * 0.2. Faces with a vertex nearer than NEAR_Z draw nothing.
void ZoDrawShadowDepth(uint16_t* depth_map, int n, const camera_vertex_t* verts, screen_vertex_t* out_screen,
                       float* out_depth);

// A polygon already in screen coordinates, textured, without the z-buffer.
void ZoDrawScreenPoly(uint32_t* fb, int n, const screen_vertex_t* pts, const tex_pair_t* uv, const uint32_t* tex,
                      int32_t tex_width, int32_t tex_height);

// Darkens (halves and marks with bit 31) the pixels of a polygon of 3 to 10
// image pixel positions inside an image_width x image_height 32-bit image,
// clipped to the window [x0, x1) x [y0, y1). Already marked pixels are left
// alone. Returns 1 if the polygon went to the drawer, 0 if it was rejected.
int ZoDrawMaskPoly(int n, const screen_vertex_t* pts, uint32_t* image, int32_t image_width, int32_t image_height,
                   int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Glow lines along the face's edges into fb (the FACE_WIRE path).
void ZoDrawWire(uint32_t* fb, int n, const camera_vertex_t* verts);

// One glow line between integer screen positions into the frame last set by
// ZoDrawWire, clipped 4 pixels inside the clip rectangle.
void ZoGlowLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Adds 128 to each channel of frame pixel (x, y) (pixel position from the
// top-left) and 32 to its four neighbours, saturating; touched top bytes
// become 0. Nothing unless 1 < y < height - 1 and 0 < x < width - 1.
void ZoGlowPixel(int32_t x, int32_t y);
