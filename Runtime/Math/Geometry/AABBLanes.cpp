/*
 * Tests four boxes at once against a list, spreading one list box over all lanes per step and
 * stopping at the first hit.
 */
#include "Runtime/Math/Geometry/AABBLanes.h"

#include <immintrin.h>

#include "Runtime/Math/Geometry/AABB.h"

bool AnyLaneOverlapsAABB(const AABBLanes& lanes, const AABB* boxes, size_t count)
{
    // Aligned loads, valid through the alignas(16) of AABBLanes.
    const __m128 centreX = _mm_load_ps(lanes.centreX);
    const __m128 centreY = _mm_load_ps(lanes.centreY);
    const __m128 centreZ = _mm_load_ps(lanes.centreZ);
    const __m128 extentX = _mm_load_ps(lanes.extentX);
    const __m128 extentY = _mm_load_ps(lanes.extentY);
    const __m128 extentZ = _mm_load_ps(lanes.extentZ);
    // Only the sign bit is set, so andnot with it clears the sign and yields the absolute value.
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        // |c1 − c2| ≤ e1 + e2 per axis; the ordered comparison is false for NaN.
        const __m128 x = _mm_cmple_ps(_mm_andnot_ps(signBit, _mm_sub_ps(centreX, _mm_set1_ps(box.m_Center.x))),
            _mm_add_ps(extentX, _mm_set1_ps(box.m_Extent.x)));
        const __m128 y = _mm_cmple_ps(_mm_andnot_ps(signBit, _mm_sub_ps(centreY, _mm_set1_ps(box.m_Center.y))),
            _mm_add_ps(extentY, _mm_set1_ps(box.m_Extent.y)));
        const __m128 z = _mm_cmple_ps(_mm_andnot_ps(signBit, _mm_sub_ps(centreZ, _mm_set1_ps(box.m_Center.z))),
            _mm_add_ps(extentZ, _mm_set1_ps(box.m_Extent.z)));
        // The masks are combined lane by lane, so one and the same box has to pass all three axes;
        // x from one lane and y from another do not add up to a hit.
        if (_mm_movemask_ps(_mm_and_ps(x, _mm_and_ps(y, z))) != 0)
            return true;
    }
    return false;
}
