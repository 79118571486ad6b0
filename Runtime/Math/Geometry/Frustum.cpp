#include "Runtime/Math/Geometry/Frustum.h"

#include <cmath>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Below this |w| a corner lies at infinity (or the matrix is degenerate) and is written as the origin.
constexpr float kFrustumCornerMinW = 1e-7f;

// Clip-space cube corners: the near face (z = -1) and then the far face, each walked in the same turn.
constexpr float kFrustumClipCorners[kFrustumCornerCount][3] = {
    {-1.0f, -1.0f, -1.0f}, {1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f},
    {-1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f},
};

Plane FrustumRowCombination(const Matrix4x4f& m, int row, float sign)
{
    Plane plane(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1), m.Get(3, 2) + sign * m.Get(row, 2),
        m.Get(3, 3) + sign * m.Get(row, 3));
    plane.NormalizeUnsafe();
    return plane;
}
} // namespace

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane outPlanes[6])
{
    // r3 + r0 = r3 + 1 * r0 and r3 - r0 = r3 + (-1) * r0 are exact, so one helper serves both signs.
    outPlanes[kFrustumPlaneLeft] = FrustumRowCombination(matrix, 0, 1.0f);
    outPlanes[kFrustumPlaneRight] = FrustumRowCombination(matrix, 0, -1.0f);
    outPlanes[kFrustumPlaneBottom] = FrustumRowCombination(matrix, 1, 1.0f);
    outPlanes[kFrustumPlaneTop] = FrustumRowCombination(matrix, 1, -1.0f);
    outPlanes[kFrustumPlaneNear] = FrustumRowCombination(matrix, 2, 1.0f);
    outPlanes[kFrustumPlaneFar] = FrustumRowCombination(matrix, 2, -1.0f);
}

void GetFrustumCornersFromMatrix(const Matrix4x4f& matrix, Vector3f outCorners[8])
{
    for (int corner = 0; corner < kFrustumCornerCount; ++corner)
    {
        const float sx = kFrustumClipCorners[corner][0];
        const float sy = kFrustumClipCorners[corner][1];
        const float sz = kFrustumClipCorners[corner][2];
        const float w = sx * matrix.Get(3, 0) + sy * matrix.Get(3, 1) + sz * matrix.Get(3, 2) + matrix.Get(3, 3);
        if (!(std::fabs(w) > kFrustumCornerMinW))
        {
            outCorners[corner] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        const float invW = 1.0f / w;
        for (int row = 0; row < 3; ++row)
            outCorners[corner][row] =
                (sx * matrix.Get(row, 0) + sy * matrix.Get(row, 1) + sz * matrix.Get(row, 2) + matrix.Get(row, 3)) * invW;
    }
}

void LerpFrustumCorners(const Vector3f corners[8], Vector3f outResult[8], float nearT, float farT)
{
    for (int k = 0; k < 4; ++k)
    {
        // Both inputs are read before either output is written, so the slice may overwrite its source.
        const Vector3f nearCorner = corners[k];
        const Vector3f farCorner = corners[k + 4];
        outResult[k] = nearCorner * (1.0f - nearT) + farCorner * nearT;
        outResult[k + 4] = nearCorner * (1.0f - farT) + farCorner * farT;
    }
}

void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius)
{
    float q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = points[k].x * points[k].x + points[k].y * points[k].y + points[k].z * points[k].z;
    const Vector3f& p0 = points[0];
    const Vector3f& p1 = points[1];
    const Vector3f& p2 = points[2];
    const Vector3f& p3 = points[3];

    const float a = Matrix4x4f(p0.x, p0.y, p0.z, 1.0f, p1.x, p1.y, p1.z, 1.0f, p2.x, p2.y, p2.z, 1.0f, p3.x, p3.y, p3.z, 1.0f)
                        .GetDeterminant();
    const float dx = Matrix4x4f(q[0], p0.y, p0.z, 1.0f, q[1], p1.y, p1.z, 1.0f, q[2], p2.y, p2.z, 1.0f, q[3], p3.y, p3.z, 1.0f)
                         .GetDeterminant();
    const float dy = Matrix4x4f(p0.x, q[0], p0.z, 1.0f, p1.x, q[1], p1.z, 1.0f, p2.x, q[2], p2.z, 1.0f, p3.x, q[3], p3.z, 1.0f)
                         .GetDeterminant();
    const float dz = Matrix4x4f(p0.x, p0.y, q[0], 1.0f, p1.x, p1.y, q[1], 1.0f, p2.x, p2.y, q[2], 1.0f, p3.x, p3.y, q[3], 1.0f)
                         .GetDeterminant();
    const float c = Matrix4x4f(q[0], p0.x, p0.y, p0.z, q[1], p1.x, p1.y, p1.z, q[2], p2.x, p2.y, p2.z, q[3], p3.x, p3.y, p3.z)
                        .GetDeterminant();

    const double aWide = a;
    const Vector3f center(static_cast<float>(static_cast<double>(dx) * 0.5 / aWide),
        static_cast<float>(static_cast<double>(dy) * 0.5 / aWide), static_cast<float>(static_cast<double>(dz) * 0.5 / aWide));
    outCenter = center;
    outRadius = std::sqrt(SqrMagnitude(center) - c / a);
}

void CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f p0 = corners[0];
    const Vector3f p1 = corners[3];
    const Vector3f p2 = corners[5];
    const Vector3f p3 = corners[7];

    // A slice whose far face dominates is held by the sphere on the far diagonal, one whose near
    // face dominates by the sphere on the near diagonal; only a slice in between needs the sphere
    // through all four.
    Vector3f center = (p2 + p3) / 2.0f;
    float sqrRadius = SqrMagnitude(p2 - center);
    if (sqrRadius >= SqrMagnitude(p0 - center) && sqrRadius >= SqrMagnitude(p1 - center))
    {
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return;
    }

    center = (p0 + p1) / 2.0f;
    sqrRadius = SqrMagnitude(p0 - center);
    if (sqrRadius >= SqrMagnitude(p2 - center) && sqrRadius >= SqrMagnitude(p3 - center))
    {
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return;
    }

    const Vector3f points[4] = {p0, p1, p2, p3};
    CalculateSphereFrom4Points(points, outCenter, outRadius);
}

void CalculateSpotLightPyramid(const Matrix4x4f& matrix, Vector3f outPoints[5], float range, float k)
{
    const float r = range / k;
    outPoints[0] = Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    outPoints[1] = matrix.MultiplyPoint3(Vector3f(-r, -r, range));
    outPoints[2] = matrix.MultiplyPoint3(Vector3f(r, -r, range));
    outPoints[3] = matrix.MultiplyPoint3(Vector3f(r, r, range));
    outPoints[4] = matrix.MultiplyPoint3(Vector3f(-r, r, range));
}

void CalculateConeBoundingSphere(const Matrix4x4f& matrix, Sphere& outSphere, float range, float k)
{
    const float baseRadius = range / k;
    // The centre lies on the axis at the distance d equal from the apex and from the base rim:
    // d^2 = (range - d)^2 + baseRadius^2.
    const float d = (range * range + baseRadius * baseRadius) / (2.0f * range);
    const Vector3f axis(matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2));
    const Vector3f apex(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    outSphere.m_Center = axis * d + apex;
    outSphere.m_Radius = d;
}
