#pragma once
// One shadow-casting visible light's shadow-caster culling state within a view's results: the
// light's index, the bounds of its casters found so far, the caster culling's scratch arrays and
// the occlusion back end's buffer, and the fence of the light's group of caster culling jobs.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"

/// Scratch arrays of one light's caster culling: one per scene node list, each the list's caster
/// node indices (int32) in node order, m_TemporaryArrayCounts[list] of them.
constexpr int32_t kShadowCullingTemporaryArrayCount = 5;
/// The most planes that bound one light's casters.
constexpr int32_t kShadowCullingMaxCasterPlanes = 10;

struct ShadowCullingData
{
    int32_t m_LightIndex = -1;
    /// Empty until casters are found: minimum +infinity, maximum -infinity on each axis.
    MinMaxAABB m_CasterBounds;
    /// Blocks under "TempJobAlloc", each freed with the results.
    void* m_TemporaryArrays[kShadowCullingTemporaryArrayCount] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t m_TemporaryArrayCounts[kShadowCullingTemporaryArrayCount] = {0, 0, 0, 0, 0};
    /// The planes bounding the space from which a caster reaches the view's shadowed part.
    Plane m_CasterPlanes[kShadowCullingMaxCasterPlanes];
    int32_t m_CasterPlaneCount = 0;
    /// The occlusion back end's shadow culling buffer, or null.
    void* m_ShadowCullingBuffer = nullptr;
    /// Done when every job of the light's caster culling is (one fence for the group).
    JobFence m_Fence;
};
