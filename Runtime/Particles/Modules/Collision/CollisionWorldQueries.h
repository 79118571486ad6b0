#pragma once
// The world half of the collision step: which particles ask the 3D or 2D physics this step (all
// of them at high quality, else a window of the shared query budget that wraps round the
// particles), the four-lane query blocks in world space, the answers back in the simulation space
// and, for the cached qualities, the voxel cache that answers the particles outside the window.
#include <cstddef>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// The query blocks and the physics answers of one step, kept by the module between steps.
struct CollisionQueryScratch
{
    dynamic_array<PhysicsParticleBlock> blocks{kMemParticles};
    dynamic_array<PhysicsParticleCollisionEvent> hits{kMemParticles};
};

/// The world candidates of particles `first` .. count - 1 for a step of `deltaTime`, appended to
/// `candidates`; moves the state's query window and budget on.
void QueryWorldCollisions(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state, const ParticleSystemParticles& particles,
    const CollisionParameters& parameters, size_t first, float deltaTime, CollisionQueryScratch& scratch,
    dynamic_array<CollisionCandidate>& candidates);

/// The cache's answers for particles `first` .. `end` - 1 (their segment of the step, in world space).
void QueryCollisionCache(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, const ParticleSystemParticles& particles,
    const CollisionParameters& parameters, size_t first, size_t end, float deltaTime, dynamic_array<CollisionCandidate>& candidates);

/// The rotation that brings a world normal into the space of `worldToLocal`: its first two
/// columns orthonormalised (Gram-Schmidt), the third their cross product; identity when one of
/// them is degenerate.
Matrix3x3f CollisionNormalRotation(const Matrix4x4f& worldToLocal);
