/*
 * Stores particles as parallel arrays, one per value, where slot i of each array belongs to
 * particle i. Position, velocity, colour and age are among the values kept at all times; other
 * groups exist only while their m_Uses flag is set, and those flags steer resizing, copying and
 * the exchange with script records. Room is reserved first, then Resize sets the count, then the
 * caller writes the new slots, most of which start uninitialised. Switching a group on fills it
 * for the particles already present. Arrays are padded towards a multiple of four slots so that
 * passes can work on four particles at once.
 */
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <xmmintrin.h>  // non-temporal fills of switched-on groups

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"

namespace
{
// ReserveForCount rounds capacities up to a multiple of this, so a count that creeps up by a few
// particles seldom reallocates.
constexpr size_t kParticleCapacityStep = 32;

// Adding 3 and clearing the two low bits gives 8 for 5, and leaves 8 at 8.
size_t RoundUpToFour(size_t count)
{
    return (count + 3) & ~size_t(3);
}

// Gives a group array the storage's capacity and count and fills it: whole blocks of four with
// non-temporal stores (the group is not read again soon), the slots up to the next multiple of
// four that the capacity covers one by one.
template<typename T>
void ParticleFillArray(dynamic_array<T>& array, size_t count, size_t capacity, T value)
{
    // The value travels as the bits of one float lane and the array is written through a float
    // pointer, so only 4-byte types fit.
    static_assert(sizeof(T) == 4);
    array.reserve(capacity);
    array.resize_uninitialized(count);
    const size_t blocks = count / 4;
    float lane;
    // Copies the bits without a numeric conversion, so an integer value would arrive unchanged.
    memcpy(&lane, &value, sizeof(lane));
    const __m128 four = _mm_set1_ps(lane);
    float* data = reinterpret_cast<float*>(array.data());
    // _mm_stream_ps demands a 16-byte aligned address, so the array's data must start on such a
    // boundary. The stores are weakly ordered, which is why the Enable methods end their fills
    // with a fence.
    for (size_t block = 0; block < blocks; ++block)
        _mm_stream_ps(data + block * 4, four);
    // With count 5 and capacity 32 one block covers slots 0 to 3 and the loop writes 4 to 7; with
    // capacity 6 it stops after slot 5.
    const size_t filled = RoundUpToFour(count) < array.capacity() ? RoundUpToFour(count) : array.capacity();
    for (size_t i = blocks * 4; i < filled; ++i)
        array.data()[i] = value;
}

void ParticleFillFloat3(ParticleFloat3Arrays& arrays, size_t count, size_t capacity, float x, float y, float z)
{
    ParticleFillArray(arrays.x, count, capacity, x);
    ParticleFillArray(arrays.y, count, capacity, y);
    ParticleFillArray(arrays.z, count, capacity, z);
}

// The copy of a size's x component into y or z when 3D size is switched on.
void ParticleCopyArray(dynamic_array<float>& destination, const dynamic_array<float>& source, size_t count, size_t capacity)
{
    destination.reserve(capacity);
    destination.resize_uninitialized(count);
    // The padding slots past the count are copied too, so four-wide passes find the same values
    // there as in the source.
    const size_t copied = RoundUpToFour(count) < destination.capacity() ? RoundUpToFour(count) : destination.capacity();
    // The source may have less room than the destination, and reading past its capacity would
    // leave its memory.
    const size_t available = copied < source.capacity() ? copied : source.capacity();
    // An empty storage may own no memory yet, and memcpy must not be given null pointers even for
    // zero bytes.
    if (available > 0)
        memcpy(destination.data(), source.data(), available * sizeof(float));
}

template<typename T>
void ParticleCopySlot(dynamic_array<T>& array, size_t dst, size_t src)
{
    // Indexed through data() because FillTail passes a dst at or past size(), which only the
    // capacity covers.
    array.data()[dst] = array.data()[src];
}

void ParticleCopySlot3(ParticleFloat3Arrays& arrays, size_t dst, size_t src)
{
    ParticleCopySlot(arrays.x, dst, src);
    ParticleCopySlot(arrays.y, dst, src);
    ParticleCopySlot(arrays.z, dst, src);
}

// Does nothing when first is at or past the size, so Resize can call it after shrinking as well as
// after growing.
void ParticleZeroFrom(dynamic_array<float>& array, size_t first)
{
    for (size_t i = first; i < array.size(); ++i)
        array[i] = 0.0f;
}
} // namespace

