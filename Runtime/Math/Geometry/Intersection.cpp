#include "Runtime/Math/Geometry/Intersection.h"

#include <cmath>
#include <cstddef>
#include <emmintrin.h> // SSE2: the structure-of-arrays plane tests, four planes per step

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// Every plane test, scalar or four-lane, evaluates the same two sums in the same order:
//   distance = ((n.x c.x + n.y c.y) + n.z c.z) + d and radius = (|n.x| e.x + |n.y| e.y) + |n.z| e.z,
// and rejects on distance + radius < 0. Float addition is commutative, so this is bit for bit the
// textbook radius + distance, and the four-lane path can never disagree with the scalar one: a
// plane set converted to blocks culls exactly what the plain array culls.

namespace
{
// Non-uniform scale bit of the Transform's type bits.
constexpr uint32_t kIntersectNonUniformScaleBit = 2;
// Above this largest cosine between two unit axes the box counts as sheared.
constexpr float kIntersectSkewTolerance = 1e-4f;
// Face normals of a sheared box shorter than this are dropped.
constexpr float kIntersectNormalLengthTolerance = 1e-5f;

inline bool IsAABBBehindPlane(const Vector3f& center, const Vector3f& extent, const Plane& plane)
{
    const Vector3f& n = plane.m_Normal;
    const float distance = n.x * center.x + n.y * center.y + n.z * center.z + plane.m_Distance;
    const float radius = std::fabs(n.x) * extent.x + std::fabs(n.y) * extent.y + std::fabs(n.z) * extent.z;
    return distance + radius < 0.0f;
}

// The four-lane plane tests look at two blocks (eight planes, a whole frustum) between branches.
// Whether a box in a scene is culled is close to a coin toss, so a branch after every block
// mispredicts on about every other box and costs far more than the second block's arithmetic;
// the result is the same, and sets of more than eight planes still stop at the first pair of
// blocks that rejects.

static_assert(sizeof(AABB) == 24 && offsetof(AABB, m_Extent) == 12, "the box is read as six consecutive floats");

// A box broadcast to all four lanes once, then tested against any number of plane blocks.
struct IntersectSoABox
{
    __m128 m_CenterX, m_CenterY, m_CenterZ;
    __m128 m_ExtentX, m_ExtentY, m_ExtentZ;

    explicit IntersectSoABox(const AABB& box)
    {
        // Two overlapping loads cover the six floats (centre x, y, z, extent x | centre z, extent
        // x, y, z) without reading past the box.
        const __m128 low = _mm_loadu_ps(&box.m_Center.x);
        const __m128 high = _mm_loadu_ps(&box.m_Center.z);
        m_CenterX = _mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 0, 0, 0));
        m_CenterY = _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1));
        m_CenterZ = _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 2, 2, 2));
        m_ExtentX = _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 1, 1));
        m_ExtentY = _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 2, 2, 2));
        m_ExtentZ = _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 3, 3));
    }

    // All ones in the lanes whose plane has the box entirely on its negative side.
    __m128 Outside(const SoAPlaneBlock& block) const
    {
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 nx = _mm_load_ps(block.m_NormalX);
        const __m128 ny = _mm_load_ps(block.m_NormalY);
        const __m128 nz = _mm_load_ps(block.m_NormalZ);
        const __m128 distance = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, m_CenterX), _mm_mul_ps(ny, m_CenterY)), _mm_mul_ps(nz, m_CenterZ)), _mm_load_ps(block.m_Distance));
        const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(nx, absMask), m_ExtentX), _mm_mul_ps(_mm_and_ps(ny, absMask), m_ExtentY)),
            _mm_mul_ps(_mm_and_ps(nz, absMask), m_ExtentZ));
        return _mm_cmplt_ps(_mm_add_ps(distance, radius), _mm_setzero_ps());
    }
};

// A sphere broadcast to all four lanes once, from one aligned load of (x, y, z, radius).
struct IntersectSoASphere
{
    __m128 m_CenterX, m_CenterY, m_CenterZ;
    __m128 m_NegativeRadius;

    explicit IntersectSoASphere(const Sphere& sphere)
    {
        const __m128 packed = _mm_load_ps(&sphere.m_Center.x);
        m_CenterX = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(0, 0, 0, 0));
        m_CenterY = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(1, 1, 1, 1));
        m_CenterZ = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 radius = _mm_shuffle_ps(packed, packed, _MM_SHUFFLE(3, 3, 3, 3));
        m_NegativeRadius = _mm_xor_ps(radius, _mm_set1_ps(-0.0f));
    }

    // All ones in the lanes whose plane has the sphere more than its radius behind it.
    __m128 Outside(const SoAPlaneBlock& block) const
    {
        const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(block.m_NormalX), m_CenterX),
                                                          _mm_mul_ps(_mm_load_ps(block.m_NormalY), m_CenterY)),
                                               _mm_mul_ps(_mm_load_ps(block.m_NormalZ), m_CenterZ)),
            _mm_load_ps(block.m_Distance));
        return _mm_cmplt_ps(distance, m_NegativeRadius);
    }
};

