#pragma once
// Which cascades of a light's shadow map each caster is drawn into: a directional light's
// casters are tested in light space against each cascade's sphere, extruded toward the view,
// and with several cascades against each cascade's caster planes; a cascade without a sphere
// (a close fit's, radius negative) by its planes alone. Pure function: any thread.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct AABB;
struct ShadowCullingContext;

/// One cascade of a light's shadow map.
struct ShadowCascadeInfo
{
    uint8_t m_Enabled = 0;
    /// World-space bounding sphere of the cascade's slice of the view.
    Vector3f m_SphereCenter;
    float m_SphereRadius = 0.0f;
    float m_Near = 0.0f;
    float m_Far = 0.0f;
};

/// One caster: its world bounds and the cascades it is drawn into (bit i: cascade i).
struct ShadowCasterCascades
{
    const AABB* m_Bounds = nullptr;
    uint32_t m_CascadeMask = 0;
};

/// The most cascades a light has.
constexpr int32_t kMaxShadowCascades = 4;

/// Sets each caster's cascade mask. `lightRotation` takes world directions into light space;
/// `lightDirection` is the direction the light shines in. A spot light with one cascade leaves
/// the masks as they are; counts outside 1 to 4 change nothing.
void CullShadowCastersToCascades(ShadowCasterCascades* casters, int32_t casterCount, const ShadowCascadeInfo* cascades,
    int32_t cascadeCount, const Matrix4x4f& lightRotation, const Vector3f& lightDirection,
    const ShadowCullingContext& context, int32_t lightType);
