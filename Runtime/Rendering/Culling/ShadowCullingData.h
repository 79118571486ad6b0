#pragma once
// One shadow-casting visible light's shadow-caster culling state within a view's results: the
// light's index, the bounds of its casters found so far, the caster culling's scratch arrays and
// the occlusion back end's buffer, and the fence of the caster culling jobs.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"

/// Scratch arrays of one light's caster culling.
constexpr int32_t kShadowCullingTemporaryArrayCount = 5;

struct ShadowCullingData
{
    int32_t m_LightIndex = -1;
    /// Empty until casters are found: minimum +infinity, maximum -infinity on each axis.
    MinMaxAABB m_CasterBounds;
    /// Blocks under "TempJobAlloc", each freed with the results.
    void* m_TemporaryArrays[kShadowCullingTemporaryArrayCount] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t m_TemporaryArrayCounts[kShadowCullingTemporaryArrayCount] = {0, 0, 0, 0, 0};
    /// The occlusion back end's shadow culling buffer, or null.
    void* m_ShadowCullingBuffer = nullptr;
    JobFence m_Fence;
};
