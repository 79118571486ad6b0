#pragma once
// Collisions with planes or the world: the settings, the plane list an update is given on the
// main thread, the step that runs in each pass of the update (often a job) and the voxel cache of
// the cached world qualities, which only this system's update uses.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/Collision/CollisionWorldQueries.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <vector>

class CollisionVoxelCache;
class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemUpdateContext;

class CollisionModule : public ParticleSystemModule
{
public:
    CollisionModule();
    ~CollisionModule() override;
    /// Every setting back to its default (switched off, planes mode, bounce 1; the planes stay).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(dampen);
        visit(bounce);
        visit(energyLossOnCollision);
    }

    /// 0: the planes; 1: the physics world.
    int32_t type = 0;
    /// World collision through the 3D (0) or the 2D (1) physics.
    int32_t collisionMode = 0;
    float colliderForce = 0.0f;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = true;
    static constexpr int32_t kMaxPlanes = 6;
    /// Instance IDs of the plane Transforms (0 for none).
    int32_t planes[kMaxPlanes] = {};
    MinMaxCurve dampen;
    MinMaxCurve bounce;
    MinMaxCurve energyLossOnCollision;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    /// Layer mask of the colliders the world collision sees.
    uint32_t collidesWith = 0xFFFFFFFFu;
    int32_t maxCollisionShapes = 256;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    bool collidesWithDynamic = true;
    bool interiorCollisions = false;
    Rand4 random;

    /// Reseeds the draws from the system's seed.
    void OnPlay(uint32_t seed) { SeedRandom4(random, seed); }

    /// Main thread, before the update is scheduled: the cache made when the world collision is
    /// cached (and emptied when its type, quality or voxel size changed since it was filled), and
    /// the update's world-space plane list in `context`.
    void PreparePlanes(ParticleSystemUpdateContext& context);
    /// Once an update, before its first step: the plane list moved into a local simulation space.
    void TransformPlanesToLocal(const ParticleSystemUpdateContext& context, const ParticleSystemReadOnlyState& settings,
        const ParticleSystemState& state) const;
    /// The collision step of one pass for particles `first` .. count - 1 over `deltaTime`: the
    /// candidates of the planes or the world, then the response, and the events sorted by body.
    /// `context` may be null (no planes, no sub-emitters).
    void Update(const ParticleSystemUpdateContext* context, const ParticleSystemReadOnlyState& settings, ParticleSystemState& state,
        ParticleSystemParticles& particles, size_t first, float deltaTime);
    /// Forgets the cached world surfaces (the system was cleared or restarted, a scene loaded).
    void ClearCollisionCache();
    const CollisionVoxelCache* GetCollisionCache() const { return m_Cache; }

    /// Dampen [0, 1], bounce [0, 2] and energy loss [0, 1] scalars, "colliderForce" and "maxKillSpeed" not below 0, "minKillSpeed" at most "maxKillSpeed", "radiusScale" at least 0.01, "maxCollisionShapes" not below 0.
    void CheckConsistency();

    /// "CollisionModule.enabled", the scalar and minimum of dampen, bounce and lifetime loss, the
    /// kill speeds, "collidesWithDynamic" (a float entry, though a flag), "radiusScale" and
    /// "colliderForce". Values set are not clamped.
    static constexpr uint32_t kAnimatedPropertyCount = 12;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Waits for the system's jobs, then stores; a scalar refreshes its curve's optimized flag.
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "CollisionModule"; }
    /// "enabled", then "type", "collisionMode", "colliderForce", the three force flags (aligned), "plane0" to "plane5", "m_Dampen", "m_Bounce", "m_EnergyLossOnCollision", the kill speeds, "radiusScale", "collidesWith", "maxCollisionShapes", "quality", "voxelSize", the three flags (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    CollisionVoxelCache* m_Cache = nullptr;
    // Kept from step to step, so that a warm system's steps allocate nothing.
    dynamic_array<CollisionCandidate> m_Candidates{kMemParticles};
    CollisionQueryScratch m_QueryScratch;
    // The settings the cache's entries were found under.
    int32_t m_CacheType = 0;
    int32_t m_CacheQuality = 0;
    float m_CacheVoxelSize = 0.0f;
};
