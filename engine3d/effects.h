// Screen-space and geometric effects of the render passes: lens flares with
// their whole-frame flash, vertex sprites, planar mirrors and sun shadows.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// Lens kind names.
extern const char lensnames[3][20];

// Flash amount of the current frame: cleared before the SUN pass, raised by
// the flares, applied to the whole frame after it (RenderObjects).
extern int flash_amount;

// Makes the five lens sprites for the current viewport ("lens.bmp" and the
// generated rings and dot). 1, or 0 when an allocation or "lens.bmp" fails.
// "lens.bmp" is loaded within TEXTURE_LIMIT.
int MakeLensSprites();

// Why "lens.bmp" did not load at the last MakeLensSprites (ImageProblem's
// words); "" when it did. Static text.
const char* LensProblem();

// Frees the lens sprites (FreeEngine).
void FreeLensSprites();

// Side in pixels of lens sprite i (0 .. 4; 0 for others), and its pixels
// (size x size 32-bit texels, owned by the engine; null before
// MakeLensSprites).
int LensSpriteSize(int i);
const uint32_t* LensSprite(int i);

// The lens flare of one SUN; M holds the camera, sun->pos is its world position.
void SunFlare(uint32_t* frame, sun_t* sun);

// Draws a flare whose sun projects to (sx, sy) (frame pixels, floats) at
// camera distance z into a W x H frame, and raises or lowers flash_amount.
void DrawFlare(uint32_t* frame, float sx, float sy, float z, int W, int H);

// A sprite of the face-0 texture at every vertex of the model (xpos, camera space).
void VertexSprites(uint32_t* frame, const model_t* model);

// Draws the other models reflected in mirror face k (and k+1 when n is 2) of
// model m, visible only where the mirror faces themselves are visible (the
// real depth buffer is not changed). DrawModel then blends the mirror over.
// Reflected faces that can leave no pixel outside the mirror's screen box
// are not handed to the rasteriser.
void MirrorPass(uint32_t* frame, zo3d_t* scene, int m, int k, int n);

// Draws face i of model m with the planar shadows that the sun casts onto it
// (drawn into its texture for the face and cleaned off afterwards). The
// shadows are found from the models' file positions and the sun's position,
// so the texels they darken are kept per face and found again only when the
// sun has moved or the face's texture is another (ForgetEffects).
void SunShadows(uint32_t* frame, zo3d_t* scene, int m, int i);

// Frees what the effects keep from frame to frame: the sun shadows found for
// each receiving face and the mirror pass's work buffers. FreeScene calls
// it; the next frame finds them anew.
void ForgetEffects();

// Checks what the effects read in a loaded scene (called by the scene
// loader's validation pass after its own checks): a sprite model's face-0
// texture has 32-bit texels, and the pristine copies of the textures that
// take planar shadows are made (the load fails when the texture table has
// no slot left for one). 1 when the scene is usable, else 0 after a
// "- bad scene: ..." line.
int ValidateEffects(const zo3d_t& scene);
