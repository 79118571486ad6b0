#pragma once
// An attenuation table that lights share by reference count. Counts change atomically from any
// thread; the release that reaches 0 frees the table under the label it was made with.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

constexpr int32_t kLightFalloffTableSize = 13;

struct LightFalloffTable
{
    /// A table with one reference under `label`, holding `samples` (kLightFalloffTableSize floats).
    static LightFalloffTable* Create(MemLabelIdentifier label, const float* samples);

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the table.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    float m_Samples[kLightFalloffTableSize] = {};
};
