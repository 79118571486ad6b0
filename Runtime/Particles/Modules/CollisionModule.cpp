/*
 * Collides particles either with a set of planes or with the physics world, and holds the
 * settings, animation bindings and serialization for that. Each pass runs in order: PreparePlanes
 * rebuilds the context's planes and readies the voxel cache, TransformPlanesToLocal moves those
 * planes into simulation space, and Update gathers candidates and applies the response. Type 0
 * uses the planes and ignores the physics interfaces; any other type queries the world and leaves
 * the planes unbuilt. The cache, candidate list, query scratch and random state live in the module
 * between calls, so one module cannot run two updates at once.
 */
#include "Runtime/Particles/Modules/CollisionModule.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Memory/Containers/CollisionVoxelCache.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Modules/Collision/CollisionResponse.h"
#include "Runtime/Particles/Modules/Collision/CollisionWorldQueries.h"
#include "Runtime/Particles/Modules/ParticleCurveModuleProperties.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
// The layer mask is stored as a one-field structure.
struct StoredLayerMask
{
    uint32_t m_Bits = 0;

    // This type name and the version below belong to the stored layout of the mask, and are
    // separate from the module's own version.
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// Any nonzero type is treated as world collision in Update, but only this exact value uses the
// voxel cache.
constexpr int32_t kCollisionWorld = 1;

// The position in this list is the property index that GetAnimatedProperty and SetAnimatedProperty
// switch on, so all three must change together. Index 0 is the switch, 1 to 6 are scalar and
// minScalar pairs for the three curves, and 7 to 11 are the module's own values. For example,
// index 3 is the bounce scalar.
const char* const kCollisionPropertyNames[CollisionModule::kAnimatedPropertyCount] = {"CollisionModule.enabled",
    "CollisionModule.m_Dampen.scalar", "CollisionModule.m_Dampen.minScalar", "CollisionModule.m_Bounce.scalar",
    "CollisionModule.m_Bounce.minScalar", "CollisionModule.m_EnergyLossOnCollision.scalar",
    "CollisionModule.m_EnergyLossOnCollision.minScalar", "CollisionModule.minKillSpeed", "CollisionModule.maxKillSpeed",
    "CollisionModule.collidesWithDynamic", "CollisionModule.radiusScale", "CollisionModule.colliderForce"};
// Only the switch is a flag entry; "collidesWithDynamic" is registered as a float.
const bool kCollisionPropertyIsBoolean[CollisionModule::kAnimatedPropertyCount] = {true, false, false, false, false, false, false,
    false, false, false, false, false};
constexpr int32_t kCollisionMode2D = 1;

template<class TransferFunction>
void TransferCollisionLayers(TransferFunction& transfer, uint32_t& layers)
{
    // The mask is filled first and copied back afterwards, so one path serves both writing and
    // reading, and a read that leaves the field untouched keeps the current layers.
    StoredLayerMask mask;
    mask.m_Bits = layers;
    transfer.Transfer(mask, "collidesWith");
    layers = mask.m_Bits;
}
} // namespace

CollisionModule::CollisionModule() : ParticleSystemModule(kParticleModuleCollision)
{
    // The generator starts from a fixed seed, so a new module always begins with the same random
    // state. Reset leaves it alone, which is why it is seeded here.
    SeedRandom4(random, 0);
    Reset();
}

CollisionModule::~CollisionModule()
{
    if (m_Cache != nullptr)
    {
        // The cache was built with placement new in a block from AllocateMemory, so its destructor
        // has to be called by hand before the block is returned under the same memory label.
        m_Cache->~CollisionVoxelCache();
        FreeMemory(m_Cache, kMemParticles);
    }
}

void CollisionModule::ClearCollisionCache()
{
    if (m_Cache != nullptr)
        m_Cache->Clear();
}

void CollisionModule::PreparePlanes(ParticleSystemUpdateContext& context)
{
    // The cache is created on first need and then kept until the module is destroyed, even if the
    // settings later stop using it.
    if (m_Cache == nullptr && type == kCollisionWorld && quality > 0)
    {
        void* block = AllocateMemory(sizeof(CollisionVoxelCache), 16, kMemParticles);
        m_Cache = ::new (block) CollisionVoxelCache();
    }
    if (m_Cache != nullptr)
    {
        // Entries found under other settings would answer with surfaces of other cells.
        if (type != m_CacheType || quality != m_CacheQuality || !(voxelSize == m_CacheVoxelSize))
            m_Cache->Clear();
        // The settings are recorded on every call, so the next call compares against the ones the
        // current entries were made with.
        m_CacheType = type;
        m_CacheQuality = quality;
        m_CacheVoxelSize = voxelSize;
    }
    // The old planes are released before the type check, so switching from planes to world leaves
    // none from the last pass in the context.
    FreeCollisionPlanes(context.collisionPlanes, context.collisionPlaneCount);
    if (type != 0)
        return;
    context.collisionPlanes = BuildWorldCollisionPlanes(planes, kMaxPlanes, context.collisionPlaneCount);
}

