// Light maps: placeholder bodies until the light-map module is written; they
// draw nothing, and a BUMP gets no buffers.
#include "engine3d/lightmaps.h"

void ShadowLight(uint32_t*, zo3d_t*, int, int, float, float, float) {}
void ShadowLight2(uint32_t*, zo3d_t*, int, int, int) {}
void ZShadowDepth(zo3d_t*, int, float) {}
void ZShadowReceivers(uint32_t*, zo3d_t*, int) {}
int SetupBump(bump_t*, zo3d_t*, int) { return 1; }
void BumpPass(uint32_t*, zo3d_t*, bump_t*) {}
int ValidateLightMaps(const zo3d_t&) { return 1; }
