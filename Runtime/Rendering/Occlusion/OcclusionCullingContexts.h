#pragma once
// What the light, probe and shadow culling jobs hand the occlusion back end: one context per
// sphere-culling or shadow-caster job, built by the caller and read only. Plain data: any thread.
#include <cstdint>

struct CullingParameters;
struct Vector4f;

/// Spheres (centre x, y, z, radius) of one view tested against its occlusion result.
struct SphereCullingContext
{
    const CullingParameters* parameters;
    const Vector4f* spheres;
    int32_t sphereCount;
    /// One byte per sphere: non-zero when its object may also be tested against the visible clusters.
    const uint8_t* flags;
    /// The caller's sphere indices; each job narrows the slice of them its job range names.
    int32_t* indices;
};

/// One shadow-casting light's caster culling over one scene node list kind.
struct ShadowCasterCullingContext
{
    /// The light's copy of the view's parameters.
    const CullingParameters* parameters;
    void* shadowCullingBuffer;
    /// SceneNodeListIndex 0-4.
    int32_t nodeListKind;
    /// Points at the pointer to that kind's output index array.
    int32_t** outputIndices;
};
