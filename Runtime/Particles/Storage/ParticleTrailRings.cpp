#include "Runtime/Particles/Storage/ParticleTrailRings.h"

#include "Runtime/Memory/Allocation.h"

namespace
{
// At least `capacity` slots, the new ones zero; false (array unchanged) when it could not grow.
bool GrowSlotArray(dynamic_array<uint64_t>& array, size_t capacity)
{
    const size_t oldSlots = array.size();
    if (oldSlots >= capacity)
        return true;
    if (!array.resize_uninitialized(capacity, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    for (size_t slot = oldSlots; slot < capacity; ++slot)
        array[slot] = 0;
    return true;
}
} // namespace

ParticleTrailRings::ParticleTrailRings(MemLabelIdentifier label)
    : m_Heads(label), m_Starts(label), m_Counts(label), m_Label(label)
{
}

ParticleTrailRings::~ParticleTrailRings()
{
    FreeMemory(m_Entries, m_Label);
}

void ParticleTrailRings::SetLabel(MemLabelIdentifier label)
{
    if (m_Entries != nullptr || m_Heads.capacity() != 0)
        return;
    dynamic_array<uint64_t> heads(label), starts(label), counts(label);
    m_Heads.swap(heads);
    m_Starts.swap(starts);
    m_Counts.swap(counts);
    m_Label = label;
}

void ParticleTrailRings::ClearSlots(size_t first, size_t last)
{
    const uint64_t emptyHead = m_RingLength - 1;
    for (size_t slot = first; slot < last && slot < m_RingCapacity; ++slot)
        SetRing(slot, emptyHead, 0, 0);
}

void ParticleTrailRings::SetRing(size_t slot, uint64_t head, uint64_t start, uint64_t count)
{
    m_Heads[slot] = head;
    m_Starts[slot] = start;
    m_Counts[slot] = count;
}

bool ParticleTrailRings::Layout(size_t capacity)
{
    const size_t length = m_RingLength < kMinimumRingLength ? kMinimumRingLength : m_RingLength;
    if (m_RingCapacity >= capacity && length == m_RingLength)
        return true;
    return Rebuild(capacity > m_RingCapacity ? capacity : m_RingCapacity, length);
}

bool ParticleTrailRings::Grow(size_t capacity)
{
    const size_t length = m_RingLength < kMinimumRingLength ? kMinimumRingLength : m_RingLength * 2;
    if (length > kMaximumRingLength)
        return false;
    return Rebuild(capacity > m_RingCapacity ? capacity : m_RingCapacity, length);
}

bool ParticleTrailRings::Rebuild(size_t capacity, size_t length)
{
    size_t entryCount = 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(capacity, length, &entryCount)
        || __builtin_mul_overflow(entryCount, sizeof(ParticleTrailPosition), &bytes))
        return false;
    // The block can be large and grows with every doubling: running out is a refusal the callers
    // handle (their particles keep the rings they have), not the end of the program.
    ParticleTrailPosition* entries =
        static_cast<ParticleTrailPosition*>(AllocateMemory(bytes, 4, m_Label, kAllocateOptionReturnNullIfOutOfMemory));
    if (entries == nullptr)
        return false;
    // Each array is grown on its own: one that grew before another refused keeps its size, and
    // the next rebuild grows only the rest.
    if (!GrowSlotArray(m_Heads, capacity) || !GrowSlotArray(m_Starts, capacity) || !GrowSlotArray(m_Counts, capacity))
    {
        FreeMemory(entries, m_Label);
        return false;
    }

    const size_t oldLength = m_RingLength;
    for (size_t slot = 0; slot < capacity; ++slot)
    {
        // Slots past the old block had no ring yet; a count never exceeds its ring.
        uint64_t count = slot < m_RingCapacity ? m_Counts[slot] : 0;
        if (count > length)
            count = length;
        if (count > oldLength)
            count = oldLength;
        const uint64_t start = slot < m_RingCapacity ? m_Starts[slot] : 0;
        for (uint64_t k = 0; k < count; ++k)
            entries[slot * length + k] = m_Entries[slot * oldLength + (start + k) % oldLength];
        // An empty ring's head lies at its end, so that the first point lands at position 0.
        SetRing(slot, (count + length - 1) % length, 0, count);
    }
    FreeMemory(m_Entries, m_Label);
    m_Entries = entries;
    m_RingCapacity = capacity;
    m_RingLength = length;
    return true;
}

uint64_t ParticleTrailRings::GetVertexCount(size_t particleCount) const
{
    const size_t count = particleCount < m_RingCapacity ? particleCount : m_RingCapacity;
    uint64_t vertices = 0;
    for (size_t slot = 0; slot < count; ++slot)
    {
        const uint64_t n = m_Counts[slot] < m_RingLength ? m_Counts[slot] : m_RingLength;
        if (n != 0)
            vertices += (n + 2u) * 2u;
    }
    return vertices;
}

void ParticleTrailRings::CopySlot(size_t dst, size_t src)
{
    if (dst >= m_RingCapacity)
        return;
    if (src >= m_RingCapacity)
    {
        ClearSlots(dst, dst + 1);
        return;
    }
    SetRing(dst, m_Heads[src], m_Starts[src], m_Counts[src]);
    const uint64_t count = m_Counts[src] < m_RingLength ? m_Counts[src] : m_RingLength;
    for (uint64_t j = 0; j < count; ++j)
    {
        const size_t position = (j + m_Starts[src]) % m_RingLength;
        GetEntry(dst, position) = GetEntry(src, position);
    }
}
