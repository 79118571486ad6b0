/*
 * Turns a light's record into shadow cameras and a list of caster draws, as a job that takes the
 * record as its user data. CollectShadowCasters runs first: it copies the light's position,
 * direction and range, splits the caster queue into parts and pass entries, and merges the caster
 * bounds. SetupShadowMapMatrices then reads those fields and builds cube faces, a spot camera or
 * directional cascades. For a cascade, a slice of the camera frustum becomes a box in a
 * light-aligned frame, which FitCascadeLightCamera turns into a texel-snapped orthographic camera.
 * The steps share their results through the record, so their order matters.
 */
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/ShadowVolumePoints.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCascadeCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/CubeFaceViewAxes.h"
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
/// A cascade at or below this fraction of the camera range has nothing to shadow.
constexpr float kShadowMinCascadeFraction = 1e-5f;
/// The texels a cascade is widened by on each axis when several share the atlas, so that the
/// filter of a receiver near a tile's edge still reads its own tile.
constexpr float kShadowCascadeBorderTexels = 10.0f;
/// Where a cascade's light camera stands behind the centre, in half depths.
constexpr float kShadowLightCameraDistance = 1.2f;

/// x, y and z from -1..1 to 0..1.
Matrix4x4f ShadowScaleAndBias()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        matrix.Get(axis, axis) = 0.5f;
        // The offset sits in the last column and is therefore multiplied by w, so the matrix can
        // be applied before the perspective divide: 0.5 * x + 0.5 * w, divided by w, is 0.5 * (x /
        // w) + 0.5.
        matrix.Get(axis, 3) = 0.5f;
    }
    return matrix;
}

/// The projection as shadow matrices use it: on a reversed depth buffer near is 1 and far 0.
Matrix4x4f ShadowDepthProjection(const Matrix4x4f& projection, bool reversedZ)
{
    Matrix4x4f result = projection;
    if (reversedZ)
        for (int32_t column = 0; column < 4; ++column)
            result.Get(2, column) = -result.Get(2, column);
    return result;
}

/// The slot's sub-mesh: the node's own range when it has one, else the slot itself.
int32_t ShadowCasterSubset(const RenderNode& node, int32_t slot)
{
    const int32_t count = node.m_RendererData.m_StaticBatchSubMeshCount;
    if (count == 0)
        return slot;
    // Slots beyond the node's range repeat its last sub-mesh. With a first sub-mesh of 10 and a
    // count of 3, slot 1 gives 11 and slot 5 gives 10 + min(5, 2) = 12.
    return int32_t(node.m_RendererData.m_StaticBatchFirstSubMesh) + std::min(slot, count - 1);
}

// Writes a view, a direction and a 90 degree square projection for each cube face, so that the six
// together cover the whole sphere around the light. It leaves m_WorldToShadow at the values
// SetupShadowMapMatrices put there.
void SetupPointLightFaces(ShadowMapData& data, float lightNearPlane)
{
    const float nearPlane = ShadowLocalNearPlane(data.m_Range, lightNearPlane);
    for (int32_t face = 0; face < kShadowMapCubeFaces; ++face)
    {
        data.m_FaceView[face] = ShadowCubeFaceView(face, data.m_Position);
        const float (*rows)[3] = CubeFaceViewAxes[face];
        // The third row is the view's z axis, and a view looks down its negative z, hence the
        // sign.
        data.m_FaceDirection[face] = -Vector3f(rows[2][0], rows[2][1], rows[2][2]);
        // The far plane lies a little beyond the range so that a caster at the range still draws.
        data.m_FaceProjection[face].SetPerspective(90.0f, 1.0f, nearPlane, data.m_Range * 1.01f);
    }
}

void SetupSpotLight(ShadowMapData& data, const SharedLightData& light, float lightNearPlane)
{
    // Light space looks along +z while the projection expects a view looking along -z, so z is
    // mirrored after the world-to-light transform.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    data.m_SpotView = flip * light.worldToLocal;
    data.m_SpotProjection.SetPerspectiveCotan(light.spotCotangent, ShadowLocalNearPlane(data.m_Range, lightNearPlane),
        data.m_Range);
    // Read from right to left: world to view, view to clip with the device's depth direction, clip
    // to 0..1. The depth flip must come before the bias, since negating z after it would give
    // 0..-1.
    data.m_WorldToShadow[0] =
        ShadowScaleAndBias() * ShadowDepthProjection(data.m_SpotProjection, data.m_ReversedZ) * data.m_SpotView;
}

