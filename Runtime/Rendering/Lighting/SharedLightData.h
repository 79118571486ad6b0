#pragma once
// The reference-counted record a light's rendering data lives in, shared by every view that found
// the light visible and by the render passes that draw those views. Counts change atomically:
// any thread may add or drop a reference; the last drop frees the record under its own label.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class RenderEventCommandBuffers;

struct SharedLightData
{
    /// A new record with one reference under `label` and empty command buffer lists (6 events).
    static SharedLightData* Create(MemLabelIdentifier label);
    /// A new record with one reference under `source`'s label and `source`'s settings; its command
    /// buffer lists start empty (the copy-on-write fills them).
    static SharedLightData* CreateCopy(const SharedLightData& source);

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the record. Any thread.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    /// 0: the light casts no shadows.
    int32_t m_ShadowType = 0;
    /// The buffers attached to the light's shadow events; null only when the lists could not be
    /// made. Changed only on a record held once (the light makes it its own first).
    RenderEventCommandBuffers* m_CommandBuffers = nullptr;
};
