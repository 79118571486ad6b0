#include "Runtime/Math/Geometry/LightScreenBounds.h"

#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/ConvexClipping.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
Vector3f LightScreenBoundsProject(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (!(std::fabs(w) > 1e-7f))
        return Vector3f::zero;
    const float inverseW = 1.0f / w;
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)) *
           inverseW;
}

// Only the screen rectangle is clamped; depth stays free for the caller's near/far use.
void ClampLightScreenBounds(MinMaxAABB& box)
{
    if (box.m_Min.x < -1.0f)
        box.m_Min.x = -1.0f;
    if (box.m_Min.y < -1.0f)
        box.m_Min.y = -1.0f;
    if (box.m_Max.x > 1.0f)
        box.m_Max.x = 1.0f;
    if (box.m_Max.y > 1.0f)
        box.m_Max.y = 1.0f;
}
} // namespace

void CalculateProjectedBoundsOfClippedFaces(const Vector3f* vertices, const uint8_t* faceCounts, int faceCount, const Plane& plane,
                                            const Matrix4x4f& matrix, MinMaxAABB& box)
{
    Vector3f clipped[kProjectedBoundsMaxClippedVertices];
    Vector3f crossings[kProjectedBoundsMaxClippedVertices];
    int clippedTotal = 0;
    int crossingCount = 0;
    int faceStart = 0;
    for (int face = 0; face < faceCount; ++face)
    {
        const uint8_t count = faceCounts[face];
        // A convex face gains at most one vertex and crosses the plane at most twice; any face is bounded
        // by twice its count. Faces that would not fit are skipped so the stack buffers never overflow.
        const bool fits = clippedTotal + 2 * count <= kProjectedBoundsMaxClippedVertices &&
                          crossingCount + count <= kProjectedBoundsMaxClippedVertices;
        if (fits)
        {
            uint8_t clippedCount = 0;
            ClipPolygonByPlane(count, vertices + faceStart, plane, clippedCount, clipped + clippedTotal, crossingCount, crossings);
            clippedTotal += clippedCount;
        }
        faceStart += count;
    }

    for (int i = 0; i < clippedTotal; ++i)
    {
        const Vector3f projected = LightScreenBoundsProject(matrix, clipped[i]);
        box.m_Min = Min(box.m_Min, projected);
        box.m_Max = Max(box.m_Max, projected);
    }

    ClampLightScreenBounds(box);
}

bool CalculateProjectedBoundsOfPointsInFront(const Vector3f* points, int count, const Plane& plane, const Matrix4x4f& matrix,
                                             MinMaxAABB& box)
{
    // Min and max of values that are all numbers do not depend on their order or repeats, so the
    // corners give the bounds of the faces' vertices bit for bit; anything else takes the clipping.
    MinMaxAABB grown = box;
    for (int i = 0; i < count; ++i)
    {
        const float distance = plane.GetDistanceToPoint(points[i]);
        if (!(distance >= 0.0f) || !std::isfinite(distance))
            return false;
        const Vector3f projected = LightScreenBoundsProject(matrix, points[i]);
        if (std::isnan(projected.x) || std::isnan(projected.y) || std::isnan(projected.z))
            return false;
        grown.m_Min = Min(grown.m_Min, projected);
        grown.m_Max = Max(grown.m_Max, projected);
    }
    ClampLightScreenBounds(grown);
    box = grown;
    return true;
}