// The object lives in a block from AllocateMemory, so Release has to undo both steps: the explicit
// destructor call and FreeMemory with the same label.
ParticleSystemParticles* ParticleSystemParticles::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(ParticleSystemParticles), alignof(ParticleSystemParticles), label);
    return ::new (block) ParticleSystemParticles(label);
}

ParticleSystemParticles::ParticleSystemParticles(MemLabelIdentifier label)
    : lightFlags(kMemDefault)
    , collisionEvents(kMemParticles)
    , triggerParticleIndices{dynamic_array<uint32_t>(kMemParticles), dynamic_array<uint32_t>(kMemParticles),
          dynamic_array<uint32_t>(kMemParticles), dynamic_array<uint32_t>(kMemParticles)}
    , triggerInsideFlags(kMemDefault)
    , trailPositions(kMemParticles)
    , m_Label(label)
{
}

// Returns true only for the call that dropped the last reference and freed the storage; after that
// the pointer is dead. Other calls just lower the count.
bool ParticleSystemParticles::Release()
{
    // The decrement that reaches zero must see every write the other holders made before theirs.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    // Copied to a local because the label is still needed to free the block after the destructor
    // has ended the member's life.
    const MemLabelIdentifier label = m_Label;
    // The companion runs while the storage is still whole, before the destructor.
    if (m_ReleaseCompanion != nullptr)
        m_ReleaseCompanion(m_ReleaseCompanionContext, label);
    this->~ParticleSystemParticles();
    FreeMemory(this, label);
    return true;
}

// Hands visit each dynamic array that the current flags make live, so Resize and Reserve treat
// them alike. The flag must already be set for a group to be reached. Bit sets and trail rings
// have other interfaces and are handled by the callers. A new per-particle array has to be added
// here and in CopyParticle, or it falls out of step with the count or loses its value when a
// particle moves.
template<typename Visit>
void ParticleSystemParticles::ForEachArrayInUse(Visit&& visit)
{
    // With xy false only z is visited: rotation about a single axis is kept in z, and x and y have
    // no slots until 3D rotation is on.
    auto visit3 = [&visit](ParticleFloat3Arrays& arrays, bool xy) {
        if (xy)
        {
            visit(arrays.x);
            visit(arrays.y);
        }
        visit(arrays.z);
    };
    visit3(position, true);
    visit3(velocity, true);
    visit3(moduleVelocity, true);
    if (m_UsesInheritedVelocity)
        visit3(inheritedVelocity, true);
    if (m_UsesRotationAxis)
        visit3(rotationAxis, true);
    visit3(rotation, m_UsesRotation3D);
    if (m_UsesAngularVelocity)
        visit3(angularVelocity, m_UsesRotation3D);
    // Size and current size keep x always and y, z with 3D size.
    visit(size.x);
    if (m_UsesSize3D)
    {
        visit(size.y);
        visit(size.z);
    }
    if (m_UsesCurrentSize)
    {
        visit(currentSize.x);
        if (m_UsesSize3D)
        {
            visit(currentSize.y);
            visit(currentSize.z);
        }
    }
    visit(color);
    visit(randomSeed);
    visit(agePercent);
    visit(inverseStartLifetime);
    if (m_UsesNoiseSum)
        visit3(noiseSum, true);
    if (m_UsesNoiseValue)
        visit3(noiseValue, true);
    for (int32_t i = 0; i < m_EmissionAccumulatorCount; ++i)
        visit(emissionAccumulator[i]);
    for (int32_t stream = 0; stream < 2; ++stream)
    {
        if (!m_UsesCustomData[stream])
            continue;
        visit(customData[stream].x);
        visit(customData[stream].y);
        visit(customData[stream].z);
        visit(customData[stream].w);
    }
}