/// The remainder of a light-axis coordinate in whole texels. The coordinate is formed in double:
/// in float, a camera far from the origin would round it by more than the snap moves.
float ShadowSnapRemainder(const Vector3f& point, const Vector3f& axis, float texel)
{
    const double value = static_cast<double>(point.x) * static_cast<double>(axis.x) +
        static_cast<double>(point.y) * static_cast<double>(axis.y) + static_cast<double>(point.z) * static_cast<double>(axis.z);
    // fmod keeps the sign of the value, so subtracting the remainder moves a coordinate towards
    // zero. With a texel of 0.25, 10.3 leaves 0.05 and lands on 10.25, and -10.3 leaves -0.05 and
    // lands on -10.25.
    const float remainder = static_cast<float>(std::fmod(value, static_cast<double>(texel)));
    // A texel of zero, or a coordinate that is not finite, makes fmod return NaN. Zero then means
    // no snapping, and the NaN does not spread into the light camera's position.
    return std::isnan(remainder) ? 0.0f : remainder;
}

// Gives a cascade that will not be drawn an identity transform and a small valid projection in
// place of stale values. The shadow matrix, the sphere and the split distances are left as they
// are.
void DisableCascade(ShadowCascadeData& cascade)
{
    cascade.m_Enabled = false;
    cascade.m_LightToWorld.SetIdentity();
    cascade.m_Projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
}

