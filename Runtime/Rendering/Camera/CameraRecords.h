#pragma once
// The records a camera owns besides its render-loop record (RenderLoops/RenderLoop.h) and its
// command buffers per event (CommandBuffers/RenderEventCommandBuffers.h): its shadow cache, the
// shadow maps already rendered in the camera's current render by light, so that a light needed
// twice (deferred lighting, then forward receivers or a second eye) is drawn once. The camera
// clears it at the end of each non-stereo render, which returns every cached map to the temporary
// pool; destroying the cache returns nothing. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/STLAllocator.h"

class RenderTexture;

/// What a light's shadow pass leaves for the passes that sample the map: the map itself (a
/// temporary render texture, or null) and the values the shaders read it with.
struct CachedShadowMap
{
    RenderTexture* m_ShadowMap = nullptr;
    Matrix4x4f m_WorldToShadow[4] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity,
        Matrix4x4f::identity};
    /// Centre and squared radius per cascade.
    Vector4f m_SplitSpheres[4];
    /// The near distance, the cascade boundaries and the shadow distance.
    float m_SplitDistances[5] = {};
    int32_t m_CascadeCount = 1;
};

struct CameraShadowCache
{
    /// By the instance ID of the light whose shadow map the record holds, ascending.
    using Map = std::map<int32_t, CachedShadowMap, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, CachedShadowMap>, kMemShadow>>;

    /// Keeps a copy of `record` for `lightID` and answers null when the light has none yet; else
    /// leaves the stored record as it is and answers it. The caller keeps its own record, and its
    /// shadow map when the insert was refused.
    const CachedShadowMap* Insert(const CachedShadowMap& record, int32_t lightID);
    /// The record stored for `lightID`, or null.
    const CachedShadowMap* Find(int32_t lightID) const;
    /// Every non-null shadow map back to the temporary pool (when there is one), in light order,
    /// then the cache emptied.
    void Clear();
    bool IsEmpty() const { return m_ShadowMaps.empty(); }

    Map m_ShadowMaps;
};
