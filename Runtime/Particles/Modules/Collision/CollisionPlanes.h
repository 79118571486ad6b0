#pragma once
// The plane half of the collision step: the plane list of one update (built from the plane
// Transforms on the main thread, moved into the simulation space inside the update) and the
// search that gives each particle at most one plane to collide with.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"

class ParticleSystemParticles;

/// The world-space planes of the Transforms `planeIDs` names (0 and unresolved slots skipped, the
/// others in slot order): the up axis is the normal, the Transform's position lies on the plane.
/// A null list for none; else `count` records under "TempJobAlloc" (FreeCollisionPlanes frees them).
/// Main thread: resolving a reference may load the object.
CollisionPlane* BuildWorldCollisionPlanes(const int32_t* planeIDs, int32_t slotCount, size_t& count);
void FreeCollisionPlanes(CollisionPlane*& planes, size_t& count);

/// Each plane moved by `worldToLocal` (a plane normal whose image is degenerate turns (0, 0, 1)).
void TransformCollisionPlanes(CollisionPlane* planes, size_t count, const Matrix4x4f& worldToLocal);

/// The radius a particle collides with: its (current) size, the largest axis of a 3D one, times
/// `radiusFactor`.
float ParticleCollisionRadius(const ParticleSystemParticles& particles, size_t index, float radiusFactor);

/// For particles first .. count - 1, the first plane in list order the particle's sphere reaches
/// (also behind the plane and moving away), unless its motion is parallel to that plane.
void FindPlaneCandidates(const ParticleSystemParticles& particles, const CollisionPlane* planes, size_t planeCount,
    float radiusFactor, size_t first, dynamic_array<CollisionCandidate>& candidates);