/// One cascade's light camera; false leaves it disabled.
bool SetupCascade(ShadowMapData& data, int32_t index, const ShadowLightAxes& axes, float shadowedFraction,
    dynamic_array<Vector3f>& points)
{
    ShadowCascadeData& cascade = data.m_Cascades[index];
    const ShadowCullingContext& camera = data.m_CameraParameters;
    const bool stableFit = data.m_ShadowProjection == 1;
    const float nearClip = camera.m_ProjectionNear;
    const float farClip = camera.m_ProjectionFar;
    // The split fractions divide the shadowed part of the camera range, and the product is a
    // fraction of the whole range from near to far. With near 0.3, far 1000.3 and a shadowed
    // fraction of 0.1, splits of 0.25 and 0.5 become 0.025 and 0.05, that is distances of 25.3 and
    // 50.3.
    const float fa = data.m_SplitFractions[index] * shadowedFraction;
    const float fb = data.m_SplitFractions[index + 1] * shadowedFraction;
    cascade.m_SplitNear = (farClip - nearClip) * fa + nearClip;
    cascade.m_SplitFar = (farClip - nearClip) * fb + nearClip;

    if (!stableFit)
    {
        // Close fit: the slice's part inside the caster bounds with each of its points extruded
        // towards the light to where it leaves them, which is everything that can cast into or
        // receive from the slice.
        Vector3f corners[kFrustumCornerCount];
        GetFrustumCornersFromMatrix(camera.m_ClipToWorld, corners);
        LerpFrustumCorners(corners, corners, fa, fb);
        points.clear();
        ClipFrustumByBoxAndExtrude(corners, data.m_Direction, data.m_CasterWorldBounds, points);
        // No point is left when the slice misses the caster bounds, so there is nothing to fit a
        // camera around.
        if (points.empty())
        {
            DisableCascade(cascade);
            return false;
        }
    }

    // This frame is only a place to measure the box in. The same matrix has to go to
    // FitCascadeLightCamera, which uses it to take the box centre back to world space.
    const Matrix4x4f lightToWorld = CascadeLightOrigin(data.m_CasterWorldBounds, axes);
    Matrix4x4f worldToLight;
    if (!lightToWorld.InvertAffine(worldToLight))
    {
        DisableCascade(cascade);
        return false;
    }

    MinMaxAABB box;
    if (stableFit)
    {
        Vector3f centre;
        float radius = 0.0f;
        // The sphere is computed in camera space from the projection alone, and the second matrix
        // then moves its centre to world space. Turning or moving the camera therefore cannot
        // change the radius.
        StableCascadeSliceSphere(data.m_StableFitMatrices[0], fa, fb, centre, radius);
        // The sphere reaches deeper than the slice it encloses, so the split's far distance is its
        // deepest point, capped at the shadow distance. A centre at depth 30 with radius 12 gives
        // 42.
        cascade.m_SplitFar = std::min(camera.m_ShadowDistance, std::fabs(centre.z) + radius);
        const Vector3f worldCentre = data.m_StableFitMatrices[1].MultiplyPoint3(centre);
        cascade.m_SphereRadius = radius;
        cascade.m_SphereCenter = worldCentre;
        const Vector3f lightCentre = worldToLight.MultiplyPoint3(worldCentre);
        // A cube of side 2 * radius has the same size for any light or camera direction, which
        // keeps the texel size constant.
        box = MinMaxAABB(lightCentre - Vector3f(radius, radius, radius), lightCentre + Vector3f(radius, radius, radius));
    }
    else
    {
        for (const Vector3f& point : points)
            box.Encapsulate(worldToLight.MultiplyPoint3(point));
    }

    CascadeLightCamera fitted;
    // Tile sizes are raised to at least 1 because the fit divides by them. The result goes to a
    // local first, since the fit may already have written part of it when it returns false.
    if (!FitCascadeLightCamera(box, lightToWorld, axes, static_cast<float>(std::max(data.m_TileWidth, 1)),
            static_cast<float>(std::max(data.m_TileHeight, 1)), data.m_CascadeCount >= 2, data.m_NearPlaneOffset, fitted))
    {
        DisableCascade(cascade);
        return false;
    }
    cascade.m_TexelSizeX = fitted.texelSizeX;
    cascade.m_TexelSizeY = fitted.texelSizeY;
    cascade.m_LightToWorld = fitted.lightToWorld;
    cascade.m_NearPlane = fitted.nearPlane;
    cascade.m_FarPlane = fitted.farPlane;
    cascade.m_Projection = fitted.projection;
    cascade.m_View = fitted.view;
    // The plain projection stays in m_Projection. The depth direction of the device enters only
    // here, and m_ShadowMatrix inherits it.
    cascade.m_ViewProjection = ShadowDepthProjection(cascade.m_Projection, data.m_ReversedZ) * cascade.m_View;
    cascade.m_ShadowMatrix = ShadowScaleAndBias() * cascade.m_ViewProjection;
    cascade.m_Enabled = true;
    return true;
}