// Sets the particle count. Added slots hold no defined values except in the parts cleared below
// (trail rings, emission accumulators and custom data), so the caller must write the others before
// they are read.
void ParticleSystemParticles::Resize(size_t count)
{
    const size_t oldCount = GetParticleCount();
    if (count == oldCount)
        return;
    // The lambda is generic because the arrays hold floats, integers and colours.
    ForEachArrayInUse([count](auto& array) { array.resize_uninitialized(count); });
    // The bit sets grow with the count but do not shrink with it, so going from 40 to 10 and back
    // to 40 neither allocates nor clears a bit.
    if (m_UsesLightFlags && lightFlags.GetBitCount() < count)
        lightFlags.Resize(count);
    if (m_KeepsTriggerState && triggerInsideFlags.GetBitCount() < count)
        triggerInsideFlags.Resize(count);
    if (m_UsesTrailRings)
    {
        // The rings are sized by Reserve; a count past them grows them rather than write beyond.
        // Refused, the particles stay and those past the rings have none: every ring pass stops
        // at the ring capacity, and the trail module tries the growth again each step.
        const bool covered = count <= trailPositions.GetRingCapacity() || trailPositions.Layout(count);
        // A slot that held a particle earlier may still carry its ring, which a new particle must
        // not take over. Clearing stops at the ring capacity when the growth was refused.
        if (count > oldCount)
            trailPositions.ClearSlots(oldCount, covered ? count : trailPositions.GetRingCapacity());
    }
    // A new particle has carried no fraction of a birth sub-emitter's particle yet.
    for (int32_t a = 0; a < m_EmissionAccumulatorCount; ++a)
        ParticleZeroFrom(emissionAccumulator[a], oldCount);
    for (int32_t stream = 0; stream < 2; ++stream)
    {
        if (!m_UsesCustomData[stream])
            continue;
        ParticleZeroFrom(customData[stream].x, oldCount);
        ParticleZeroFrom(customData[stream].y, oldCount);
        ParticleZeroFrom(customData[stream].z, oldCount);
        ParticleZeroFrom(customData[stream].w, oldCount);
    }
}

// Raises the capacity to exactly what is asked, without the rounding of ReserveForCount, and
// leaves the count alone. A smaller request is ignored, so capacity is not given back here.
void ParticleSystemParticles::Reserve(size_t capacity)
{
    if (GetCapacity() >= capacity)
        return;
    ForEachArrayInUse([capacity](auto& array) { array.reserve(capacity); });
    if (m_UsesLightFlags && lightFlags.GetBitCount() < capacity)
        lightFlags.Resize(capacity);
    if (m_KeepsTriggerState && triggerInsideFlags.GetBitCount() < capacity)
        triggerInsideFlags.Resize(capacity);
    // A refusal leaves the rings short of the capacity; Resize and the trail module try again.
    if (m_UsesTrailRings)
        static_cast<void>(trailPositions.Layout(capacity));
}

void ParticleSystemParticles::ReserveForCount(size_t count)
{
    // The 3 extra slots leave room for padding the count to a multiple of four. A count of 29
    // wants 32 and gets 32; a count of 30 wants 33 and gets 64.
    const size_t wanted = count + 3;
    if (GetCapacity() >= wanted)
        return;
    Reserve((wanted + kParticleCapacityStep - 1) / kParticleCapacityStep * kParticleCapacityStep);
}

// Repeats the last particle in the padding slots so that a four-wide pass computes on real values
// there. With 5 particles, slots 5, 6 and 7 become copies of slot 4; with 8 nothing is written.
// The count does not change, and the copies go stale as soon as slot 4 does.
void ParticleSystemParticles::FillTail()
{
    const size_t count = GetParticleCount();
    if (count == 0)
        return;
    // Without the clamp a capacity that is no multiple of four would be overrun.
    const size_t end = RoundUpToFour(count) < GetCapacity() ? RoundUpToFour(count) : GetCapacity();
    for (size_t slot = count; slot < end; ++slot)
        CopyParticle(slot, count - 1);
}

