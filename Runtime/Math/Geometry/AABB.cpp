/*
 * Answers point, containment and corner queries on the three box types and computes the
 * axis-aligned box around a transformed box or point set. A centre/extent box is transformed in
 * one of two ways: move the centre and widen the extent by the matrix rows, or send all eight
 * corners through the matrix and take their minimum and maximum. The box transforms write their
 * result only after reading their inputs, so the output may be the input box.
 */
#include "Runtime/Math/Geometry/AABB.h"

#include <cmath>

#include <immintrin.h> // SSE2, present on every x86-64 processor

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

// Constant initialisation is enforced at compile time, so static initialisers of other units may
// read this whatever the start-up order.
constinit const AABB AABB::zero{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};

namespace
{
// Each product taken by magnitude, so a mirroring matrix still yields a non-negative extent. The
// result is built from its three values: written element by element into the returned vector,
// they went through memory as single floats and came back as one wider load, which the processor
// cannot forward from the stores, a stall on every box transformed. For the same reason a 4x4
// matrix is read in place rather than copied into a 3x3 one first.
template <typename Matrix>
Vector3f RotatedAABBExtent(const Matrix& r, const Vector3f& e)
{
    // Extent along output axis i: the half sizes weighted by the magnitudes of row i. For a
    // quarter turn about z, row 0 is (0, -1, 0), so extent (1, 2, 3) gives 2 for x and (2, 1, 3)
    // as a whole.
    const auto row = [&r, &e](int i) {
        return std::fabs(r.Get(i, 0) * e.x) + std::fabs(r.Get(i, 1) * e.y) + std::fabs(r.Get(i, 2) * e.z);
    };
    return Vector3f(row(0), row(1), row(2));
}

// Takes the three floats by name, so nothing past v.z is read; w fills the fourth lane.
__m128 LoadAABBVector(const Vector3f& v, float w)
{
    return _mm_setr_ps(v.x, v.y, v.z, w);
}

Vector3f StoreAABBVector(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}
} // namespace

void AABB::GetClosestPoint(const Vector3f& point, Vector3f& outClosest, float& outSqrDistance) const
{
    // d is the point relative to the centre. Each axis is clamped to [-e, e] on its own, and the
    // part cut off adds its square to the distance: with e = 1 and d = 3 the gap is 2, 4 is added
    // and d becomes 1.
    Vector3f d = point - m_Center;
    float sqrDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float e = m_Extent[axis];
        // Both tests are false for a NaN coordinate, which then stays unclamped.
        if (-e > d[axis])
        {
            const float gap = d[axis] + e;
            sqrDistance += gap * gap;
            d[axis] = -e;
        }
        else if (d[axis] > e)
        {
            const float gap = d[axis] - e;
            sqrDistance += gap * gap;
            d[axis] = e;
        }
    }
    if (sqrDistance == 0.0f)
    {
        // Inside or on the box: the caller's point comes back bit for bit, not centre + d rounded.
        outClosest = point;
        outSqrDistance = 0.0f;
        return;
    }
    outClosest = m_Center + d;
    outSqrDistance = sqrDistance;
}

float AABB::SqrDistance(const Vector3f& point) const
{
    const __m128 e = LoadAABBVector(m_Extent, 0.0f);
    const __m128 d = _mm_sub_ps(LoadAABBVector(point, 0.0f), LoadAABBVector(m_Center, 0.0f));
    const __m128 negativeE = _mm_sub_ps(_mm_setzero_ps(), e);
    const __m128 below = _mm_add_ps(d, e);
    const __m128 above = _mm_sub_ps(d, e);
    // Each mask keeps the squared gap where the point lies beyond that face and zeroes it
    // elsewhere. With a non-negative extent a lane passes at most one of the two tests; NaN passes
    // neither and adds 0.
    const __m128 belowPart = _mm_and_ps(_mm_cmplt_ps(d, negativeE), _mm_mul_ps(below, below));
    const __m128 abovePart = _mm_and_ps(_mm_cmpgt_ps(d, e), _mm_mul_ps(above, above));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(belowPart, abovePart));
    // The fourth lane is left out; x, y, z are summed in the order GetClosestPoint uses.
    return lanes[0] + lanes[1] + lanes[2];
}

void AABB::GetVertices(Vector3f outCorners[8]) const
{
    const Vector3f lo = m_Center - m_Extent;
    const Vector3f hi = m_Center + m_Extent;
    // Index 5 is binary 101, hence hi.x, lo.y, hi.z. MinMaxAABB::GetVertices swaps corners 2 and
    // 3, and 6 and 7, so an index does not carry over from one type to the other.
    outCorners[0] = Vector3f(lo.x, lo.y, lo.z);
    outCorners[1] = Vector3f(hi.x, lo.y, lo.z);
    outCorners[2] = Vector3f(lo.x, hi.y, lo.z);
    outCorners[3] = Vector3f(hi.x, hi.y, lo.z);
    outCorners[4] = Vector3f(lo.x, lo.y, hi.z);
    outCorners[5] = Vector3f(hi.x, lo.y, hi.z);
    outCorners[6] = Vector3f(lo.x, hi.y, hi.z);
    outCorners[7] = Vector3f(hi.x, hi.y, hi.z);
}