void SetupDirectionalCascades(ShadowMapData& data, const SharedLightData& light)
{
    const int32_t count = data.m_CascadeCount;
    // Two cascades lie side by side and four form a 2 by 2 grid; other counts use a single tile. A
    // 2048 by 2048 map gives tiles of 1024 by 2048 for two and 1024 by 1024 for four. The tile
    // size must be set before SetupCascade, which derives the texel size from it.
    data.m_TilesX = count == 2 || count == 4 ? 2 : 1;
    data.m_TilesY = count == 4 ? 2 : 1;
    data.m_TileWidth = data.m_Width / data.m_TilesX;
    data.m_TileHeight = data.m_Height / data.m_TilesY;
    data.m_ProducedCascades = 0;

    const ShadowLightAxes axes = GetShadowLightAxes(light.localToWorld);
    const ShadowCullingContext& camera = data.m_CameraParameters;
    const float range = camera.m_ProjectionFar - camera.m_ProjectionNear;
    // The part of the camera's near-to-far range that receives shadows. Stable fit ends it where
    // the rounded shadow limit meets the frustum's corner ray, close fit at the shadow distance
    // itself. An empty range gives 0, which leaves the cascades disabled.
    const float shadowedFraction = data.m_ShadowProjection == 1
        ? StableFitShadowedFraction(data.m_StableFitMatrices[0], camera)
        : (range > 0.0f ? (camera.m_ShadowDistance - camera.m_ProjectionNear) / range : 0.0f);
    // One buffer serves the cascades in turn; SetupCascade clears it before each close fit.
    dynamic_array<Vector3f> points(kMemTempJobAlloc);

    for (int32_t row = 0; row < data.m_TilesY; ++row)
    {
        for (int32_t column = 0; column < data.m_TilesX; ++column)
        {
            // Cascades are numbered along a row first, then by row. The atlas step at the end
            // recovers row and column from the index by division, so both must keep this order.
            const int32_t index = data.m_ProducedCascades;
            if (index >= kShadowMapMaxCascades)
                break;
            ShadowCascadeData& cascade = data.m_Cascades[index];
            // These defaults stand when the shadowed fraction is too small and SetupCascade is not
            // called, so values of an earlier cascade set-up cannot show through.
            cascade.m_Enabled = false;
            cascade.m_ShadowMatrix.SetIdentity();
            cascade.m_SphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
            cascade.m_SphereRadius = -1e9f;
            if (!data.m_CasterWorldBounds.IsValid())
                DisableCascade(cascade);
            else if (IsShadowedCascadeFraction(shadowedFraction))
                SetupCascade(data, index, axes, shadowedFraction, points);
            // The squared radius; a cascade without a sphere gets (-1e9)^2, which no receiver is beyond.
            data.m_SplitSpheres[index] = Vector4f(cascade.m_SphereCenter.x, cascade.m_SphereCenter.y,
                cascade.m_SphereCenter.z, cascade.m_SphereRadius * cascade.m_SphereRadius);
            // Disabled cascades count too, which keeps the index in step with the tile position.
            ++data.m_ProducedCascades;
        }
    }

    // Which cascades each caster draws into; close fit with one cascade draws every caster there.
    if (!(data.m_ShadowProjection == 0 && count == 1) && !data.m_Parts.empty())
    {
        dynamic_array<ShadowCasterCascades> casters(kMemTempJobAlloc);
        // If the allocation fails, the parts keep the mask of 1 that CollectShadowCasters gave
        // them, which selects cascade 0 alone.
        if (casters.resize_uninitialized(data.m_Parts.size()))
        {
            for (size_t i = 0; i < data.m_Parts.size(); ++i)
            {
                casters[i].m_Bounds = data.m_Parts[i].m_WorldBounds;
                casters[i].m_CascadeMask = data.m_Parts[i].m_CascadeMask;
            }
            ShadowCascadeInfo infos[kShadowMapMaxCascades];
            for (int32_t i = 0; i < data.m_ProducedCascades; ++i)
            {
                const ShadowCascadeData& cascade = data.m_Cascades[i];
                infos[i].m_Enabled = cascade.m_Enabled ? 1 : 0;
                infos[i].m_SphereCenter = cascade.m_SphereCenter;
                infos[i].m_SphereRadius = cascade.m_SphereRadius;
                infos[i].m_Near = cascade.m_SplitNear;
                infos[i].m_Far = cascade.m_SplitFar;
            }
            Matrix4x4f lightRotation;
            // With the light's axes as rows, multiplying a world vector yields its components
            // along right, up and forward, so this is the world-to-light rotation.
            lightRotation.SetAxesAsRows(axes.right, axes.up, axes.forward);
            CullShadowCastersToCascades(casters.data(), static_cast<int32_t>(casters.size()), infos,
                data.m_ProducedCascades, lightRotation, data.m_Direction, camera, kLightDirectional);
            for (size_t i = 0; i < data.m_Parts.size(); ++i)
                data.m_Parts[i].m_CascadeMask = casters[i].m_CascadeMask;
        }
    }

    // Each cascade's tile of the atlas.
    for (int32_t i = 0; i < data.m_ProducedCascades; ++i)
    {
        // A disabled cascade keeps the cleared matrix from SetupShadowMapMatrices.
        if (!data.m_Cascades[i].m_Enabled)
            continue;
        const int32_t row = i / data.m_TilesX;
        const int32_t column = i % data.m_TilesX;
        // Shrinks the 0..1 square to one tile and moves it into place. In a 2 by 2 atlas, cascade
        // 3 has row 1 and column 1, so the point (0.2, 0.4) becomes (0.1 + 0.5, 0.2 + 0.5) = (0.6,
        // 0.7). Depth is untouched.
        Matrix4x4f tile;
        tile.SetIdentity();
        tile.Get(0, 0) = 1.0f / static_cast<float>(data.m_TilesX);
        tile.Get(1, 1) = 1.0f / static_cast<float>(data.m_TilesY);
        tile.Get(0, 3) = static_cast<float>(column) / static_cast<float>(data.m_TilesX);
        tile.Get(1, 3) = static_cast<float>(row) / static_cast<float>(data.m_TilesY);
        data.m_WorldToShadow[i] = tile * data.m_Cascades[i].m_ShadowMatrix;
    }
}
} // namespace

