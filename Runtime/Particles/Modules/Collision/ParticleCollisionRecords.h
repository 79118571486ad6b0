#pragma once
// The records of one collision step: the planes of an update, the candidates a step finds (at
// most one a particle), the settings the search and the response read, and the collision events
// the storage keeps. Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

class CollisionVoxelCache;
class MinMaxCurve;
class Physics2DModuleInterface;
class PhysicsQueryInterface;

/// n·x + distance = 0; the side the unit normal points to is open.
struct CollisionPlane
{
    Vector3f normal;
    float distance = 0.0f;
    int32_t transformInstanceID = 0;
};

/// A surface a particle's sphere reaches this step. `point` is where the centre is at contact.
struct CollisionCandidate
{
    int32_t particleIndex = 0;
    Vector3f start;
    Vector3f motion;
    Vector3f normal;
    Vector3f point;
    int32_t colliderInstanceID = 0;
    int32_t bodyInstanceID = 0;
};

/// What the search and the response of one collision step read, built once a step.
struct CollisionParameters
{
    const MinMaxCurve* bounce = nullptr;
    const MinMaxCurve* lifetimeLoss = nullptr;
    const MinMaxCurve* dampen = nullptr;
    float minKillSpeedSquared = 0.0f;
    float maxKillSpeedSquared = 0.0f;
    float radiusFactor = 0.5f;
    /// Only for world collision of medium and low quality.
    CollisionVoxelCache* cache = nullptr;
    PhysicsQueryInterface* physics3D = nullptr;
    Physics2DModuleInterface* physics2D = nullptr;
    uint64_t queryBudget = 0;
    uint64_t queryStart = 0;
    float voxelSize = 0.5f;
    bool isWorld = false;
    PhysicsParticleCollisionParameters query;
};

/// One collision as the storage keeps it and the scripts read it: the centre at contact, the
/// normal and the velocity before the response, all in world space.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID = 0;
    int32_t bodyInstanceID = 0;
};
static_assert(sizeof(ParticleCollisionEvent) == sizeof(ParticleCollisionEventRecord));

inline ParticleCollisionEvent MakeCollisionEvent(const Vector3f& intersection, const Vector3f& normal, const Vector3f& velocity,
    int32_t colliderInstanceID, int32_t bodyInstanceID)
{
    ParticleCollisionEvent event;
    event.intersection = intersection;
    event.normal = normal;
    event.velocity = velocity;
    event.colliderInstanceID = colliderInstanceID;
    event.bodyInstanceID = bodyInstanceID;
    return event;
}

inline ParticleCollisionEventRecord ToCollisionRecord(const ParticleCollisionEvent& event)
{
    ParticleCollisionEventRecord record;
    std::memcpy(record.words, &event, sizeof(record.words));
    return record;
}

inline ParticleCollisionEvent FromCollisionRecord(const ParticleCollisionEventRecord& record)
{
    ParticleCollisionEvent event;
    std::memcpy(&event, record.words, sizeof(record.words));
    return event;
}
