#pragma once
// The live particles of one particle system, one array per scalar attribute so the simulation, the
// modules and the geometry jobs walk four particles at a time with 16-byte loads (every block the
// memory manager hands out is 16-byte aligned). Attributes only some configurations need come in
// groups that stay unallocated until the owner switches them on; a switched-on group is kept in
// step with the rest on every resize, reserve and copy. A cleared 3D rotation, 3D size or trail
// flag frees nothing: its arrays are left alone until the group is switched on again, which
// refills them.
//
// The owner keeps the capacity a multiple of 32 and at least the count + 3 (ReserveForCount), so
// four-wide loops may touch the slots up to the next multiple of 4; FillTail copies the last
// particle into them where a pass reads them.
//
// No lock: the main thread and its system's simulation job write it, one after the other (the
// system waits for its job first). Geometry jobs read it and hold it alive through the reference
// count; whoever drops the last reference frees it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Storage/ParticleBitSet.h"
#include "Runtime/Particles/Storage/ParticleTrailRings.h"

struct ParticleRecord;

/// Three float arrays, one per component.
struct ParticleFloat3Arrays
{
    dynamic_array<float> x;
    dynamic_array<float> y;
    dynamic_array<float> z;
};

/// Four float arrays, one per component.
struct ParticleFloat4Arrays
{
    dynamic_array<float> x;
    dynamic_array<float> y;
    dynamic_array<float> z;
    dynamic_array<float> w;
};

/// One collision of the last step: eleven words the collision module defines
/// (ParticleCollisionEvent: contact, normal, velocity, collider, then the body the events sort by).
struct ParticleCollisionEventRecord
{
    uint32_t words[11];
};
static_assert(sizeof(ParticleCollisionEventRecord) == 44);

/// The trigger event kinds, in the order of their index lists.
enum ParticleTriggerEventKind : int32_t
{
    kParticleTriggerInside = 0,
    kParticleTriggerOutside = 1,
    kParticleTriggerEnter = 2,
    kParticleTriggerExit = 3,
    kParticleTriggerEventKindCount = 4,
};

class ParticleSystemParticles
{
public:
    /// A storage with one reference (the caller's), allocated under `label`; the last Release frees
    /// it under the same label.
    static ParticleSystemParticles* Create(MemLabelIdentifier label);
    /// Takes a reference (a geometry job that reads the storage). Any thread.
    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops a reference; the last one frees the storage. True when it was freed. Any thread.
    bool Release();
    /// What the last holder frees besides the storage (the owning system's modules block, which
    /// jobs read as long as they read the particles). Main thread, before any second holder.
    void SetReleaseCompanion(void (*release)(void* context, MemLabelIdentifier label), void* context)
    {
        m_ReleaseCompanion = release;
        m_ReleaseCompanionContext = context;
    }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    size_t GetParticleCount() const { return position.x.size(); }
    size_t GetCapacity() const { return position.x.capacity(); }

    /// Sets every array in use to n particles; new attributes are uninitialised except bit sets
    /// (cleared), trail rings (empty) and custom data (zero).
    void Resize(size_t count);
    /// Grows every array in use to capacity exactly n; never shrinks.
    void Reserve(size_t capacity);
    /// Reserves the next multiple of 32 at or above count + 3 when the capacity is below count + 3,
    /// so a four-wide pass over the count never leaves the arrays.
    void ReserveForCount(size_t count);
    /// Copies the last particle into the slots from the count up to the next multiple of 4.
    void FillTail();
    /// Copies every attribute of particle src over particle dst (not the trigger-inside bit).
    void CopyParticle(size_t dst, size_t src);

    // Group switches. The system calls each only while its flag is clear.
    void EnableRotationAxis();
    void EnableAngularVelocity();
    void EnableCurrentSize();
    void EnableRotation3D();
    void EnableSize3D();
    void EnableInheritedVelocity();
    void EnableNoiseSum();
    void EnableNoiseValue();
    void EnableLightFlags();
    void EnableTrailRings();
    void EnableCustomData(int32_t stream);
    void DisableRotation3D() { m_UsesRotation3D = false; }
    void DisableSize3D() { m_UsesSize3D = false; }
    void DisableTrailRings() { m_UsesTrailRings = false; }