// Normalising removes any scale on the light's transform, which would otherwise stretch texel
// sizes and camera distances. An axis that cannot be normalised falls back to the matching world
// axis.
ShadowLightAxes GetShadowLightAxes(const Matrix4x4f& lightToWorld)
{
    ShadowLightAxes axes;
    axes.right = NormalizeSafe(lightToWorld.GetAxis(0), Vector3f(1.0f, 0.0f, 0.0f));
    axes.up = NormalizeSafe(lightToWorld.GetAxis(1), Vector3f(0.0f, 1.0f, 0.0f));
    axes.forward = NormalizeSafe(lightToWorld.GetAxis(2), Vector3f(0.0f, 0.0f, 1.0f));
    return axes;
}

float ShadowLocalNearPlane(float range, float lightNearPlane)
{
    // The near plane shrinks with short ranges but is never below the light's own setting. Without
    // such a setting, a range of 20 gives 0.1 and a range of 5 gives 0.05; a setting of 0.2 wins
    // over both.
    return std::max(std::min(0.1f, range * 0.01f), lightNearPlane);
}

Matrix4x4f ShadowCubeFaceView(int32_t face, const Vector3f& position)
{
    const float (*rows)[3] = CubeFaceViewAxes[face];
    Matrix4x4f rotation;
    rotation.SetAxesAsRows(Vector3f(rows[0][0], rows[0][1], rows[0][2]), Vector3f(rows[1][0], rows[1][1], rows[1][2]),
        Vector3f(rows[2][0], rows[2][1], rows[2][2]));
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    // The translation applies first, so the rotation turns around the light and not around the
    // world origin.
    return rotation * translation;
}

// Returns the depth, as a fraction of the shadow distance, at which the frustum's corner ray
// leaves the sphere that limits stable-fit shadows. A degenerate projection or far plane returns
// 1, which means the plain shadow distance.
float StableFitShadowReach(const Matrix4x4f& cameraProjection, const ShadowCullingContext& camera)
{
    Matrix4x4f inverse;
    if (!cameraProjection.Invert(inverse))
        return 1.0f;
    // The w of the clip-space corner (1, 1, 1) under the inverse projection. MultiplyPoint3 yields
    // only x, y and z, so the divide is done by hand, and the negated comparisons below also catch
    // NaN.
    const float w = inverse.Get(3, 0) + inverse.Get(3, 1) + inverse.Get(3, 2) + inverse.Get(3, 3);
    if (!(std::fabs(w) > 1e-7f) || !(camera.m_ProjectionFar > 0.0f))
        return 1.0f;
    const Vector3f corner = inverse.MultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f)) / w;
    const float d = Magnitude(corner) / camera.m_ProjectionFar;
    if (!(d > 0.0f))
        return 1.0f;
    const float m = ShadowSphereCenterFraction(camera.m_Orthographic != 0, camera.m_FieldOfView);
    // With the shadow distance as unit, the sphere has its centre at m on the view axis and radius
    // 1 - m. A point at depth s on the corner ray lies s * d from the camera, so s solves d²s² -
    // 2ms + m² = (1 - m)², and this is a quarter of the discriminant. For m = 0.5 and d = 1.25 the
    // root term is 0.25 and the reach (0.5 + 0.5) / 1.5625 = 0.64.
    const float root = m * m + d * d * ((1.0f - m) * (1.0f - m) - m * m);
    // The term turns negative when m is above 0.5 and the corner ray misses the sphere; clamping
    // it to 0 avoids the square root of a negative number.
    return (m + std::sqrt(std::max(root, 0.0f))) / (d * d);
}

