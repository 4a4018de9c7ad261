// Particle systems: pools of point particles emitted around an origin, drawn
// as small additive glows that respect the depth buffer. Kinds 0 .. 8 (index
// into partnames); a system of any other kind emits nothing, has a black
// palette and draws nothing. Random draws come from the C library's rand.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// Kind names, index = particle kind.
extern const char partnames[9][20];

// Emits every particle once, then sets every life to 0, and builds the palette.
// Called by the scene loader right after the particle array is allocated.
void InitParticles(partsys_t* sys);

// Gives particle `index` (0 .. count - 1) a new position and velocity (world
// units, units per step) and a life (steps) by the kind.
void EmitParticle(partsys_t* sys, int index);

// Moves object i's emitter to its place at scene time t, steps every particle
// once, then puts the emitter back.
void UpdateParticles(zo3d_t* scene, int i, float t);

// One step of every particle: a particle whose life runs out is re-emitted
// (and does not move in that step); the others move and feel their kind's forces.
void StepParticles(partsys_t* sys);

// Draws every particle into the frame (raster_viewport size) as an additive
// plus of five pixels, unless nearer than 5.0, off screen or behind what the
// depth buffer holds; the current matrix holds the camera. Writes no depth.
void DrawParticles(uint32_t* frame, const partsys_t* sys);