// Every pair of blocks but the last ends the walk as soon as it rejects; the last one or two
// blocks give the answer as a value rather than through a branch. Forced inline: the batch loop
// over boxes is as slow as a call per box without it.
template<typename Shape>
[[gnu::always_inline]] inline bool IntersectSoAPlaneBlocks(const Shape& shape, const SoAPlaneBlock* blocks, int blockCount)
{
    if (blockCount <= 0)
        return true;
    int block = 0;
    for (; blockCount - block > 2; block += 2)
    {
        if (_mm_movemask_ps(_mm_or_ps(shape.Outside(blocks[block]), shape.Outside(blocks[block + 1]))) != 0)
            return false;
    }
    __m128 outside = shape.Outside(blocks[block]);
    if (block + 1 < blockCount)
        outside = _mm_or_ps(outside, shape.Outside(blocks[block + 1]));
    return _mm_movemask_ps(outside) == 0;
}
} // namespace

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(b.m_Center[axis] - a.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(b.m_Center[axis] - a.m_Center[axis]) <= a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectMinMaxAABBTest(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Written as "not separated" so a NaN bound separates nothing.
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.m_Min[axis] > b.m_Max[axis] || b.m_Min[axis] > a.m_Max[axis])
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& outOverlap)
{
    if (!IntersectMinMaxAABBTest(a, b))
        return false;
    outOverlap.m_Min = Max(a.m_Min, b.m_Min);
    outOverlap.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    const float reach = a.m_Radius + b.m_Radius;
    return reach * reach > SqrMagnitude(a.m_Center - b.m_Center);
}

bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b)
{
    const float reach = a.m_Radius + b.m_Radius;
    return reach * reach >= SqrMagnitude(a.m_Center - b.m_Center);
}

bool IntersectSphereAABB(const AABB& box, const Sphere& sphere)
{
    return sphere.m_Radius * sphere.m_Radius > box.SqrDistance(sphere.m_Center);
}

bool IntersectSphereAABBInclusive(const AABB& box, const Sphere& sphere)
{
    return sphere.m_Radius * sphere.m_Radius >= box.SqrDistance(sphere.m_Center);
}

bool TestPlanesAABBMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // The walk ends after the highest set bit; the bit != 0 guard only keeps an unsupported
    // bit 31 from wrapping the walk round forever.
    for (uint32_t bit = 1; bit != 0 && mask >= bit; bit <<= 1, ++planes)
    {
        if ((mask & bit) != 0 && IsAABBBehindPlane(box.m_Center, box.m_Extent, *planes))
            return false;
    }
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    if (count == 6)
        return TestPlanesAABBMasked(box, planes, 63u);
    if (count <= 0)
        return true;
    // A mask addresses planes 0-30 only; larger sets are walked plane by plane instead.
    if (count >= 32)
        return IntersectAABBPlanes(box, planes, count);
    return TestPlanesAABBMasked(box, planes, (1u << count) - 1u);
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return !IsAABBBehindPlane(c, e, planes[0]) && !IsAABBBehindPlane(c, e, planes[1]) &&
           !IsAABBBehindPlane(c, e, planes[2]) && !IsAABBBehindPlane(c, e, planes[3]) &&
           !IsAABBBehindPlane(c, e, planes[4]) && !IsAABBBehindPlane(c, e, planes[5]);
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IsAABBBehindPlane(box.m_Center, box.m_Extent, planes[i]))
            return false;
    }
    return true;
}

int ConvertPlanesToSoA(const Plane* planes, int count, SoAPlaneBlock* outBlocks)
{
    if (count <= 0)
        return 0;
    const int blockCount = GetSoAPlaneBlockCount(count);
    for (int block = 0; block < blockCount; ++block)
    {
        SoAPlaneBlock& out = outBlocks[block];
        for (int lane = 0; lane < 4; ++lane)
        {
            int index = block * 4 + lane;
            if (index > count - 1)
                index = count - 1;
            const Plane& plane = planes[index];
            out.m_NormalX[lane] = plane.m_Normal.x;
            out.m_NormalY[lane] = plane.m_Normal.y;
            out.m_NormalZ[lane] = plane.m_Normal.z;
            out.m_Distance[lane] = plane.m_Distance;
        }
    }
    return ((count - 1) / 4) * 4 + 4;
}

int ConvertPlanesToSoA(const Plane* planes, int count, SoAPlaneBlock* outBlocks, int ignored)
{
    return ConvertPlanesToSoA(planes, count, outBlocks);
}

bool IntersectAABBPlanesSoA(const AABB& box, const SoAPlaneBlock* blocks, int count)
{
    return IntersectSoAPlaneBlocks(IntersectSoABox(box), blocks, GetSoAPlaneBlockCount(count));
}