float StableFitShadowedFraction(const Matrix4x4f& cameraProjection, const ShadowCullingContext& camera)
{
    const float range = camera.m_ProjectionFar - camera.m_ProjectionNear;
    if (!(range > 0.0f))
        return 0.0f;
    // A reach of 0.64, a shadow distance of 100, near 0.3 and a range of 1000 give 63.7 / 1000 =
    // 0.0637. The result is negative when shadows end before the near plane, which
    // IsShadowedCascadeFraction rejects.
    return (StableFitShadowReach(cameraProjection, camera) * camera.m_ShadowDistance - camera.m_ProjectionNear) / range;
}

bool IsShadowedCascadeFraction(float shadowedFraction)
{
    return shadowedFraction > kShadowMinCascadeFraction;
}

Matrix4x4f CascadeLightOrigin(const MinMaxAABB& casterBounds, const ShadowLightAxes& axes)
{
    // Half the diagonal is the radius of the sphere around the bounds, so stepping back 1.2 times
    // as far puts them in front of the origin for any light direction. Bounds of 6 by 8 by 24 have
    // a diagonal of 26 and a step of 15.6. The bounds must be valid.
    const float halfDiagonal = Magnitude(casterBounds.m_Max - casterBounds.m_Min) * 0.5f;
    Matrix4x4f lightToWorld;
    lightToWorld.SetAxesAndPosition(casterBounds.GetCenter() - axes.forward * (halfDiagonal * kShadowLightCameraDistance),
        axes.right, axes.up, axes.forward);
    return lightToWorld;
}

void StableCascadeSliceSphere(const Matrix4x4f& cameraProjection, float nearFraction, float farFraction, Vector3f& outCenter,
    float& outRadius)
{
    Matrix4x4f inverseProjection;
    // A projection without an inverse falls back to identity, so the corners become those of the
    // clip cube and the sphere stays finite.
    if (!cameraProjection.Invert(inverseProjection))
        inverseProjection.SetIdentity();
    Vector3f corners[kFrustumCornerCount];
    GetFrustumCornersFromMatrix(inverseProjection, corners);
    LerpFrustumCorners(corners, corners, nearFraction, farFraction);
    CalculateStableCascadeSphere(corners, outCenter, outRadius);
}

// Takes a box measured in the space of `origin` and builds an orthographic camera around it,
// looking along the light. On false, `out` holds everything except a usable view, so the caller
// must not take it over.
bool FitCascadeLightCamera(const MinMaxAABB& box, const Matrix4x4f& origin, const ShadowLightAxes& axes, float tileWidth,
    float tileHeight, bool border, float nearPlaneOffset, CascadeLightCamera& out)
{
    float width = box.m_Max.x - box.m_Min.x;
    float height = box.m_Max.y - box.m_Min.y;
    const float depth = box.m_Max.z - box.m_Min.z;
    if (border)
    {
        // A box 100 wide on a tile of 1000 texels grows by 100 / 1000 * 10 = 1 to 101. The texel
        // size is taken after this, because snapping must use the texels of the final projection,
        // here 0.101.
        width += width / tileWidth * kShadowCascadeBorderTexels;
        height += height / tileHeight * kShadowCascadeBorderTexels;
    }
    out.texelSizeX = width / tileWidth;
    out.texelSizeY = height / tileHeight;

    // The light camera moves across the light's axes in whole texels only, so that a moving camera
    // does not make the shadow edges crawl.
    Matrix4x4f lightToWorld = origin;
    const Vector3f centre = lightToWorld.MultiplyPoint3(box.GetCenter());
    const float offsetX = ShadowSnapRemainder(centre, axes.right, out.texelSizeX);
    const float offsetY = ShadowSnapRemainder(centre, axes.up, out.texelSizeY);
    const float halfDepth = depth * 0.5f;
    // Only the right and up axes are snapped, since these span the map's texels; the forward axis
    // carries depth.
    lightToWorld.SetPosition(centre - axes.right * offsetX - axes.up * offsetY -
        axes.forward * (halfDepth * kShadowLightCameraDistance));
    out.lightToWorld = lightToWorld;

    // The offset comes from the quality level or a script: one that is not a finite number pulls
    // nothing rather than making the projection NaN.
    const float offset = std::isfinite(nearPlaneOffset) ? std::max(nearPlaneOffset, 0.0f) : 0.0f;
    // The camera stands 1.2 half depths behind the centre, so planes at 0.1 and 2.3 leave a margin
    // of 0.1 half depths at both ends. For a half depth of 50 that is 5 to 115 from a camera 60
    // back, or 55 either side of the centre. An offset of 2 pulls near to -15, which an
    // orthographic projection allows, and takes in casters closer to the light.
    out.nearPlane = 0.1f * halfDepth - 10.0f * offset;
    out.farPlane = 2.3f * halfDepth;
    out.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, out.nearPlane, out.farPlane);

    // The view looks along the light: its z axis is the light's forward axis turned round.
    Matrix4x4f viewToWorld = lightToWorld;
    viewToWorld.SetColumn(2, -viewToWorld.GetColumn(2));
    return viewToWorld.InvertAffine(out.view);
}