// Copies the values of the groups in use from one slot to another and leaves src as it was.
// Neither index is checked; dst may lie past the count but must be inside the capacity, also of
// the bit set and the rings. Arrays of a group that is off are skipped because they may hold no
// memory.
void ParticleSystemParticles::CopyParticle(size_t dst, size_t src)
{
    ParticleCopySlot3(position, dst, src);
    ParticleCopySlot3(velocity, dst, src);
    ParticleCopySlot3(moduleVelocity, dst, src);
    if (m_UsesInheritedVelocity)
        ParticleCopySlot3(inheritedVelocity, dst, src);
    if (m_UsesRotationAxis)
        ParticleCopySlot3(rotationAxis, dst, src);
    ParticleCopySlot(rotation.z, dst, src);
    if (m_UsesRotation3D)
    {
        ParticleCopySlot(rotation.x, dst, src);
        ParticleCopySlot(rotation.y, dst, src);
    }
    if (m_UsesAngularVelocity)
    {
        ParticleCopySlot(angularVelocity.z, dst, src);
        if (m_UsesRotation3D)
        {
            ParticleCopySlot(angularVelocity.x, dst, src);
            ParticleCopySlot(angularVelocity.y, dst, src);
        }
    }
    ParticleCopySlot(size.x, dst, src);
    if (m_UsesSize3D)
    {
        ParticleCopySlot(size.y, dst, src);
        ParticleCopySlot(size.z, dst, src);
    }
    if (m_UsesCurrentSize)
    {
        ParticleCopySlot(currentSize.x, dst, src);
        if (m_UsesSize3D)
        {
            ParticleCopySlot(currentSize.y, dst, src);
            ParticleCopySlot(currentSize.z, dst, src);
        }
    }
    ParticleCopySlot(color, dst, src);
    ParticleCopySlot(randomSeed, dst, src);
    ParticleCopySlot(agePercent, dst, src);
    ParticleCopySlot(inverseStartLifetime, dst, src);
    if (m_UsesNoiseSum)
        ParticleCopySlot3(noiseSum, dst, src);
    if (m_UsesNoiseValue)
        ParticleCopySlot3(noiseValue, dst, src);
    for (int32_t i = 0; i < m_EmissionAccumulatorCount; ++i)
        ParticleCopySlot(emissionAccumulator[i], dst, src);
    // A flag is one bit of a shared word, so it goes through Test and Assign and not through a
    // slot copy.
    if (m_UsesLightFlags)
        lightFlags.Assign(dst, lightFlags.Test(src));
    if (m_UsesTrailRings)
        trailPositions.CopySlot(dst, src);
    for (int32_t stream = 0; stream < 2; ++stream)
    {
        if (!m_UsesCustomData[stream])
            continue;
        ParticleCopySlot(customData[stream].x, dst, src);
        ParticleCopySlot(customData[stream].y, dst, src);
        ParticleCopySlot(customData[stream].z, dst, src);
        ParticleCopySlot(customData[stream].w, dst, src);
    }
}

// The axis starts as (0, 1, 0), the same one CopyToRecords reports while the group is off, so
// scripts see no change when it is switched on.
void ParticleSystemParticles::EnableRotationAxis()
{
    m_UsesRotationAxis = true;
    ParticleFillFloat3(rotationAxis, GetParticleCount(), GetCapacity(), 0.0f, 1.0f, 0.0f);
    // Orders the streaming stores before any later store, so a thread that is then told about the
    // storage does not see slots from before the fill.
    _mm_sfence();
}

// Calling this with the group already on restarts the speeds from 0, which EnableRotation3D relies
// on to bring the x and y arrays into being.
void ParticleSystemParticles::EnableAngularVelocity()
{
    m_UsesAngularVelocity = true;
    ParticleFillArray(angularVelocity.z, GetParticleCount(), GetCapacity(), 0.0f);
    if (m_UsesRotation3D)
    {
        ParticleFillArray(angularVelocity.x, GetParticleCount(), GetCapacity(), 0.0f);
        ParticleFillArray(angularVelocity.y, GetParticleCount(), GetCapacity(), 0.0f);
    }
    _mm_sfence();
}

// Current sizes start at 0 and not at the start size, so a pass must compute them before anything
// reads them.
void ParticleSystemParticles::EnableCurrentSize()
{
    m_UsesCurrentSize = true;
    ParticleFillArray(currentSize.x, GetParticleCount(), GetCapacity(), 0.0f);
    if (m_UsesSize3D)
    {
        ParticleFillArray(currentSize.y, GetParticleCount(), GetCapacity(), 0.0f);
        ParticleFillArray(currentSize.z, GetParticleCount(), GetCapacity(), 0.0f);
    }
    _mm_sfence();
}

