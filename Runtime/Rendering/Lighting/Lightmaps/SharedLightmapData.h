#pragma once
// The render-time digest of the current lightmap settings: per baked lightmap and per real-time
// GI atlas the three device texture IDs, the lightmaps mode and whether a baked shadow mask
// exists. Render loops hold a reference for the length of their work while the main thread may
// change the settings: the settings write only a record they alone hold and copy it first
// otherwise. Reference counts change atomically (job threads hold references); everything else
// is written on the main thread only.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

/// The three device textures of one lightmap entry (colour, directional, shadow mask); missing
/// ones are the built-in black texture.
struct LightmapTextureIDs
{
    TextureID lightmap = 0;
    TextureID directional = 0;
    TextureID shadowMask = 0;
};

class SharedLightmapData
{
public:
    /// A record with one reference, mode 1, no shadow mask and empty tables; null when memory
    /// ran out.
    static SharedLightmapData* Create(MemLabelIdentifier label);
    /// A copy (label, mode, flag, both tables) with one reference of its own; null when memory ran out.
    SharedLightmapData* Clone() const;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the tables and the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

    /// 0 "Non-Directional", 1 "Directional".
    int32_t m_LightmapsMode = 1;
    bool m_HasShadowMask = false;
    /// One entry per lightmap of the settings, in their order.
    dynamic_array<LightmapTextureIDs> m_BakedTable;
    /// One entry per system atlas of the GI scene mapping, as the GI runtime gave them.
    dynamic_array<LightmapTextureIDs> m_RealtimeTable;

private:
    explicit SharedLightmapData(MemLabelIdentifier label) : m_BakedTable(label), m_RealtimeTable(label), m_MemLabel(label) {}
    ~SharedLightmapData() = default;

    std::atomic<int32_t> m_RefCount {1};
    MemLabelIdentifier m_MemLabel;
};