int32_t KeepAABBIndicesInsidePlanesSoA(const AABB* boxes, int32_t* indices, int32_t indexCount,
    const SoAPlaneBlock* blocks, int count)
{
    const int blockCount = GetSoAPlaneBlockCount(count);
    if (blockCount == 0)
        return indexCount < 0 ? 0 : indexCount;
    int32_t kept = 0;
    // The store is unconditional and only the count follows the answer: a culled box is as likely
    // as a kept one, and a branch on it would mispredict on about every other box. Writing at
    // `kept` never passes `i`, whose index is read first.
    for (int32_t i = 0; i < indexCount; ++i)
    {
        const int32_t index = indices[i];
        indices[kept] = index;
        kept += IntersectSoAPlaneBlocks(IntersectSoABox(boxes[index]), blocks, blockCount) ? 1 : 0;
    }
    return kept;
}

bool IntersectSpherePlanesSoA(const Sphere& sphere, const SoAPlaneBlock* blocks, int count)
{
    return IntersectSoAPlaneBlocks(IntersectSoASphere(sphere), blocks, GetSoAPlaneBlockCount(count));
}

float PointDistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count)
{
    bool behindAny = false;
    float closest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && (!behindAny || distance > closest))
        {
            closest = distance;
            behindAny = true;
        }
    }
    return behindAny ? -closest : 0.0f;
}

bool IntersectSphereTransformedAABB(const AABB& box, const Matrix4x4f& localToWorld, uint32_t transformType, const Sphere& sphere)
{
    const Vector3f& center = sphere.m_Center;
    const float radius = sphere.m_Radius;

    if ((transformType & kIntersectNonUniformScaleBit) == 0)
    {
        // Rotation and uniform scale: bring the sphere into box space. The columns carry the
        // scale once, so the projection is divided by it twice.
        const float scale = transformType == 0 ? 1.0f : 1.0f / Magnitude(localToWorld.GetAxis(0));
        const float scaleSquared = scale * scale;
        const Vector3f offset = center - localToWorld.GetPosition();
        const Vector3f local(Dot(localToWorld.GetAxis(0), offset) * scaleSquared, Dot(localToWorld.GetAxis(1), offset) * scaleSquared,
            Dot(localToWorld.GetAxis(2), offset) * scaleSquared);
        const float localRadius = radius * scale;
        return box.SqrDistance(local) < localRadius * localRadius;
    }

    const Vector3f toSphere = center - localToWorld.MultiplyPoint3(box.m_Center);
    // A sphere holding the box centre overlaps whatever the axes look like.
    if (radius * radius > SqrMagnitude(toSphere))
        return true;

    Vector3f axes[3];
    float lengths[3];
    for (int k = 0; k < 3; ++k)
    {
        axes[k] = localToWorld.GetAxis(k);
        lengths[k] = Magnitude(axes[k]);
        if (lengths[k] > 0.0f)
            axes[k] = axes[k] / lengths[k];
    }
    float skew = std::fabs(Dot(axes[0], axes[1]));
    const float skew12 = std::fabs(Dot(axes[1], axes[2]));
    const float skew20 = std::fabs(Dot(axes[2], axes[0]));
    if (skew12 > skew)
        skew = skew12;
    if (skew20 > skew)
        skew = skew20;
    const bool sheared = skew > kIntersectSkewTolerance;

    Vector3f normals[3];
    float halfThickness[3];
    if (sheared)
    {
        // The face normals of a sheared box are the rows of the inverse of its axes, that is the
        // columns of the inverse transposed.
        Matrix4x4f axesMatrix;
        axesMatrix.SetAxes(axes[0], axes[1], axes[2]);
        Matrix4x4f inverse;
        axesMatrix.InvertAffine(inverse);
        inverse.Transpose();
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f normal = inverse.GetAxis(k);
            const float length = Magnitude(normal);
            normals[k] = length > kIntersectNormalLengthTolerance ? normal / length : Vector3f::zero;
            halfThickness[k] = box.m_Extent[k] * Dot(localToWorld.GetAxis(k), normals[k]);
        }
    }
    else
    {
        for (int k = 0; k < 3; ++k)
        {
            normals[k] = axes[k];
            halfThickness[k] = lengths[k] * box.m_Extent[k];
        }
    }

    float slabDistance[3];
    for (int k = 0; k < 3; ++k)
    {
        slabDistance[k] = std::fabs(Dot(normals[k], toSphere)) - std::fabs(halfThickness[k]);
        if (slabDistance[k] < 0.0f)
            slabDistance[k] = 0.0f;
    }

    if (sheared)
    {
        // Conservative: only the single farthest slab must lie beyond the radius.
        float farthest = slabDistance[0];
        if (slabDistance[1] > farthest)
            farthest = slabDistance[1];
        if (slabDistance[2] > farthest)
            farthest = slabDistance[2];
        return radius > farthest;
    }
    return radius * radius > slabDistance[0] * slabDistance[0] + slabDistance[1] * slabDistance[1] + slabDistance[2] * slabDistance[2];
}
