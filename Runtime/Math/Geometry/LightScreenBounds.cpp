#include "Runtime/Math/Geometry/LightScreenBounds.h"

#include <cmath>

#include <emmintrin.h>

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
    // A corner's four rows are worked out side by side: column by column, the same products and
    // sums in the same order as LightScreenBoundsProject, and minps / maxps pick as Min and Max do.
    const __m128 column0 = _mm_loadu_ps(matrix.m_Data);
    const __m128 column1 = _mm_loadu_ps(matrix.m_Data + 4);
    const __m128 column2 = _mm_loadu_ps(matrix.m_Data + 8);
    const __m128 column3 = _mm_loadu_ps(matrix.m_Data + 12);
    __m128 low = _mm_setr_ps(box.m_Min.x, box.m_Min.y, box.m_Min.z, 0.0f);
    __m128 high = _mm_setr_ps(box.m_Max.x, box.m_Max.y, box.m_Max.z, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[i];
        const float distance = plane.GetDistanceToPoint(p);
        if (!(distance >= 0.0f) || !std::isfinite(distance))
            return false;
        const __m128 rows = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(column0, _mm_set1_ps(p.x)),
                                                                _mm_mul_ps(column1, _mm_set1_ps(p.y))),
                                                     _mm_mul_ps(column2, _mm_set1_ps(p.z))),
                                          column3);
        const float w = _mm_cvtss_f32(_mm_shuffle_ps(rows, rows, _MM_SHUFFLE(3, 3, 3, 3)));
        __m128 projected = _mm_setzero_ps();
        if (std::fabs(w) > 1e-7f)
            projected = _mm_mul_ps(rows, _mm_set1_ps(1.0f / w));
        if ((_mm_movemask_ps(_mm_cmpunord_ps(projected, projected)) & 7) != 0)
            return false;
        low = _mm_min_ps(low, projected);
        high = _mm_max_ps(high, projected);
    }
    alignas(16) float lowLanes[4];
    alignas(16) float highLanes[4];
    _mm_store_ps(lowLanes, low);
    _mm_store_ps(highLanes, high);
    MinMaxAABB grown(Vector3f(lowLanes[0], lowLanes[1], lowLanes[2]), Vector3f(highLanes[0], highLanes[1], highLanes[2]));
    ClampLightScreenBounds(grown);
    box = grown;
    return true;
}