// Existing particles keep their z rotation and get 0 for x and y, so their orientation stays as it
// was.
void ParticleSystemParticles::EnableRotation3D()
{
    m_UsesRotation3D = true;
    ParticleFillArray(rotation.x, GetParticleCount(), GetCapacity(), 0.0f);
    ParticleFillArray(rotation.y, GetParticleCount(), GetCapacity(), 0.0f);
    _mm_sfence();
    // The x and y speeds come into being now, all three restarting from 0.
    if (m_UsesAngularVelocity)
        EnableAngularVelocity();
}

// The y and z sizes start as copies of x, so particles that were uniform stay uniform. The flag is
// set first, but the copies name their arrays directly and do not depend on it.
void ParticleSystemParticles::EnableSize3D()
{
    m_UsesSize3D = true;
    const size_t count = GetParticleCount();
    const size_t capacity = GetCapacity();
    ParticleCopyArray(size.y, size.x, count, capacity);
    ParticleCopyArray(size.z, size.x, count, capacity);
    // Current size follows the same flag, so its y and z must come into being here too; otherwise
    // the next Resize would give them a count with undefined values in the old slots.
    if (m_UsesCurrentSize)
    {
        ParticleCopyArray(currentSize.y, currentSize.x, count, capacity);
        ParticleCopyArray(currentSize.z, currentSize.x, count, capacity);
    }
}

// Starts at 0, the value CopyToRecords reports for a storage without this group.
void ParticleSystemParticles::EnableInheritedVelocity()
{
    m_UsesInheritedVelocity = true;
    ParticleFillFloat3(inheritedVelocity, GetParticleCount(), GetCapacity(), 0.0f, 0.0f, 0.0f);
    _mm_sfence();
}

void ParticleSystemParticles::EnableNoiseSum()
{
    m_UsesNoiseSum = true;
    ParticleFillFloat3(noiseSum, GetParticleCount(), GetCapacity(), 0.0f, 0.0f, 0.0f);
    _mm_sfence();
}

void ParticleSystemParticles::EnableNoiseValue()
{
    m_UsesNoiseValue = true;
    ParticleFillFloat3(noiseValue, GetParticleCount(), GetCapacity(), 0.0f, 0.0f, 0.0f);
    _mm_sfence();
}

void ParticleSystemParticles::EnableLightFlags()
{
    m_UsesLightFlags = true;
    // Sized by capacity and not by count, because FillTail copies flags into slots past the count.
    lightFlags.Resize(GetCapacity());
}

void ParticleSystemParticles::EnableTrailRings()
{
    m_UsesTrailRings = true;
    // A storage that already holds particles past its reserve still gets a ring for each.
    const size_t count = GetParticleCount();
    // Refused, the particles past the rings record no trail until a later growth covers them.
    static_cast<void>(trailPositions.Layout(GetCapacity() > count ? GetCapacity() : count));
}

// The stream must be 0 or 1 and is not checked. Existing particles read as (0, 0, 0, 0), and
// Resize zeroes the slots added later.
void ParticleSystemParticles::EnableCustomData(int32_t stream)
{
    m_UsesCustomData[stream] = true;
    ParticleFillArray(customData[stream].x, GetParticleCount(), GetCapacity(), 0.0f);
    ParticleFillArray(customData[stream].y, GetParticleCount(), GetCapacity(), 0.0f);
    ParticleFillArray(customData[stream].z, GetParticleCount(), GetCapacity(), 0.0f);
    ParticleFillArray(customData[stream].w, GetParticleCount(), GetCapacity(), 0.0f);
    _mm_sfence();
}

void ParticleSystemParticles::SetCollisionEventsEnabled(bool enabled)
{
    if (enabled == m_RecordsCollisionEvents)
        return;
    m_RecordsCollisionEvents = enabled;
    // Events recorded so far are dropped, so switching recording on again starts from an empty
    // list.
    if (!enabled)
        collisionEvents.clear();
}

void ParticleSystemParticles::SetTriggerStateEnabled(bool enabled)
{
    if (enabled == m_KeepsTriggerState)
        return;
    m_KeepsTriggerState = enabled;
    // Switching off frees the words, so switching on again begins with clear bits: no particle
    // counts as inside a trigger yet.
    triggerInsideFlags.Resize(enabled ? GetParticleCount() : 0);
}

