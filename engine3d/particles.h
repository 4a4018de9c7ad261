// Particle systems: pools of point particles emitted around an origin, drawn
// as small additive glows that respect the depth buffer.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

// Kind names, index = particle kind.
extern const char partnames[9][20];

// Emits every particle once, then sets every life to 0, and builds the palette.
// Called by the scene loader right after the particle array is allocated.
void InitParticles(partsys_t* sys);

// Gives particle `index` a new position, velocity and life by the kind.
void EmitParticle(partsys_t* sys, int index);

// Moves object i's emitter to its place at scene time t, steps every particle
// once, then puts the emitter back.
void UpdateParticles(zo3d_t* scene, int i, float t);

// One step of every particle.
void StepParticles(partsys_t* sys);

// Draws every particle into the frame; the current matrix holds the camera.
void DrawParticles(uint32_t* frame, const partsys_t* sys);
