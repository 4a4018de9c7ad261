// Screen effects: placeholder bodies until the effects module is written;
// they draw nothing and raise no flash.
#include "engine3d/effects.h"

const char lensnames[3][20] = {"Normal", "Ray", "Sphere"};
int flash_amount = 0;

int MakeLensSprites() { return 1; }
void FreeLensSprites() {}
void SunFlare(uint32_t*, sun_t*) {}
void DrawFlare(uint32_t*, float, float, float, int, int) {}
void VertexSprites(uint32_t*, const model_t*) {}
void MirrorPass(uint32_t*, zo3d_t*, int, int, int) {}
void SunShadows(uint32_t*, zo3d_t*, int, int) {}
int ValidateEffects(const zo3d_t&) { return 1; }
