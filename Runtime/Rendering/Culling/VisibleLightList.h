#pragma once
// The lights one view's light culling found visible. Each entry holds a counted reference to its
// light's shared data; copying the list adds one reference per entry and releasing it drops them.
// Written by the light culling jobs; read after their fence.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct SharedLightData;

/// Number of per-kind visible-light counts.
constexpr int32_t kVisibleLightKindCount = 5;

struct VisibleLight
{
    /// A counted reference.
    SharedLightData* m_LightData = nullptr;
    /// The light's shadow culling record in the view's results, or -1.
    int32_t m_ShadowCullingIndex = -1;
    /// Both set: the light's shadows fall into this view.
    uint8_t m_ShadowFlags[2] = {0, 0};
    /// The light's world box and position, and its range (an area light's area range), as light
    /// culling found them; the per-object light lists test nodes against them.
    AABB m_WorldBounds;
    Vector3f m_Position;
    float m_Range = 0.0f;
};

struct VisibleLightList
{
    VisibleLightList() : m_Lights(kMemTempJobAlloc) {}
    VisibleLightList(const VisibleLightList&) = delete;
    VisibleLightList& operator=(const VisibleLightList&) = delete;

    /// Resizes `target` to this length, copies the records, the flag, the counts and the trailing
    /// flags, then adds one reference to every record's light data.
    void CopyTo(VisibleLightList& target) const;

    dynamic_array<VisibleLight> m_Lights;
    uint8_t m_Flag = 0;
    /// Visible lights by kind, in list order.
    uint64_t m_KindCounts[kVisibleLightKindCount] = {0, 0, 0, 0, 0};
    uint8_t m_TrailingFlags[3] = {0, 0, 0};
};

namespace SharedLightDataArray
{
/// Drops the light-data reference of every entry, then frees the list's storage.
void Release(dynamic_array<VisibleLight>& lights);
}
