// The scene rendering pipeline: one current 4 x 4 matrix, the object
// hierarchy, per-frame placement and the fixed sequence of render passes.
// Camera space: x right, y up, z forward. Matrices are 16 floats row by row,
// used with row vectors (p' = p . M; translation in elements 12, 13, 14).
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// The z-buffer entry of a point at camera depth z (> 0): trunc(2^22 / z) >> 4,
// the top half of the rasteriser's 2^34 / z, for the effects that test points
// (particles, sprites, flares) against what is drawn. Visible where the entry,
// read unsigned, is less.
inline uint32_t PointDepth(float z)
{
    constexpr float POINT_DEPTH_SCALE = 4194304.0f;  // 2^22
    return static_cast<uint32_t>(static_cast<int64_t>(POINT_DEPTH_SCALE / z)) >> 4;
}

// The current matrix; valid only within one RenderScene or effect routine.
extern float cur_matrix[16];

// dst = C . B (with row vectors C acts first). dst may alias B or C.
void MatrixMul(float* dst, const float* B, const float* C);

// M = T(tx, ty, tz) . Ry(b) . Rx(a) . Rz(c); six zeros load the identity.
void SetCamera(float tx, float ty, float tz, float a, float b, float c);

// M = Ry(b) . Rz(c) . Rx(a) . T(tx, ty, tz) . M.
void PushObject(float tx, float ty, float tz, float a, float b, float c);

// M = T(tx, ty, tz) . Rx(a) . Rz(c) . Ry(b) . M.
void PushObjectInverse(float tx, float ty, float tz, float a, float b, float c);

// dst = src . M (3 floats, w = 1). TransformInPlace: p = p . M.
void TransformPoint(float* dst, const float* src);
void TransformInPlace(float* p);

// Index of the root of object i's hierarchy.
int FindRoot(const zo3d_t& scene, int i);

// M = (object i's track at t, after every ancestor's) . M.
void PushObjectChain(float t, const zo3d_t& scene, int i);

// M = (inverse of object i's placement through its ancestors) . M.
void PushInverseChain(float t, const zo3d_t& scene, int i);

// Applies M: a MODEL's xpos = pos . M; a SHADOW's view = pos . M; others nothing.
void TransformObject(zo3d_t* scene, int i);

// Unit vertex normals from xpos (area-weighted face normals), camera space.
void ComputeNormals(model_t* model);

// True when no face of the model can leave a pixel in the current viewport
// (raster/raster.h): its camera-space vertices (xpos) all lie in front of
// the near plane, or all beyond the same side of the view widened by a
// margin for the projection's rounding. The passes leave such a model's
// faces out; what else they do for it (normals, maps) stays.
bool ModelOffScreen(const model_t* model);

// Draws the scene at time t with the camera values of EvalCamera into a frame
// of the viewport size. The caller clears the frame and the depth buffer first.
void RenderScene(uint32_t* frame, zo3d_t* scene, float t, const track6_t& camera);

// The eight passes, M holding the camera.
void RenderObjects(uint32_t* frame, zo3d_t* scene);

// The model pass for MODEL object i.
void DrawModel(uint32_t* frame, zo3d_t* scene, int i);

// Submits face k of the model with texture index tex and the given flags.
void DrawFace(uint32_t* frame, const model_t* model, int k, int tex, uint32_t flags);

// Submits a two-map face (texture plus 8-bit map addressed by the normals).
void DrawTwoMapFace(uint32_t* frame, const model_t* model, int k);