bool AABB::Contains(const Vector3f& point) const
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Tests for being outside, so a NaN coordinate, for which both comparisons are false, does
        // not reject the point.
        if (m_Center[axis] - m_Extent[axis] > point[axis] || point[axis] > m_Center[axis] + m_Extent[axis])
            return false;
    }
    return true;
}

bool AABB::IsInside(const AABB& outer) const
{
    const Vector3f innerMin = GetMin();
    const Vector3f innerMax = GetMax();
    const Vector3f outerMin = outer.GetMin();
    const Vector3f outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        // Negated as a whole so that a NaN bound, which fails its comparison, makes the box count
        // as not inside.
        if (!(innerMin[axis] >= outerMin[axis] && innerMax[axis] <= outerMax[axis]))
            return false;
    }
    return true;
}

// Reversed infinities are the neutral start for Min and Max: the first point encapsulated becomes
// both corners, and IsValid is false until then.
MinMaxAABB::MinMaxAABB() : m_Min(Vector3f::infinity), m_Max(-Vector3f::infinity)
{
}

void MinMaxAABB::Init()
{
    m_Min = Vector3f::infinity;
    m_Max = -Vector3f::infinity;
}

void MinMaxAABB::GetVertices(Vector3f outCorners[8]) const
{
    outCorners[0] = Vector3f(m_Min.x, m_Min.y, m_Min.z);
    outCorners[1] = Vector3f(m_Max.x, m_Min.y, m_Min.z);
    outCorners[2] = Vector3f(m_Max.x, m_Max.y, m_Min.z);
    outCorners[3] = Vector3f(m_Min.x, m_Max.y, m_Min.z);
    outCorners[4] = Vector3f(m_Min.x, m_Min.y, m_Max.z);
    outCorners[5] = Vector3f(m_Max.x, m_Min.y, m_Max.z);
    outCorners[6] = Vector3f(m_Max.x, m_Max.y, m_Max.z);
    outCorners[7] = Vector3f(m_Min.x, m_Max.y, m_Max.z);
}

bool MinMaxAABB::Contains(const Vector3f& point) const
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_Min[axis] > point[axis] || point[axis] > m_Max[axis])
            return false;
    }
    return true;
}

void BoundsInt::GetVertices(Int4 outCorners[8]) const
{
    // The fourth lane is 0 in both operands, so w comes out as 0. For position (2, 3, 4) and size
    // (10, 20, 30), corner 5 picks x and z and gives (12, 3, 34).
    const __m128i lo = _mm_setr_epi32(m_Position.x, m_Position.y, m_Position.z, 0);
    const __m128i size = _mm_setr_epi32(m_Size.x, m_Size.y, m_Size.z, 0);
    for (int corner = 0; corner < 8; ++corner)
    {
        // Lane mask of the axes on the positive side: bit 0 x, bit 1 y, bit 2 z.
        const __m128i pick = _mm_setr_epi32(-(corner & 1), -((corner >> 1) & 1), -((corner >> 2) & 1), 0);
        // Wrap-around addition, as the integer lanes compute it.
        _mm_store_si128(reinterpret_cast<__m128i*>(&outCorners[corner]), _mm_add_epi32(lo, _mm_and_si128(size, pick)));
    }
}

bool BoundsInt::Contains(const Int4& point) const
{
    const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(&point));
    const __m128i lo = _mm_setr_epi32(m_Position.x, m_Position.y, m_Position.z, 0);
    const __m128i hi = _mm_add_epi32(lo, _mm_setr_epi32(m_Size.x, m_Size.y, m_Size.z, 0));
    // A lane is all ones where the point is below lo or above hi. Both tests are strict, so with
    // position 0 and size 3 the coordinate 3 is still inside and 4 is not.
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(lo, p), _mm_cmpgt_epi32(p, hi));
    // The w lane of the point is ignored.
    return (_mm_movemask_ps(_mm_castsi128_ps(outside)) & 7) == 0;
}

bool BoundsInt::IsInside(const BoundsInt& outer) const
{
    const __m128i innerLo = _mm_setr_epi32(m_Position.x, m_Position.y, m_Position.z, 0);
    const __m128i innerHi = _mm_add_epi32(innerLo, _mm_setr_epi32(m_Size.x, m_Size.y, m_Size.z, 0));
    const __m128i outerLo = _mm_setr_epi32(outer.m_Position.x, outer.m_Position.y, outer.m_Position.z, 0);
    const __m128i outerHi = _mm_add_epi32(outerLo, _mm_setr_epi32(outer.m_Size.x, outer.m_Size.y, outer.m_Size.z, 0));
    // The same strict tests as in Contains, applied to the two corners of the inner box; equal
    // corners set no bit.
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(outerLo, innerLo), _mm_cmpgt_epi32(innerHi, outerHi));
    return (_mm_movemask_ps(_mm_castsi128_ps(outside)) & 7) == 0;
}

