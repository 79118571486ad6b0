#pragma once
// The shadow cameras a scriptable pipeline draws a visible light's shadow maps with: one per
// directional cascade, the spot light's, and one per point-light cube face, with the planes and
// sphere that its casters are culled with for that split. They are the render loops' own shadow
// cameras (ShadowMapSetupJob.h), so both paths shadow a scene alike. Light indices count the
// results' visible lights, on and off screen together. Main thread.
//
// Each operation first writes identity matrices and split data without planes or sphere, and
// answers false, logging nothing, when the light is not a shadow-casting visible light of its type
// or the split asked for does not exist.
#include <cstdint>

class Matrix4x4f;
struct CullResults;
struct ShadowSplitData;
struct Vector3f;

/// Cascade `splitIndex` of `splitCount` (at most 4), the inner split ratios in `splitRatio` (x, y, z
/// as needed), on a map of `shadowResolution` texels; false also without shadow culling input, when
/// the light's casters were all culled (an orthographic -1..1, 0.1..10 projection then) or when the
/// shadow distance leaves nothing to shadow.
bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, int32_t splitIndex,
    int32_t splitCount, const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split);
bool ComputeSpotShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split);
/// Cube face `cubeFace` (0 to 5) through 90 + `fieldOfViewBias` degrees, with the face's four planes.
bool ComputePointShadowMatricesAndCullingPrimitives(CullResults& results, int32_t lightIndex, int32_t cubeFace,
    float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split);

/// The four culling planes of a point light's cube face (0 to 5) through `position`.
void GetCubeFaceCullingPlanes(int32_t cubeFace, const Vector3f& position, ShadowSplitData& split);
