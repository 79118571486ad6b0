#pragma once
// Culling geometry derived from matrices: the frustum planes of a view-projection matrix, the
// frustum corners of its inverse and depth slices of them (shadow cascades), bounding spheres of
// such slices, and the pyramid and bounding sphere of a spot light's cone.
// Pure functions without state, no allocation: any thread.
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Plane;
struct Sphere;

/// Positions of the six planes ExtractProjectionPlanes writes.
enum FrustumPlaneIndex
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight = 1,
    kFrustumPlaneBottom = 2,
    kFrustumPlaneTop = 3,
    kFrustumPlaneNear = 4,
    kFrustumPlaneFar = 5,
    kFrustumPlaneCount = 6,
};

/// Number of frustum corners: near face 0-3, far face 4-7, each walked (-1,-1), (1,-1), (1,1), (-1,1).
constexpr int kFrustumCornerCount = 8;

/// The six planes (left, right, bottom, top, near, far) of `matrix`, unit normals pointing inward.
/// A plane with a zero normal comes out non-finite.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane outPlanes[6]);
/// The images of the eight clip-space cube corners under `matrix` (an inverse view-projection gives
/// world space); a corner whose |w| is 1e-7 or less comes out as (0, 0, 0).
void GetFrustumCornersFromMatrix(const Matrix4x4f& matrix, Vector3f outCorners[8]);
/// The slice between depth fractions nearT and farT (not clamped) of the frustum `corners`;
/// `outResult` may be `corners`.
void LerpFrustumCorners(const Vector3f corners[8], Vector3f outResult[8], float nearT, float farT);
/// The sphere through four points; coplanar points give non-finite output.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
/// A sphere holding the frustum slice `corners`, from its corners 0, 3, 5 and 7.
void CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
/// The apex and the four base corners of a spot light's pyramid: the cone of `matrix` (apex at the
/// local origin, axis +z) `range` long with a square base of half-width range / k.
void CalculateSpotLightPyramid(const Matrix4x4f& matrix, Vector3f outPoints[5], float range, float k);
/// The sphere through the apex and the base rim of the cone of `matrix`, `range` long with base
/// radius range / k.
void CalculateConeBoundingSphere(const Matrix4x4f& matrix, Sphere& outSphere, float range, float k);
