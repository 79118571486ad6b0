#pragma once
// An attenuation table that lights and the GI runtime share by reference count. Counts change
// atomically from any thread; the release that reaches 0 frees the table under the label it was
// made with. A holder keeps one counted reference in a pointer field (null holds nothing) and
// changes it only through Replace; replacing the pointer itself is the holder's business, not
// atomic.
//
// The values sit in the block the global-illumination runtime reads as it is: two 32-bit zeros,
// the 13 samples, then 1.0 (64 bytes, 16-byte aligned). A table's key is the 128-bit SpookyHash
// (seeds 0, 0) of its 13 samples, so tables of equal samples are the same table to the cache.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

constexpr int32_t kLightFalloffTableSize = 13;
/// Floats of the value block: two zero words, the samples, the closing 1.0.
constexpr int32_t kLightFalloffValueBlockSize = kLightFalloffTableSize + 3;

/// A table's key: the two hash words, compared first word first.
struct LightFalloffKey
{
    uint64_t word0 = 0;
    uint64_t word1 = 0;

    bool operator==(const LightFalloffKey& other) const { return word0 == other.word0 && word1 == other.word1; }
    bool operator<(const LightFalloffKey& other) const
    {
        return word0 != other.word0 ? word0 < other.word0 : word1 < other.word1;
    }
};

/// The key of 13 samples.
LightFalloffKey HashLightFalloffSamples(const float* samples);

struct LightFalloffTable
{
    /// A table with one reference (the creator's) under `label`, holding `samples`
    /// (kLightFalloffTableSize floats); null when no memory can be had.
    static LightFalloffTable* Create(MemLabelIdentifier label, const float* samples);

    /// Takes one more reference (sequentially consistent, so a reference taken on one thread is
    /// ordered with the release another thread makes).
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    /// Drops one reference; the last frees the table.
    void Release();
    /// Makes `held` hold `table` (null: nothing): the new table gains its reference before the old
    /// one drops its own, so replacing a table by itself never frees it.
    static void Replace(LightFalloffTable*& held, LightFalloffTable* table);
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// The 13 samples inside the value block.
    const float* GetSamples() const { return m_ValueBlock + 2; }
    const LightFalloffKey& GetKey() const { return m_Key; }

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    LightFalloffKey m_Key;
    alignas(16) float m_ValueBlock[kLightFalloffValueBlockSize] = {};
};
