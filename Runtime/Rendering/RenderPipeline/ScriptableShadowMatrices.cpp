/*
 * Computes view and projection matrices and culling data for one shadow map of a visible light.
 * The three Compute functions all begin with ShadowLightOf, which resets the outputs and looks up
 * the light, so a failed call leaves defined values behind. Spot and point lights are then built
 * from the light's own transform and range, while a directional cascade is fitted around a slice
 * of the camera's view, using the caster bounds once their culling fence is done. Nothing is kept
 * between calls apart from a constant table of cube face normals.
 */
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/CubeFaceViewAxes.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"

namespace
{
/// The most cascades a directional light's shadow is split into.
constexpr int32_t kScriptableMaxCascades = 4;

/// The normals of the planes between neighbouring cube faces: each face is bounded by the four
/// whose normals lean towards its own axis.
struct CubeFacePlaneNormals
{
    Vector3f normals[12];
    CubeFacePlaneNormals()
    {
        // The square root of one half gives each normal unit length: h * h + h * h = 1.
        const float h = std::sqrt(0.5f);
        const Vector3f table[12] = {Vector3f(h, h, 0.0f), Vector3f(h, -h, 0.0f), Vector3f(h, 0.0f, h), Vector3f(h, 0.0f, -h),
            Vector3f(-h, h, 0.0f), Vector3f(-h, -h, 0.0f), Vector3f(-h, 0.0f, h), Vector3f(-h, 0.0f, -h), Vector3f(0.0f, h, h),
            Vector3f(0.0f, h, -h), Vector3f(0.0f, -h, h), Vector3f(0.0f, -h, -h)};
        for (int32_t i = 0; i < 12; ++i)
            normals[i] = table[i];
    }
};
const CubeFacePlaneNormals s_CubeFacePlaneNormals;
// Rows run +X, -X, +Y, -Y, +Z, -Z and index the normals above. Row 2, for example, picks 0, 4, 8
// and 9, the four whose y is +h. Reordering the normals means rewriting these rows.
constexpr int32_t kCubeFacePlanes[kCubeFaceCount][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 8, 9}, {1, 5, 10, 11}, {2, 6, 8, 10}, {3, 7, 9, 11}};

/// The common start: identity matrices and empty split data, then the light's shared data when
/// `lightIndex` names a shadow-casting visible light of `type` (its caster record in `shadow`).
const SharedLightData* ShadowLightOf(CullResults& results, int32_t lightIndex, int32_t type, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split, ShadowCullingData** shadow = nullptr)
{
    view.SetIdentity();
    projection.SetIdentity();
    split = ShadowSplitData();
    const dynamic_array<VisibleLight>& lights = results.m_VisibleLights.m_Lights;
    if (lightIndex < 0 || static_cast<size_t>(lightIndex) >= lights.size())
        return nullptr;
    const VisibleLight& light = lights[static_cast<size_t>(lightIndex)];
    // A negative record marks a light without shadow culling data; it is tested before the cast to
    // size_t below.
    const int32_t record = light.m_ShadowCullingIndex;
    if (record < 0 || static_cast<size_t>(record) >= results.m_ShadowCullingData.size() || light.m_LightData == nullptr ||
        light.m_LightData->m_Type != type)
        return nullptr;
    if (shadow != nullptr)
        *shadow = &results.m_ShadowCullingData[static_cast<size_t>(record)];
    return light.m_LightData;
}
} // namespace

// Writes only the planes and their count, so a sphere already in the split stays. The face indexes
// the table unchecked; callers must keep it within 0 to 5.
void GetCubeFaceCullingPlanes(int32_t cubeFace, const Vector3f& position, ShadowSplitData& split)
{
    split.cullingPlaneCount = 4;
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f& normal = s_CubeFacePlaneNormals.normals[kCubeFacePlanes[cubeFace][i]];
        // The distance makes the plane pass through the light. For a light at (2, 0, 0) and the
        // normal (h, h, 0) it is about -1.41; the point (5, 0, 0) in face +X then gives 3.54 -
        // 1.41 = 2.12, on the positive, inner side.
        split.cullingPlanes[i] = Plane(normal, -Dot(normal, position));
    }
}

// On success the split data stays as it was reset, with no planes and no sphere; only the matrices
// are filled.
bool ComputeSpotShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split)
{
    const SharedLightData* light = ShadowLightOf(results, lightIndex, kLightSpot, view, projection, split);
    // A range from a file that is not a positive number makes no projection.
    if (light == nullptr || !(light->m_Range > 0.0f))
        return false;
    // Mirrors z after the transform into light space, so that the view looks down its negative z
    // axis: a point 5 units in front of the light ends up at z = -5.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    view = flip * light->worldToLocal;
    projection.SetPerspectiveCotan(light->spotCotangent, ShadowLocalNearPlane(light->m_Range, light->m_Shadows.m_NearPlane),
        light->m_Range);
    return true;
}

