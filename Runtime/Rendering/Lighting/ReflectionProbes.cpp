#include "Runtime/Rendering/Lighting/ReflectionProbes.h"

#include <new>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
ReflectionProbes* g_ReflectionProbes = nullptr;
} // namespace

void ReflectionProbes::SetDefaultTexture(int32_t textureInstanceID, float intensity)
{
    m_DefaultTextureID = textureInstanceID;
    m_DefaultIntensity = intensity;
}

ReflectionProbes* GetReflectionProbes()
{
    return g_ReflectionProbes;
}

void CreateReflectionProbes()
{
    if (g_ReflectionProbes != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(ReflectionProbes), alignof(ReflectionProbes), kMemRenderer,
        kAllocateOptionNone, __FILE__, __LINE__);
    g_ReflectionProbes = new (memory) ReflectionProbes();
}

void DestroyReflectionProbes()
{
    if (g_ReflectionProbes == nullptr)
        return;
    g_ReflectionProbes->~ReflectionProbes();
    FreeMemory(g_ReflectionProbes, kMemRenderer);
    g_ReflectionProbes = nullptr;
}

void QueryRenderNodeReflectionProbes(const Vector3f* anchorPosition, const AABB& worldBounds, AABB& outSamplingBounds,
    int16_t outProbeIndices[2])
{
    outSamplingBounds = worldBounds;
    if (anchorPosition != nullptr)
        outSamplingBounds.m_Center = *anchorPosition;
    // No probe exists yet that a node could sample.
    outProbeIndices[0] = -1;
    outProbeIndices[1] = -1;
}