// The count is held to 0 to 2, so -1 acts as 0 and 5 as 2. Only accumulators being added are
// zeroed; those already in use keep their fractions. One that was dropped no longer follows
// Resize, so it is sized and zeroed afresh when it returns.
void ParticleSystemParticles::SetEmissionAccumulatorCount(int32_t count)
{
    count = count < 0 ? 0 : (count > 2 ? 2 : count);
    for (int32_t i = m_EmissionAccumulatorCount; i < count; ++i)
    {
        emissionAccumulator[i].reserve(GetCapacity());
        emissionAccumulator[i].resize_uninitialized(GetParticleCount());
        ParticleZeroFrom(emissionAccumulator[i], 0);
    }
    m_EmissionAccumulatorCount = count;
}

// Writes count records starting at particle first; the range must lie inside the particle count,
// since nothing here checks it. Most groups that are off are reported by a neutral value, so a
// script gets a usable particle whatever the system stores.
void ParticleSystemParticles::CopyToRecords(ParticleRecord* records, int64_t count, size_t first) const
{
    for (int64_t r = 0; r < count; ++r)
    {
        ParticleRecord& record = records[r];
        const size_t i = first + static_cast<size_t>(r);
        record.position[0] = position.x[i];
        record.position[1] = position.y[i];
        record.position[2] = position.z[i];
        record.velocity[0] = velocity.x[i];
        record.velocity[1] = velocity.y[i];
        record.velocity[2] = velocity.z[i];
        record.moduleVelocity[0] = moduleVelocity.x[i];
        record.moduleVelocity[1] = moduleVelocity.y[i];
        record.moduleVelocity[2] = moduleVelocity.z[i];
        for (int c = 0; c < 3; ++c)
            record.inheritedVelocity[c] = 0.0f;
        if (m_UsesInheritedVelocity)
        {
            record.inheritedVelocity[0] = inheritedVelocity.x[i];
            record.inheritedVelocity[1] = inheritedVelocity.y[i];
            record.inheritedVelocity[2] = inheritedVelocity.z[i];
        }
        record.rotationAxis[0] = m_UsesRotationAxis ? rotationAxis.x[i] : 0.0f;
        record.rotationAxis[1] = m_UsesRotationAxis ? rotationAxis.y[i] : 1.0f;
        record.rotationAxis[2] = m_UsesRotationAxis ? rotationAxis.z[i] : 0.0f;
        record.rotation[0] = m_UsesRotation3D ? rotation.x[i] : 0.0f;
        record.rotation[1] = m_UsesRotation3D ? rotation.y[i] : 0.0f;
        record.rotation[2] = rotation.z[i];
        // Without the group the caller's bytes stay as they were.
        if (m_UsesAngularVelocity)
        {
            record.angularVelocity[0] = m_UsesRotation3D ? angularVelocity.x[i] : 0.0f;
            record.angularVelocity[1] = m_UsesRotation3D ? angularVelocity.y[i] : 0.0f;
            record.angularVelocity[2] = angularVelocity.z[i];
        }
        record.size[0] = size.x[i];
        // Without 3D size, x stands for all three components.
        record.size[1] = m_UsesSize3D ? size.y[i] : size.x[i];
        record.size[2] = m_UsesSize3D ? size.z[i] : size.x[i];
        record.color = color[i].ToPacked();
        record.randomSeed = randomSeed[i];
        // An age of 25 with an inverse of 0.5 gives (1 - 0.25) / 0.5 = 1.5 s left of a 2 s life.
        // An infinite life is stored as an inverse of 0 and comes out as infinity again.
        record.remainingLifetime = (1.0f - agePercent[i] * 0.01f) / inverseStartLifetime[i];
        record.startLifetime = 1.0f / inverseStartLifetime[i];
        for (int32_t a = 0; a < 2; ++a)
            record.emissionAccumulator[a] = a < m_EmissionAccumulatorCount ? emissionAccumulator[a][i] : 0.0f;
    }
}

// Meant to run before CopyFromRecords, which skips groups that are off: without this the axes and
// accumulators a script wrote would be lost. The checks keep a group that is already on from being
// refilled with defaults.
void ParticleSystemParticles::EnableRecordGroups()
{
    if (!m_UsesRotationAxis)
        EnableRotationAxis();
    if (m_EmissionAccumulatorCount < 2)
        SetEmissionAccumulatorCount(2);
}