void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& outResult)
{
    // Translation acts on the centre alone, since RotatedAABBExtent reads just columns 0 to 2.
    // Both values must be complete before the first write, or an outResult that is box itself
    // would be overwritten while still needed.
    const Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    const Vector3f extent = RotatedAABBExtent(matrix, box.m_Extent);
    outResult.m_Center = center;
    outResult.m_Extent = extent;
}

void TransformAABBByQuaternion(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outResult)
{
    const Matrix3x3f r = QuaternionToMatrix(rotation);
    const Vector3f center = r.MultiplyVector3(box.m_Center) + position;
    const Vector3f extent = RotatedAABBExtent(r, box.m_Extent);
    outResult.m_Center = center;
    outResult.m_Extent = extent;
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outResult)
{
    // The conjugate is the inverse only for a unit quaternion. Going there and back does not
    // restore the box: at 45 degrees about z, x and y extents of 1 grow to about 1.414 and then to
    // 2.
    const Matrix3x3f r = QuaternionToMatrix(Conjugate(rotation));
    const Vector3f center = r.MultiplyVector3(box.m_Center - position);
    const Vector3f extent = RotatedAABBExtent(r, box.m_Extent);
    outResult.m_Center = center;
    outResult.m_Extent = extent;
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& outResult)
{
    Vector3f corners[8];
    box.GetVertices(corners);
    // Starts from the empty box so that the first corner sets both bounds. For a finite box the
    // outcome matches TransformAABB up to rounding, with eight point transforms instead of one.
    Vector3f minimum = Vector3f::infinity;
    Vector3f maximum = -Vector3f::infinity;
    for (const Vector3f& corner : corners)
    {
        const Vector3f p = matrix.MultiplyPoint3(corner);
        minimum = Min(minimum, p);
        maximum = Max(maximum, p);
    }
    outResult.m_Center = (minimum + maximum) * 0.5f;
    outResult.m_Extent = (maximum - minimum) * 0.5f;
}

void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& outResult)
{
    Vector3f corners[8];
    box.GetVertices(corners);
    Vector3f minimum = Vector3f::infinity;
    Vector3f maximum = -Vector3f::infinity;
    for (const Vector3f& corner : corners)
    {
        const Vector3f p = matrix.MultiplyPoint3(corner);
        minimum = Min(minimum, p);
        maximum = Max(maximum, p);
    }
    outResult.m_Min = minimum;
    outResult.m_Max = maximum;
}

void CalculateBoundsOfPoints(AABB& outBox, const Matrix4x4f& matrix, const Vector3f* points, size_t count)
{
    // Answered separately because the untouched start values below would give infinity plus
    // -infinity, a NaN centre.
    if (count == 0 || points == nullptr)
    {
        outBox.m_Center = Vector3f::zero;
        outBox.m_Extent = Vector3f::infinity;
        return;
    }

    // Built on first use rather than at static initialisation, so the start-up order of the
    // constants' unit does not matter.
    static const __m128 kBoundsStartMinimum = LoadAABBVector(Vector3f::infinity, 1.0f);
    static const __m128 kBoundsStartMaximum = LoadAABBVector(-Vector3f::infinity, 1.0f);
    __m128 minimum = kBoundsStartMinimum;
    __m128 maximum = kBoundsStartMaximum;

    // Within the tolerance the matrix counts as the identity and the points are used
    // untransformed, which saves the multiplications.
    if (matrix.IsIdentity(1e-5f))
    {
        for (size_t i = 0; i < count; ++i)
        {
            const __m128 p = LoadAABBVector(points[i], 1.0f);
            minimum = _mm_min_ps(minimum, p);
            maximum = _mm_max_ps(maximum, p);
        }
    }
    else
    {
        // The matrix is stored by columns, so c3 is the translation and a point becomes c0 * x +
        // c1 * y + c2 * z + c3, with no division by w. The unaligned loads ask nothing of the
        // matrix's alignment.
        const __m128 c0 = _mm_loadu_ps(matrix.m_Data + 0);
        const __m128 c1 = _mm_loadu_ps(matrix.m_Data + 4);
        const __m128 c2 = _mm_loadu_ps(matrix.m_Data + 8);
        const __m128 c3 = _mm_loadu_ps(matrix.m_Data + 12);
        for (size_t i = 0; i < count; ++i)
        {
            __m128 p = _mm_mul_ps(c0, _mm_set1_ps(points[i].x));
            p = _mm_add_ps(p, _mm_mul_ps(c1, _mm_set1_ps(points[i].y)));
            p = _mm_add_ps(p, _mm_mul_ps(c2, _mm_set1_ps(points[i].z)));
            p = _mm_add_ps(p, c3);
            minimum = _mm_min_ps(minimum, p);
            maximum = _mm_max_ps(maximum, p);
        }
    }

    const __m128 half = _mm_set1_ps(0.5f);
    // Points (1, 0, 0) and (3, 4, 0) under the identity give centre (2, 2, 0) and extent (1, 2,
    // 0); StoreAABBVector drops the w lane.
    outBox.m_Center = StoreAABBVector(_mm_mul_ps(_mm_add_ps(minimum, maximum), half));
    outBox.m_Extent = StoreAABBVector(_mm_mul_ps(_mm_sub_ps(maximum, minimum), half));
}
