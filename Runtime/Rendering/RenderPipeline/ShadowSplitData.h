#pragma once
// What a script's shadow split (a cascade, a cube face or a spot light's map) is culled with: up to
// ten planes and a sphere. Scripts read and write it in place, so its layout is theirs.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector4.h"

inline constexpr int32_t kShadowSplitMaxPlanes = 10;

struct ShadowSplitData
{
    /// 0 to kShadowSplitMaxPlanes.
    int32_t cullingPlaneCount = 0;
    /// Inner side where normal . p + d >= 0.
    Plane cullingPlanes[kShadowSplitMaxPlanes];
    /// Centre and radius; a radius of negative infinity: no sphere.
    Vector4f cullingSphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
};
static_assert(sizeof(ShadowSplitData) == 180, "scripts read split data as 180-byte records");
static_assert(offsetof(ShadowSplitData, cullingPlanes) == 4);
static_assert(offsetof(ShadowSplitData, cullingSphere) == 164);
