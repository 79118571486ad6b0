#pragma once
// The trail rings: per particle slot, a ring of the particle's recent positions with time stamps.
// One block holds ring capacity × ring length entries; head, start and count per slot live in
// three arrays beside it. Ring lengths are powers of two from 4 to 4096: the trail module doubles
// the rings when one overflows, and past 4096 drops a trail's oldest point instead, so that a
// minimum distance of 0 cannot grow the block without bound. One writer at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// One ring entry: a position and the time it was recorded.
struct ParticleTrailPosition
{
    float x;
    float y;
    float z;
    float time;
};
static_assert(sizeof(ParticleTrailPosition) == 16);

class ParticleTrailRings
{
public:
    static constexpr size_t kMinimumRingLength = 4;
    static constexpr size_t kMaximumRingLength = 4096;

    explicit ParticleTrailRings(MemLabelIdentifier label);
    ~ParticleTrailRings();
    ParticleTrailRings(const ParticleTrailRings&) = delete;
    ParticleTrailRings& operator=(const ParticleTrailRings&) = delete;

    /// Covers `capacity` slots with rings of the current length (raised to 4): new slots get empty
    /// rings, and when the block is rebuilt every ring keeps its entries oldest first from position 0.
    /// False when the bigger block could not be had: the rings, their entries and the slots they
    /// cover are then as before, so a caller may touch no slot from GetRingCapacity() on.
    [[nodiscard]] bool Layout(size_t capacity);
    /// Doubles every ring, covering `capacity` slots (at least those covered now); each ring keeps
    /// its entries oldest first from position 0. False, and nothing changed, at the longest ring
    /// length or when the block's size would not fit in memory or could not be had.
    [[nodiscard]] bool Grow(size_t capacity);
    /// Empties the rings of slots first .. last - 1 (head at the ring's end, start and count 0).
    void ClearSlots(size_t first, size_t last);
    /// The vertices the trail geometry needs for slots 0 .. particleCount - 1 (those with rings):
    /// 2 (n + 2) for each ring holding n >= 1 points.
    uint64_t GetVertexCount(size_t particleCount) const;
    /// Slot dst takes src's head, start, count and entries, each at the same ring position; a src
    /// with no ring empties dst's, and a dst with no ring takes nothing.
    void CopySlot(size_t dst, size_t src);
    /// Charges the rings to another label; only while they hold no block (a storage whose owner,
    /// or a test, routes its trails to an allocator of its own).
    void SetLabel(MemLabelIdentifier label);

    size_t GetRingCapacity() const { return m_RingCapacity; }
    size_t GetRingLength() const { return m_RingLength; }
    uint64_t GetHead(size_t slot) const { return m_Heads[slot]; }
    uint64_t GetStart(size_t slot) const { return m_Starts[slot]; }
    uint64_t GetCount(size_t slot) const { return m_Counts[slot]; }
    void SetRing(size_t slot, uint64_t head, uint64_t start, uint64_t count);
    /// The block and the three arrays, for passes over every ring: valid until the next Layout or Grow.
    ParticleTrailPosition* GetEntries() { return m_Entries; }
    uint64_t* GetHeads() { return m_Heads.data(); }
    uint64_t* GetStarts() { return m_Starts.data(); }
    uint64_t* GetCounts() { return m_Counts.data(); }
    ParticleTrailPosition& GetEntry(size_t slot, size_t position) { return m_Entries[slot * m_RingLength + position]; }
    const ParticleTrailPosition& GetEntry(size_t slot, size_t position) const { return m_Entries[slot * m_RingLength + position]; }

private:
    /// The block rebuilt for `capacity` slots of `length` entries; false, and nothing changed, when
    /// its size overflows or the memory could not be had.
    bool Rebuild(size_t capacity, size_t length);

    ParticleTrailPosition* m_Entries = nullptr;
    dynamic_array<uint64_t> m_Heads;
    dynamic_array<uint64_t> m_Starts;
    dynamic_array<uint64_t> m_Counts;
    size_t m_RingCapacity = 0;
    size_t m_RingLength = 0;
    MemLabelIdentifier m_Label;
};
