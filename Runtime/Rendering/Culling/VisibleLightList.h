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
    /// Both set: the light's shadows fall into this view. Light culling writes [0] "shadows
    /// visible" (near enough for the shadow distance) and [1] "on screen".
    uint8_t m_ShadowFlags[2] = {0, 0};
    /// The light's world box and position, and its range (an area light's area range), as light
    /// culling found them; the per-object light lists test nodes against them. A directional
    /// light's box is centred at the origin with infinite extents.
    AABB m_WorldBounds;
    Vector3f m_Position;
    float m_Range = 0.0f;

    /// Copied from the light's baking output.
    int32_t m_ProbeOcclusionLightIndex = -1;
    int32_t m_OcclusionMaskChannel = -1;
    int32_t m_LightmappingMask = 0;
    /// Assigned by the shadow maps; -1 until then.
    int32_t m_ShadowedLightIndex = -1;
    /// 0 real-time, 1 mixed, 2 baked.
    int32_t m_BakeType = 0;
    uint32_t m_CullingMask = 0;
    int32_t m_RenderMode = 0;
    int32_t m_LightType = 0;
    uint8_t m_OnScreen = 0;
    /// A spot or point light just outside the view, kept with a fade rather than popping.
    uint8_t m_OffScreen = 0;
    uint8_t m_CrossesNearPlane = 0;
    uint8_t m_CrossesFarPlane = 0;
    uint8_t m_Stereo = 0;
    uint8_t m_HasCookie = 0;
    /// Per eye: x, y, width, height in viewport units; a directional light covers (0, 0, 1, 1).
    float m_ScreenRects[2][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    /// The sphere the light was culled with: centre and radius.
    float m_BoundingSphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /// (0.3 r + 0.59 g + 0.11 b) of the light's colour, times its intensity.
    float m_Luminance = 0.0f;
    float m_Fade = 1.0f;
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
    /// 1: the first entry is the view's main directional light.
    uint8_t m_Flag = 0;
    /// Visible lights by kind, in list order: directional, on-screen spot, on-screen point,
    /// off-screen spot, off-screen point.
    uint64_t m_KindCounts[kVisibleLightKindCount] = {0, 0, 0, 0, 0};
    /// Some directional light has shadows; a directional, respectively an on-screen local, entry
    /// has bit 3 of its lightmapping mask.
    uint8_t m_TrailingFlags[3] = {0, 0, 0};
};

namespace SharedLightDataArray
{
/// Drops the light-data reference of every entry, then frees the list's storage.
void Release(dynamic_array<VisibleLight>& lights);
}