// Expects the four near corners first and the four far corners after them, each group in any
// order.
void CalculateStableCascadeSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    // The sphere through the far corners and the near-plane centre alone leaves the near corners
    // outside it (the near centre is its pole), so the centre goes where the far and the near
    // corners are equally far, kept between the two faces. It depends on the slice's shape only:
    // a camera that moves keeps the radius, and the cascade its texel size.
    Vector3f nearCentre = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f farCentre = Vector3f(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < 4; ++i)
    {
        nearCentre = nearCentre + corners[i] * 0.25f;
        farCentre = farCentre + corners[i + 4] * 0.25f;
    }
    float nearRadius2 = 0.0f;
    float farRadius2 = 0.0f;
    for (int32_t i = 0; i < 4; ++i)
    {
        nearRadius2 = std::max(nearRadius2, SqrMagnitude(corners[i] - nearCentre));
        farRadius2 = std::max(farRadius2, SqrMagnitude(corners[i + 4] - farCentre));
    }
    const Vector3f axis = farCentre - nearCentre;
    const float length2 = SqrMagnitude(axis);
    float t = 1.0f;
    // Equal distance to both corner rings means t²L + n = (1 - t)²L + f, with L the squared length
    // and n and f the squared radii. Length 10 and radii 1 and 2 give t = 103 / 200 = 0.515. For
    // length 2 and radii 1 and 5 the result 3.5 is clamped to 1, which puts the centre on the far
    // face.
    if (length2 > 0.0f)
        t = std::clamp((length2 + farRadius2 - nearRadius2) / (2.0f * length2), 0.0f, 1.0f);
    outCenter = nearCentre + axis * t;
    float radius2 = 0.0f;
    // Measured over the eight corners again, because after clamping, or with an off-centre
    // frustum, the two rings are no longer equally far.
    for (int32_t i = 0; i < kFrustumCornerCount; ++i)
        radius2 = std::max(radius2, SqrMagnitude(corners[i] - outCenter));
    outRadius = std::sqrt(radius2);
}

