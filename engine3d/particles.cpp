// Particle systems: placeholder bodies until the particle module is written;
// they leave every particle idle and draw nothing.
#include "engine3d/particles.h"

const char partnames[9][20] = {"Test", "Rain", "Vulcan", "Fire", "Color",
                               "Red", "Green", "Blue", "Expl"};

void InitParticles(partsys_t*) {}
void EmitParticle(partsys_t*, int) {}
void UpdateParticles(zo3d_t*, int, float) {}
void StepParticles(partsys_t*) {}
void DrawParticles(uint32_t*, const partsys_t*) {}