    /// Off empties the collision list (its memory kept).
    void SetCollisionEventsEnabled(bool enabled);
    /// On makes one clear bit per particle, off frees the bits.
    void SetTriggerStateEnabled(bool enabled);
    /// Zero-filled accumulator arrays up to n (0 to 2); a smaller n only lowers the count.
    void SetEmissionAccumulatorCount(int32_t count);

    /// Switches on what a script record carries beyond the base groups: the rotation axis and both
    /// emission accumulators.
    void EnableRecordGroups();
    /// Records for particles first .. first + count - 1, with the defaults of absent groups.
    void CopyToRecords(ParticleRecord* records, int64_t count, size_t first) const;
    /// Particles first .. from records; absent groups take nothing.
    void CopyFromRecords(const ParticleRecord* records, int64_t count, size_t first);
    /// Custom data of particles below min(count, particle count); stream 0 or 1, switched on by the caller.
    void SetCustomData(int32_t stream, const Vector4f* values, size_t count);
    void GetCustomData(int32_t stream, Vector4f* values, size_t count) const;

    bool UsesRotationAxis() const { return m_UsesRotationAxis; }
    bool UsesAngularVelocity() const { return m_UsesAngularVelocity; }
    bool UsesCurrentSize() const { return m_UsesCurrentSize; }
    bool UsesRotation3D() const { return m_UsesRotation3D; }
    bool UsesSize3D() const { return m_UsesSize3D; }
    bool UsesInheritedVelocity() const { return m_UsesInheritedVelocity; }
    bool UsesNoiseSum() const { return m_UsesNoiseSum; }
    bool UsesNoiseValue() const { return m_UsesNoiseValue; }
    bool UsesLightFlags() const { return m_UsesLightFlags; }
    bool UsesTrailRings() const { return m_UsesTrailRings; }
    bool UsesCustomData(int32_t stream) const { return m_UsesCustomData[stream]; }
    bool RecordsCollisionEvents() const { return m_RecordsCollisionEvents; }
    bool KeepsTriggerState() const { return m_KeepsTriggerState; }
    int32_t GetEmissionAccumulatorCount() const { return m_EmissionAccumulatorCount; }

    ParticleFloat3Arrays position;
    ParticleFloat3Arrays velocity;
    ParticleFloat3Arrays moduleVelocity;
    ParticleFloat3Arrays inheritedVelocity;
    ParticleFloat3Arrays rotationAxis;
    ParticleFloat3Arrays rotation;
    ParticleFloat3Arrays angularVelocity;
    ParticleFloat3Arrays size;
    ParticleFloat3Arrays currentSize;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> agePercent;
    dynamic_array<float> inverseStartLifetime;
    ParticleFloat3Arrays noiseSum;
    ParticleFloat3Arrays noiseValue;
    dynamic_array<float> emissionAccumulator[2];

    ParticleBitSet lightFlags;
    dynamic_array<ParticleCollisionEventRecord> collisionEvents;
    dynamic_array<uint32_t> triggerParticleIndices[kParticleTriggerEventKindCount];
    ParticleBitSet triggerInsideFlags;
    ParticleTrailRings trailPositions;
    uint64_t totalTrailVertexCount = 0;
    ParticleFloat4Arrays customData[2];

private:
    explicit ParticleSystemParticles(MemLabelIdentifier label);
    ~ParticleSystemParticles() = default;
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    template<typename Visit>
    void ForEachArrayInUse(Visit&& visit);

    bool m_UsesRotationAxis = false;
    bool m_UsesAngularVelocity = false;
    bool m_UsesCurrentSize = false;
    bool m_UsesRotation3D = false;
    bool m_UsesSize3D = false;
    bool m_UsesInheritedVelocity = false;
    bool m_UsesNoiseSum = false;
    bool m_UsesNoiseValue = false;
    bool m_UsesLightFlags = false;
    bool m_UsesTrailRings = false;
    bool m_UsesCustomData[2] = {false, false};
    bool m_RecordsCollisionEvents = false;
    bool m_KeepsTriggerState = false;
    int32_t m_EmissionAccumulatorCount = 0;
    std::atomic<int32_t> m_ReferenceCount{1};
    MemLabelIdentifier m_Label;
    void (*m_ReleaseCompanion)(void* context, MemLabelIdentifier label) = nullptr;
    void* m_ReleaseCompanionContext = nullptr;
};