// Needs a non-null m_Light and a finished caster queue. It appends to m_Entries and m_Parts
// without clearing them, so they have to be empty beforehand.
void CollectShadowCasters(ShadowMapData& data)
{
    const SharedLightData& light = *data.m_Light;
    data.m_Position = light.localToWorld.GetPosition();
    data.m_Direction = GetShadowLightAxes(light.localToWorld).forward;
    data.m_LightType = light.m_Type;
    data.m_Range = light.m_Type == kLightArea ? light.areaRange : light.m_Range;
    data.m_LightShadows = light.m_Shadows.m_Type;
    data.m_Bias = light.m_Shadows.m_Bias;
    data.m_NormalBias = light.m_Shadows.m_NormalBias;

    const bool directional = light.m_Type == kLightDirectional;
    const ShaderReplacement& replacement = data.m_Replacement;
    MinMaxAABB outside;
    data.m_CasterWorldBounds.Init();
    const RenderNodeQueue& queue = data.m_CasterQueue;
    for (uint32_t nodeIndex = 0; nodeIndex < queue.GetNodeCount(); ++nodeIndex)
    {
        const RenderNode& node = queue.GetNode(nodeIndex);
        const AABB& bounds = node.m_RendererData.m_WorldBounds;
        // False for non-directional lights, whose casters therefore all gather in `outside` and
        // reach the record's bounds through the fallback at the end.
        const bool inView = directional && IntersectAABBPlanes(bounds, data.m_CameraParameters.m_FrustumPlanes, 6);
        const uint64_t first = data.m_Entries.size();
        for (int32_t slot = 0; slot < node.m_MaterialCount && node.m_Materials != nullptr; ++slot)
        {
            MaterialSharedState* state = node.m_Materials[slot].m_SharedState;
            Shader* own = state != nullptr ? state->GetShader() : nullptr;
            if (own == nullptr)
                continue;
            // A replacement shader supplies the pass, but the material's own shader still decides
            // which of its sub-shaders matches, if there is one.
            Shader* drawn = replacement.shader != nullptr ? replacement.shader : own;
            const int32_t subShader = FindReplacementSubShader(own, replacement, state);
            int32_t passIndex = 0;
            ShaderPass* pass = subShader >= 0 ? drawn->GetShadowCasterPass(subShader, passIndex) : nullptr;
            if (pass == nullptr || passIndex < 0)
                continue;
            ShadowCasterEntry entry;
            entry.m_SubsetIndex = ShadowCasterSubset(node, slot);
            entry.m_PassIndex = passIndex;
            entry.m_Pass = pass;
            entry.m_Shader = drawn;
            entry.m_Material = state;
            data.m_Entries.push_back(entry);
        }
        // A node without a caster pass gets no part and does not enlarge the bounds, so it cannot
        // cost the cascades resolution.
        if (data.m_Entries.size() == first)
            continue;
        ShadowCasterPart part;
        // Points into the queue's node and is not a copy, so the queue must keep its nodes in
        // place while the parts are in use.
        part.m_WorldBounds = &bounds;
        part.m_NodeIndex = nodeIndex;
        part.m_CascadeMask = 1;
        // The part's entries are the half-open range from m_FirstEntry to m_EndEntry in the shared
        // m_Entries array.
        part.m_FirstEntry = first;
        part.m_EndEntry = data.m_Entries.size();
        data.m_Parts.push_back(part);
        const MinMaxAABB box(bounds);
        if (inView)
            data.m_CasterWorldBounds.Encapsulate(box);
        else
            outside.Encapsulate(box);
    }
    // Directional bounds hold the casters in the view when there are such, else every caster;
    // other lights' hold every caster.
    if (!data.m_CasterWorldBounds.IsValid())
        data.m_CasterWorldBounds = outside;
}

void SetupShadowMapMatrices(ShadowMapData& data)
{
    for (int32_t cascade = 0; cascade < kShadowMapMaxCascades; ++cascade)
    {
        // The cleared matrix sends a point to the near end of the depth range, 0 normally and 1
        // when reversed, so nothing in the map can lie in front of it. Doing this before the early
        // returns gives unused cascades and lights without casters that value.
        data.m_WorldToShadow[cascade].SetZero();
        if (data.m_ReversedZ)
            data.m_WorldToShadow[cascade].Get(2, 3) = 1.0f;
    }
    if (data.m_Parts.empty() || data.m_Light == nullptr)
        return;
    const SharedLightData& light = *data.m_Light;
    const float lightNearPlane = light.m_Shadows.m_NearPlane;
    // A range from a file that is not a positive number makes no projection: nothing is drawn.
    if ((data.m_LightType == kLightPoint || data.m_LightType == kLightSpot) && !(data.m_Range > 0.0f))
        return;
    switch (data.m_LightType)
    {
    case kLightPoint:
        SetupPointLightFaces(data, lightNearPlane);
        break;
    case kLightSpot:
        SetupSpotLight(data, light, lightNearPlane);
        break;
    case kLightDirectional:
        SetupDirectionalCascades(data, light);
        break;
    default:
        break;
    }
}

void ShadowMapSetupJob(void* userData)
{
    ShadowMapData& data = *static_cast<ShadowMapData*>(userData);
    if (data.m_Light == nullptr)
        return;
    // The matrices need the bounds, parts, direction and range that this call fills in, so it must
    // come first.
    CollectShadowCasters(data);
    SetupShadowMapMatrices(data);
}