bool ComputePointShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, int32_t cubeFace,
    float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    const SharedLightData* light = ShadowLightOf(results, lightIndex, kLightPoint, view, projection, split);
    // The face is checked here because both calls below depend on it. The range test is written as
    // a negation so that NaN is refused too.
    if (light == nullptr || cubeFace < 0 || cubeFace >= kCubeFaceCount || !(light->m_Range > 0.0f) ||
        !std::isfinite(fieldOfViewBias))
        return false;
    const Vector3f position = light->localToWorld.GetPosition();
    view = ShadowCubeFaceView(cubeFace, position);
    GetCubeFaceCullingPlanes(cubeFace, position, split);
    // The bias widens only the projection: a bias of 2.5 gives 92.5 degrees at a square aspect.
    // The far plane lies one percent past the range, so a range of 10 reaches 10.1.
    projection.SetPerspective(90.0f + fieldOfViewBias, 1.0f, ShadowLocalNearPlane(light->m_Range, light->m_Shadows.m_NearPlane),
        light->m_Range * 1.01f);
    return true;
}

// Fits a light camera around the sphere that encloses one slice of the camera's shadowed depth.
// The matrices are written only once the fit has succeeded, so most early returns leave them at
// identity.
bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, int32_t splitIndex,
    int32_t splitCount, const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split)
{
    ShadowCullingData* shadow = nullptr;
    const SharedLightData* light = ShadowLightOf(results, lightIndex, kLightDirectional, view, projection, split, &shadow);
    // The index tests together imply a split count of at least 1, so it lies within 1 to 4 from
    // here on and is a valid index into the ratios.
    if (light == nullptr || splitIndex < 0 || splitIndex >= splitCount || splitCount > kScriptableMaxCascades)
        return false;
    // A resolution of 0 or below has no texel to snap to: the matrices would be NaN.
    if (shadowResolution <= 0 || results.m_ShadowCullingInput == nullptr)
        return false;
    const ShadowCullingContext& camera = *static_cast<const ShadowCullingContext*>(results.m_ShadowCullingInput);

    // Edges of the cascades: split i runs from ratios[i] to ratios[i + 1]. Three splits with the
    // inner ratios (0.1, 0.3, 0.5) give the edges 0, 0.1, 0.3 and 1, and the unused third
    // component is neither read nor checked.
    float ratios[kScriptableMaxCascades + 1] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const float inner[3] = {splitRatio.x, splitRatio.y, splitRatio.z};
    for (int32_t i = 1; i < splitCount; ++i)
    {
        // Ratios come from scripts: one that is not a number would make every matrix NaN.
        if (!std::isfinite(inner[i - 1]))
            return false;
        ratios[i] = inner[i - 1];
    }
    ratios[splitCount] = 1.0f;

    // The caster bounds are a result of the light's shadow culling, so they may be read only after
    // its fence.
    SyncFence(shadow->m_Fence);
    const MinMaxAABB& casters = shadow->m_CasterBounds;
    if (!casters.IsValid())
    {
        projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        return false;
    }

    // The camera's clip matrix in camera space, as the render loops' stable fit takes it.
    const Matrix4x4f cameraProjection = camera.m_WorldToClip * camera.m_CameraToWorld;
    const float shadowed = StableFitShadowedFraction(cameraProjection, camera);
    if (!IsShadowedCascadeFraction(shadowed))
        return false;
    Vector3f centre;
    float radius = 0.0f;
    // The ratios divide the shadowed part of the view, not the whole of it. With a shadowed
    // fraction of 0.5 and the edges above, split 1 covers 0.05 to 0.15.
    StableCascadeSliceSphere(cameraProjection, shadowed * ratios[splitIndex], shadowed * ratios[splitIndex + 1], centre, radius);
    const Vector3f worldCentre = camera.m_CameraToWorld.MultiplyPoint3(centre);

    const ShadowLightAxes axes = GetShadowLightAxes(light->localToWorld);
    const Matrix4x4f origin = CascadeLightOrigin(casters, axes);
    Matrix4x4f worldToOrigin;
    // A light transform that cannot be inverted gives no light space to fit in.
    if (!origin.InvertAffine(worldToOrigin))
        return false;
    const Vector3f lightCentre = worldToOrigin.MultiplyPoint3(worldCentre);
    // A cube around the sphere, so its edge is twice the radius however the light is turned:
    // centre (1, 2, 3) with radius 5 spans (-4, -3, -2) to (6, 7, 8).
    const MinMaxAABB box(lightCentre - Vector3f(radius, radius, radius), lightCentre + Vector3f(radius, radius, radius));
    CascadeLightCamera fitted;
    const float resolution = static_cast<float>(shadowResolution);
    // The resolution is passed twice because the map is square; the flag tells the fit whether
    // there is more than one cascade.
    if (!FitCascadeLightCamera(box, origin, axes, resolution, resolution, splitCount > 1, nearPlaneOffset, fitted))
        return false;
    view = fitted.view;
    projection = fitted.projection;
    // The sphere is stored in world space, centre in xyz and radius in w, unlike the box above,
    // which is in light space.
    split.cullingSphere = Vector4f(worldCentre.x, worldCentre.y, worldCentre.z, radius);
    return true;
}