// Overwrites existing slots and does not change the count, so the caller resizes first. A value
// whose group is off is dropped; for example, without 3D size only size[0] is taken.
void ParticleSystemParticles::CopyFromRecords(const ParticleRecord* records, int64_t count, size_t first)
{
    for (int64_t r = 0; r < count; ++r)
    {
        const ParticleRecord& record = records[r];
        const size_t i = first + static_cast<size_t>(r);
        position.x[i] = record.position[0];
        position.y[i] = record.position[1];
        position.z[i] = record.position[2];
        velocity.x[i] = record.velocity[0];
        velocity.y[i] = record.velocity[1];
        velocity.z[i] = record.velocity[2];
        moduleVelocity.x[i] = record.moduleVelocity[0];
        moduleVelocity.y[i] = record.moduleVelocity[1];
        moduleVelocity.z[i] = record.moduleVelocity[2];
        if (m_UsesInheritedVelocity)
        {
            inheritedVelocity.x[i] = record.inheritedVelocity[0];
            inheritedVelocity.y[i] = record.inheritedVelocity[1];
            inheritedVelocity.z[i] = record.inheritedVelocity[2];
        }
        if (m_UsesRotationAxis)
        {
            rotationAxis.x[i] = record.rotationAxis[0];
            rotationAxis.y[i] = record.rotationAxis[1];
            rotationAxis.z[i] = record.rotationAxis[2];
        }
        rotation.z[i] = record.rotation[2];
        if (m_UsesRotation3D)
        {
            rotation.x[i] = record.rotation[0];
            rotation.y[i] = record.rotation[1];
        }
        if (m_UsesAngularVelocity)
        {
            angularVelocity.z[i] = record.angularVelocity[2];
            if (m_UsesRotation3D)
            {
                angularVelocity.x[i] = record.angularVelocity[0];
                angularVelocity.y[i] = record.angularVelocity[1];
            }
        }
        size.x[i] = record.size[0];
        if (m_UsesSize3D)
        {
            size.y[i] = record.size[1];
            size.z[i] = record.size[2];
        }
        color[i] = ColorRGBA32::FromPacked(record.color);
        randomSeed[i] = record.randomSeed;
        const float startLifetime = record.startLifetime;
        // Both excluded values would make the age formula NaN: 0 as 0 / 0 when nothing remains,
        // and infinity as infinity / infinity.
        const bool hasLifetime = startLifetime != 0.0f && startLifetime != std::numeric_limits<float>::infinity();
        // A life of 2 s with 1.5 s remaining gives (2 - 1.5) / 2 * 100 = 25. A remaining time
        // above the start lifetime gives a negative age, which is not clamped.
        agePercent[i] = hasLifetime ? (startLifetime - record.remainingLifetime) / startLifetime * 100.0f : 0.0f;
        // An infinite life becomes an inverse of 0, the form CopyToRecords turns back into
        // infinity.
        inverseStartLifetime[i] = 1.0f / startLifetime;
        for (int32_t a = 0; a < m_EmissionAccumulatorCount; ++a)
            emissionAccumulator[a][i] = record.emissionAccumulator[a];
        // The slot may now hold a different particle, so what was known about its being inside a
        // trigger no longer applies.
        if (m_KeepsTriggerState)
            triggerInsideFlags.Assign(i, false);
    }
}

// Writes the shorter of the two counts, so surplus values are ignored and particles past the given
// ones keep theirs. The stream must already be enabled, because its arrays are indexed without a
// look at the flag.
void ParticleSystemParticles::SetCustomData(int32_t stream, const Vector4f* values, size_t count)
{
    const size_t n = count < GetParticleCount() ? count : GetParticleCount();
    ParticleFloat4Arrays& data = customData[stream];
    for (size_t i = 0; i < n; ++i)
    {
        data.x[i] = values[i].x;
        data.y[i] = values[i].y;
        data.z[i] = values[i].z;
        data.w[i] = values[i].w;
    }
}

// Entries of values past the particle count are left untouched, so a caller with a longer buffer
// must fill the rest itself. As in SetCustomData, the stream has to be on.
void ParticleSystemParticles::GetCustomData(int32_t stream, Vector4f* values, size_t count) const
{
    const size_t n = count < GetParticleCount() ? count : GetParticleCount();
    const ParticleFloat4Arrays& data = customData[stream];
    for (size_t i = 0; i < n; ++i)
        values[i] = Vector4f{data.x[i], data.y[i], data.z[i], data.w[i]};
}