void CollisionModule::TransformPlanesToLocal(const ParticleSystemUpdateContext& context, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state) const
{
    // Planes are built in world space, so a world simulation can use them as they are. Otherwise
    // they are converted in place, so this must run just once after each PreparePlanes; a second
    // call would apply worldToLocal twice.
    if (type != 0 || settings.moveWithTransform == kParticleSimulationWorld || context.collisionPlaneCount == 0)
        return;
    TransformCollisionPlanes(context.collisionPlanes, context.collisionPlaneCount, state.worldToLocal);
}

// Handles the particles from first up to the current count. The context may be null: plane mode
// then finds no candidates and returns early, while world queries still run.
void CollisionModule::Update(const ParticleSystemUpdateContext* context, const ParticleSystemReadOnlyState& settings,
    ParticleSystemState& state, ParticleSystemParticles& p, size_t first, float deltaTime)
{
    const size_t count = p.GetParticleCount();
    if (first >= count)
        return;
    p.SetCollisionEventsEnabled(collisionMessages);

    CollisionParameters parameters;
    parameters.bounce = &bounce;
    parameters.lifetimeLoss = &energyLossOnCollision;
    parameters.dampen = &dampen;
    // Limits are squared so they can be compared with squared speeds without a square root. The
    // default maximum of 10000 becomes 1e8, well within float range.
    parameters.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    parameters.maxKillSpeedSquared = maxKillSpeed * maxKillSpeed;
    parameters.radiusFactor = 0.5f * radiusScale;
    parameters.isWorld = type != 0;
    // A cache may outlive the settings that created it, so the same conditions as in PreparePlanes
    // are tested again before it is handed to the queries.
    parameters.cache = type == kCollisionWorld && quality >= 1 ? m_Cache : nullptr;
    if (parameters.isWorld)
    {
        // Just one of the two physics pointers is set here. Every mode other than 2D goes to the
        // 3D interface.
        if (collisionMode == kCollisionMode2D)
            parameters.physics2D = &GetPhysics2DModuleInterface();
        else
            parameters.physics3D = &GetPhysicsQueryInterface();
    }
    parameters.queryBudget = state.raycastQuota;
    // The stored start is used only while it still points at a live particle, and is never allowed
    // below first. With first 10 and count 100, a stored 40 gives 40, a stored 5 gives 10, and a
    // stored 120 gives 10.
    parameters.queryStart = state.collisionQueryStart < count ? std::max<uint64_t>(first, state.collisionQueryStart) : first;
    parameters.voxelSize = voxelSize;
    parameters.query.collidesWith = collidesWith;
    parameters.query.maxCollisionShapes = maxCollisionShapes;
    parameters.query.colliderForce = colliderForce;
    // Dynamic colliders are considered only at quality 0 or below; at quality 1 the flag is sent
    // as 0 even when the setting is on.
    parameters.query.collidesWithDynamic = uint8_t(quality <= 0 && collidesWithDynamic);
    parameters.query.multiplyColliderForceByParticleSize = uint8_t(multiplyColliderForceByParticleSize);
    parameters.query.multiplyColliderForceByParticleSpeed = uint8_t(multiplyColliderForceByParticleSpeed);
    parameters.query.multiplyColliderForceByCollisionAngle = uint8_t(multiplyColliderForceByCollisionAngle);

    // The list is a member carried over between calls, so it must be emptied first or the last
    // update's collisions would be applied again.
    dynamic_array<CollisionCandidate>& candidates = m_Candidates;
    candidates.clear();
    if (parameters.isWorld)
        QueryWorldCollisions(settings, state, p, parameters, first, deltaTime, m_QueryScratch, candidates);
    else if (context != nullptr)
        FindPlaneCandidates(p, context->collisionPlanes, context->collisionPlaneCount, parameters.radiusFactor, first, candidates);
    if (candidates.empty())
        return;
    ApplyCollisions(candidates.data(), candidates.size(), context, settings, state, p, parameters, random, deltaTime);
    // Sorting waits until the response has run over all candidates, and is skipped when the
    // particles record no events.
    if (p.RecordsCollisionEvents())
        SortCollisionEvents(p);
}

void CollisionModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kCollisionPropertyNames, int32_t(kAnimatedPropertyCount), kCollisionPropertyIsBoolean);
}

float CollisionModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    // Values are read from the system's own collision module. The curve order here has to match
    // the name table and SetAnimatedProperty.
    CollisionModule& m = system.GetModules().collision;
    MinMaxCurve* curves[3] = {&m.dampen, &m.bounce, &m.energyLossOnCollision};
    // The switch and the three curves as every curve module lists them; then the module's own.
    if (index <= 6)
        return GetCurveModuleProperty(m, curves, 3, nullptr, 0, index);
    switch (index)
    {
        case 7: return m.minKillSpeed;
        case 8: return m.maxKillSpeed;
        case 9: return m.collidesWithDynamic ? 1.0f : 0.0f;
        case 10: return m.radiusScale;
        case 11: return m.colliderForce;
        default: return 0.0f;
    }
}

void CollisionModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    // Jobs are synced before the first write, since they may be using these settings. The range
    // check comes earlier, so an unknown index costs no wait.
    system.SyncJobs(true);
    CollisionModule& m = system.GetModules().collision;
    MinMaxCurve* curves[3] = {&m.dampen, &m.bounce, &m.energyLossOnCollision};
    if (index <= 6)
        SetCurveModuleProperty(m, curves, 3, nullptr, 0, index, value);
    else if (index == 7)
        m.minKillSpeed = value;
    else if (index == 8)
        m.maxKillSpeed = value;
    else if (index == 9)
        m.collidesWithDynamic = AnimatedPropertyFlag(value);
    else if (index == 10)
        m.radiusScale = value;
    else
        m.colliderForce = value;
}

void CollisionModule::Reset()
{
    // The planes and the generator keep what they hold: the block clears and seeds them once.
    SetEnabled(false);
    type = 0;
    collisionMode = 0;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    interiorCollisions = false;
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWith = 0xFFFFFFFFu;
    dampen.Reset(kMinMaxCurveScalar, 0.0f);
    bounce.Reset(kMinMaxCurveScalar, 1.0f);
    energyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

// Brings values back into range after they were edited or loaded.
void CollisionModule::CheckConsistency()
{
    ClampCurveScalar(dampen, 0.0f, 1.0f);
    ClampCurveScalar(bounce, 0.0f, 2.0f);
    ClampCurveScalar(energyLossOnCollision, 0.0f, 1.0f);
    colliderForce = AtLeast(colliderForce, 0.0f);
    maxKillSpeed = AtLeast(maxKillSpeed, 0.0f);
    // The maximum is clamped first because the minimum is then held to it: a maximum of -5 becomes
    // 0, and a minimum of 3 then also becomes 0. The negated test also catches a NaN minimum,
    // which a plain greater-than would let through.
    if (!(minKillSpeed <= maxKillSpeed))
        minKillSpeed = maxKillSpeed;
    radiusScale = AtLeast(radiusScale, 0.01f);
    maxCollisionShapes = maxCollisionShapes < 0 ? 0 : maxCollisionShapes;
}

// The sequence of fields, alignments and names is the stored layout, so reordering or renaming an
// entry changes how existing data is read. A layout change needs a higher version and an upgrade
// step at the end.
template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    transfer.Transfer(colliderForce, "colliderForce");
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    // Padding follows the run of flags so that the plane references start on an aligned offset.
    transfer.Align();
    for (int32_t i = 0; i < kMaxPlanes; ++i)
    {
        // Builds the names "plane0", "plane1" and so on. The index is a single digit, so this
        // holds for at most ten planes.
        char name[8] = {'p', 'l', 'a', 'n', 'e', char('0' + i), 0, 0};
        TransferParticleReference<TransformReferenceNames>(transfer, planes[i], name);
    }
    transfer.Transfer(dampen, "m_Dampen");
    transfer.Transfer(bounce, "m_Bounce");
    transfer.Transfer(energyLossOnCollision, "m_EnergyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    TransferCollisionLayers(transfer, collidesWith);
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    // Upgrades run after all fields are read, because they test type and collisionMode and
    // overwrite radiusScale and the curves; done earlier, the reads above could undo them. Version
    // 1 data passes through both steps.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // The first stored forms kept the three response values as plain floats. They go through
        // one value, so a field the data lacks repeats the one before it (0 for the first).
        if (transfer.IsVersionAtMost(1))
        {
            // As an example, data with a dampen of 0.2 and no bounce ends up with a bounce of 0.2
            // as well.
            float old = 0.0f;
            for (auto [curve, name] : {std::pair<MinMaxCurve*, const char*>{&dampen, "dampen"}, {&bounce, "bounce"},
                     {&energyLossOnCollision, "energyLossOnCollision"}})
            {
                transfer.Transfer(old, name);
                curve->SetScalar(old);
                curve->RefreshOptimizedFlag();
            }
        }
        // 3D world collision measured its radius differently before: older data collides with
        // the smallest radius.
        if (transfer.IsVersionAtMost(2) && type == kCollisionWorld && collisionMode == 0)
            radiusScale = 0.01f;
    }
}
// Transfer is a template defined in this source file, so its instantiations have to be produced
// here, after the definition, for other files to link against them.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(CollisionModule)
