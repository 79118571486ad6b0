/*
 * Turns triangle positions and texture coordinates into per-vertex tangents in two stages:
 * triangles yield weighted directions that are added into one pair of sums per vertex, and the
 * sums are then projected against the vertex normal. The sums link the stages, so they must start
 * at zero and hold every triangle before a vertex is finalised. The scalar functions define the
 * result; the two-lane and four-lane paths repeat their operations in the same order so that the
 * rounding matches, and a processor check picks the path at run time. A change to a formula,
 * threshold or order of operations in one path therefore has to be made in the others.
 * ComputeTangentFrames stands apart, with its own float arithmetic, its own threshold and no
 * weighting.
 */
#include "Runtime/Math/Geometry/MeshTangents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>  // two triangles a register on every x86-64, four with 256-bit registers

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorUtilities.h"

namespace
{
// Float to double is exact, so the scalar and batch paths start from identical values; rounding
// begins with the first subtraction.
Vector3d MeshTangentsToDouble(const Vector3f& v)
{
    return Vector3d(v.x, v.y, v.z);
}

// Narrowing happens once, after the unit vector is finished, so the sums and projections keep
// double precision until then.
Vector3f MeshTangentsToFloat(const Vector3d& v)
{
    return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

Vector3d MeshTangentsNegate(const Vector3d& v)
{
    return Vector3d(-v.x, -v.y, -v.z);
}

// The angle between two unit edges leaving a corner. A zero-length edge normalises to zero, so its dot
// is 0 and the corner counts as a right angle rather than producing a NaN weight.
double MeshTangentsCornerAngle(const Vector3d& unitA, const Vector3d& unitB)
{
    // Rounding can leave the dot of two unit vectors just outside [-1, 1], say 1.0000000000000002
    // for parallel edges, and acos would then return NaN and poison the sums of the vertex. The
    // result lies between 0 and pi.
    return std::acos(std::clamp(Vector3dDot(unitA, unitB), -1.0, 1.0));
}

// Fallback frame for a vertex whose sums say nothing usable: build it from the coordinate axes least
// aligned with the normal, so the projection onto the tangent plane loses as little as possible.
void MeshTangentsAxisFrame(const Vector3f& normal, Vector3f& tangent, Vector3f& bitangent)
{
    // Only magnitudes matter here: an axis and its opposite are equally well aligned with the
    // normal. The branches below sort the three components, with the smallest choosing `first` and
    // the middle one `second`.
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    Vector3f first, second;
    // Ties count as smallest, so x wins them. For the normal (0, 0, 1), ax and ay are both 0:
    // `first` is the x axis, `second` the y axis, and the frame comes out as tangent (1, 0, 0) and
    // bitangent (0, 1, 0).
    if (ax <= ay && ax <= az)
    {
        first = Vector3f::xAxis;
        second = ay <= az ? Vector3f::yAxis : Vector3f::zAxis;
    }
    else if (ax >= ay && ay <= az)
    {
        // Here y is the smallest. The normal (0.6, 0, 0.8) lands here and takes x as `second`,
        // because 0.6 is below 0.8.
        first = Vector3f::yAxis;
        second = ax <= az ? Vector3f::xAxis : Vector3f::zAxis;
    }
    else if (ax <= ay)
    {
        // Neither x nor y is the smallest, so z is, and what remains is whether x or y comes next.
        // A NaN component fails the comparisons it takes part in, but some branch still sets both
        // axes.
        first = Vector3f::zAxis;
        second = Vector3f::xAxis;
    }
    else
    {
        first = Vector3f::zAxis;
        second = Vector3f::yAxis;
    }

    // Removes the part of the axis that lies along the normal, which is exact only for a unit
    // normal.
    const Vector3f projected = first - normal * Dot(normal, first);
    const float projectedLength = Magnitude(projected);
    // The smallest component of a unit normal is at most about 0.577, so the projected axis keeps
    // a length of at least about 0.816. The zero result is thus left for normals that are not of
    // unit length or hold NaN.
    tangent = projectedLength > 1e-5f ? projected / projectedLength : Vector3f::zero;
    const Vector3f rest = second - normal * Dot(normal, second) - tangent * Dot(projected, second);
    const float restLength = Magnitude(rest);
    bitangent = restLength > 1e-5f ? rest / restLength : Vector3f::zero;
}

// Maps a texture coordinate to the point of the triangle's plane that carries it, by solving w0 +
// alpha * (s1, t1) + beta * (s2, t2) = (u, v) with Cramer's rule. `det` must be s1 * t2 - t1 * s2
// and not zero, which the caller checks first. With w0 = (0, 0), (s1, t1) = (1, 0) and (s2, t2) =
// (0, 1), the coordinate (1, 0) gives alpha 1 and beta 0, which is p0 + e1.
Vector3f MeshTangentsPointAt(const Vector3f& p0, const Vector3f& e1, const Vector3f& e2, const Vector2f& w0, float s1, float t1,
                             float s2, float t2, float det, float u, float v)
{
    const float alpha = ((u - w0.x) * t2 - s2 * (v - w0.y)) / det;
    const float beta = (s1 * (v - w0.y) - t1 * (u - w0.x)) / det;
    return p0 + e1 * alpha + e2 * beta;
}
} // namespace

// Worked example: positions (0,0,0), (1,0,0), (0,1,0) with texture coordinates (0,0), (1,0), (0,1)
// give det 1, tangent (1,0,0) and bitangent (0,1,0). The corner angles are pi/2, pi/4 and pi/4, so
// corner 0 adds about 1.571 times each direction and the other two about 0.785. Halving the
// texture coordinates makes det 0.25 and so quarters every contribution without turning it.
TriangleTangentContribution ComputeTriangleTangentContributions(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                                                const Vector2f& w0, const Vector2f& w1, const Vector2f& w2)
{
    const Vector3d q0 = MeshTangentsToDouble(p0);
    const Vector3d q1 = MeshTangentsToDouble(p1);
    const Vector3d q2 = MeshTangentsToDouble(p2);
    const Vector3d e1 = q1 - q0;
    const Vector3d e2 = q2 - q0;
    // The cast on the first operand makes the whole subtraction run in double; without it two
    // floats would be subtracted and rounded as floats, and the lanes, which widen before
    // subtracting, would differ.
    const double s1 = static_cast<double>(w1.x) - w0.x;
    const double t1 = static_cast<double>(w1.y) - w0.y;
    const double s2 = static_cast<double>(w2.x) - w0.x;
    const double t2 = static_cast<double>(w2.y) - w0.y;
    const double det = s1 * t2 - s2 * t1;
    const double area = std::fabs(det);

    // Weighting by the texture area lets large, well-mapped triangles dominate slivers at a shared vertex.
    Vector3d tangent, bitangent;
    // A NaN determinant also fails this test, so such a triangle skips the divides just as a
    // degenerate one does.
    if (area >= 1e-8)
    {
        // Normalising discards the size of det but not its sign, so the divide still matters. If
        // w1 is (-1, 0) and w2 is (0, 1), det is -1 and the tangent becomes -e1, the way in which
        // u really grows.
        tangent = Vector3dNormalizeOrZero((e1 * t2 - e2 * t1) / det) * area;
        bitangent = Vector3dNormalizeOrZero((e2 * s1 - e1 * s2) / det) * area;
    }

    // Each edge normalised once: a - b is exactly -(b - a), and so are its length's quotients, so
    // the corners' dots are those of each corner's own pair of edges.
    const Vector3d unit01 = Vector3dNormalizeOrZero(e1);
    const Vector3d unit02 = Vector3dNormalizeOrZero(e2);
    const Vector3d unit12 = Vector3dNormalizeOrZero(q2 - q1);
    // Both edges must point away from the corner, hence the negations: corner 1 looks along 1-2
    // and 1-0, corner 2 along 2-0 and 2-1. With a sign missing, the result would be pi minus the
    // angle.
    const double angles[3] = {MeshTangentsCornerAngle(unit01, unit02), MeshTangentsCornerAngle(unit12, MeshTangentsNegate(unit01)),
                              MeshTangentsCornerAngle(MeshTangentsNegate(unit02), MeshTangentsNegate(unit12))};
    TriangleTangentContribution contribution;
    for (int corner = 0; corner < 3; ++corner)
    {
        // The angle is multiplied in last, after the area. The batch stores its vectors at that
        // same point and AddTriangleTangentBatch applies the angle, so the products round alike.
        contribution.m_Corners[corner].m_Tangent = tangent * angles[corner];
        contribution.m_Corners[corner].m_Bitangent = bitangent * angles[corner];
    }
    return contribution;
}

namespace
{
// A triangle's edges, texture determinant and unit edges do not depend on each other across
// triangles, but one at a time every divide and root waits for the last: two triangles a register,
// with the scalar code's guards as selects, keep several of those chains in flight. Each operation
// is the one the scalar code does on each lane (IEEE rounds them alike), so the bits agree.
struct TangentLanes3
{
    // One component per register: lane 0 belongs to triangle i and lane 1 to triangle i + 1.
    __m128d x, y, z;
};

__m128d TangentLanesLoad(const float* values)
{
    // The double is only an eight-byte carrier for two floats and is never used as a number.
    // Copying it reads exactly two floats, where a full register load would read four, and it puts
    // no alignment or aliasing demand on `values`.
    double two;
    std::memcpy(&two, values, sizeof(two));
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(&two)));
}

TangentLanes3 TangentLanesLoad3(const float* x, const float* y, const float* z)
{
    return {TangentLanesLoad(x), TangentLanesLoad(y), TangentLanesLoad(z)};
}

TangentLanes3 TangentLanesSub(const TangentLanes3& a, const TangentLanes3& b)
{
    return {_mm_sub_pd(a.x, b.x), _mm_sub_pd(a.y, b.y), _mm_sub_pd(a.z, b.z)};
}

TangentLanes3 TangentLanesScale(const TangentLanes3& a, __m128d s)
{
    return {_mm_mul_pd(a.x, s), _mm_mul_pd(a.y, s), _mm_mul_pd(a.z, s)};
}

TangentLanes3 TangentLanesNegate(const TangentLanes3& a)
{
    // -0.0 has just the sign bit set, so the xor flips the sign as a scalar negation does.
    // Subtracting from zero would turn +0 into +0 instead of -0.
    const __m128d sign = _mm_set1_pd(-0.0);
    return {_mm_xor_pd(a.x, sign), _mm_xor_pd(a.y, sign), _mm_xor_pd(a.z, sign)};
}

// x * x + y * y + z * z, summed left to right as Vector3dDot does.
__m128d TangentLanesDot(const TangentLanes3& a, const TangentLanes3& b)
{
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(a.x, b.x), _mm_mul_pd(a.y, b.y)), _mm_mul_pd(a.z, b.z));
}

// Vector3dDivideOrZero: a / length where length > 1e-10 (false for NaN), else +0.
TangentLanes3 TangentLanesDivideOrZero(const TangentLanes3& a, __m128d length)
{
    // Both lanes divide regardless, so a zero length briefly yields NaN or infinity; the mask is
    // all ones or all zeros and the `and` clears such a lane to +0.
    const __m128d keep = _mm_cmpgt_pd(length, _mm_set1_pd(1e-10));
    return {_mm_and_pd(keep, _mm_div_pd(a.x, length)), _mm_and_pd(keep, _mm_div_pd(a.y, length)),
            _mm_and_pd(keep, _mm_div_pd(a.z, length))};
}

TangentLanes3 TangentLanesNormalizeOrZero(const TangentLanes3& a)
{
    return TangentLanesDivideOrZero(a, _mm_sqrt_pd(TangentLanesDot(a, a)));
}

void TangentLanesStore(const TangentLanes3& a, double* x, double* y, double* z)
{
    _mm_storeu_pd(x, a.x);
    _mm_storeu_pd(y, a.y);
    _mm_storeu_pd(z, a.z);
}
} // namespace

namespace
{
// The two-lane body for triangles i and i + 1; writes their outputs and the dots the angles come from.
void TangentBatchTwoLanes(TriangleTangentBatch& batch, int i, double (&dots)[3][TriangleTangentBatch::kCapacity])
{
    // Reads lanes i and i + 1 of each row, so i + 1 must hold set values; TangentBatch pads odd
    // counts for this.
    const TangentLanes3 q0 = TangentLanesLoad3(&batch.px[0][i], &batch.py[0][i], &batch.pz[0][i]);
    const TangentLanes3 q1 = TangentLanesLoad3(&batch.px[1][i], &batch.py[1][i], &batch.pz[1][i]);
    const TangentLanes3 q2 = TangentLanesLoad3(&batch.px[2][i], &batch.py[2][i], &batch.pz[2][i]);
    const TangentLanes3 e1 = TangentLanesSub(q1, q0);
    const TangentLanes3 e2 = TangentLanesSub(q2, q0);
    const __m128d u0 = TangentLanesLoad(&batch.u[0][i]), v0 = TangentLanesLoad(&batch.v[0][i]);
    const __m128d s1 = _mm_sub_pd(TangentLanesLoad(&batch.u[1][i]), u0);
    const __m128d t1 = _mm_sub_pd(TangentLanesLoad(&batch.v[1][i]), v0);
    const __m128d s2 = _mm_sub_pd(TangentLanesLoad(&batch.u[2][i]), u0);
    const __m128d t2 = _mm_sub_pd(TangentLanesLoad(&batch.v[2][i]), v0);
    const __m128d det = _mm_sub_pd(_mm_mul_pd(s1, t2), _mm_mul_pd(s2, t1));
    // Clearing the sign bit is the lane form of fabs.
    const __m128d area = _mm_andnot_pd(_mm_set1_pd(-0.0), det);
    // Ordered comparison, false for NaN, so a lane passes exactly when the scalar `if` would be
    // taken.
    const __m128d weighted = _mm_cmpge_pd(area, _mm_set1_pd(1e-8));

    const TangentLanes3 tangentDirection = TangentLanesSub(TangentLanesScale(e1, t2), TangentLanesScale(e2, t1));
    const TangentLanes3 bitangentDirection = TangentLanesSub(TangentLanesScale(e2, s1), TangentLanesScale(e1, s2));
    // det may be zero in a lane, since a register cannot branch for one triangle. Whatever the
    // divide gives there is dropped by `weighted` at the store, after the area has been multiplied
    // in.
    const TangentLanes3 tangentQuotient = {_mm_div_pd(tangentDirection.x, det), _mm_div_pd(tangentDirection.y, det),
                                           _mm_div_pd(tangentDirection.z, det)};
    const TangentLanes3 bitangentQuotient = {_mm_div_pd(bitangentDirection.x, det), _mm_div_pd(bitangentDirection.y, det),
                                             _mm_div_pd(bitangentDirection.z, det)};
    const TangentLanes3 tangent = TangentLanesScale(TangentLanesNormalizeOrZero(tangentQuotient), area);
    const TangentLanes3 bitangent = TangentLanesScale(TangentLanesNormalizeOrZero(bitangentQuotient), area);
    TangentLanesStore({_mm_and_pd(weighted, tangent.x), _mm_and_pd(weighted, tangent.y), _mm_and_pd(weighted, tangent.z)},
                      &batch.tangentX[i], &batch.tangentY[i], &batch.tangentZ[i]);
    TangentLanesStore({_mm_and_pd(weighted, bitangent.x), _mm_and_pd(weighted, bitangent.y), _mm_and_pd(weighted, bitangent.z)},
                      &batch.bitangentX[i], &batch.bitangentY[i], &batch.bitangentZ[i]);

    // The edges are needed even where the texture area is too small: the angles are written for
    // every triangle, and only the tangent and bitangent are masked.
    const TangentLanes3 unit01 = TangentLanesNormalizeOrZero(e1);
    const TangentLanes3 unit02 = TangentLanesNormalizeOrZero(e2);
    const TangentLanes3 unit12 = TangentLanesNormalizeOrZero(TangentLanesSub(q2, q1));
    _mm_storeu_pd(&dots[0][i], TangentLanesDot(unit01, unit02));
    _mm_storeu_pd(&dots[1][i], TangentLanesDot(unit12, TangentLanesNegate(unit01)));
    _mm_storeu_pd(&dots[2][i], TangentLanesDot(TangentLanesNegate(unit02), TangentLanesNegate(unit12)));
}

// The same body four lanes wide, for processors with 256-bit registers, whose divider takes four
// doubles in about the time it takes two: the divides and roots bound the batch.
#define QUELT_TANGENT_FOUR_LANES __attribute__((always_inline, target("avx"))) inline
// The AVX helpers are forced inline and carry the same target as their caller, so 256-bit
// instructions stay inside functions that run only after the processor check. They can be called
// only from code compiled for that target.
struct TangentQuad3
{
    __m256d x, y, z;
};

QUELT_TANGENT_FOUR_LANES __m256d TangentQuadLoad(const float* values)
{
    // Reads four floats from any address. The callers step by four within rows of eight, so a load
    // from i = 4 ends exactly at the end of the row.
    return _mm256_cvtps_pd(_mm_loadu_ps(values));
}

QUELT_TANGENT_FOUR_LANES TangentQuad3 TangentQuadLoad3(const float* x, const float* y, const float* z)
{
    return {TangentQuadLoad(x), TangentQuadLoad(y), TangentQuadLoad(z)};
}

QUELT_TANGENT_FOUR_LANES TangentQuad3 TangentQuadSub(const TangentQuad3& a, const TangentQuad3& b)
{
    return {_mm256_sub_pd(a.x, b.x), _mm256_sub_pd(a.y, b.y), _mm256_sub_pd(a.z, b.z)};
}

QUELT_TANGENT_FOUR_LANES TangentQuad3 TangentQuadScale(const TangentQuad3& a, __m256d s)
{
    return {_mm256_mul_pd(a.x, s), _mm256_mul_pd(a.y, s), _mm256_mul_pd(a.z, s)};
}

QUELT_TANGENT_FOUR_LANES TangentQuad3 TangentQuadNegate(const TangentQuad3& a)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    return {_mm256_xor_pd(a.x, sign), _mm256_xor_pd(a.y, sign), _mm256_xor_pd(a.z, sign)};
}

QUELT_TANGENT_FOUR_LANES __m256d TangentQuadDot(const TangentQuad3& a, const TangentQuad3& b)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a.x, b.x), _mm256_mul_pd(a.y, b.y)), _mm256_mul_pd(a.z, b.z));
}

QUELT_TANGENT_FOUR_LANES TangentQuad3 TangentQuadNormalizeOrZero(const TangentQuad3& a)
{
    const __m256d length = _mm256_sqrt_pd(TangentQuadDot(a, a));
    // The ordered, quiet predicate is false for NaN, as the scalar `>` is; an unordered one would
    // let NaN lengths through.
    const __m256d keep = _mm256_cmp_pd(length, _mm256_set1_pd(1e-10), _CMP_GT_OQ);
    return {_mm256_and_pd(keep, _mm256_div_pd(a.x, length)), _mm256_and_pd(keep, _mm256_div_pd(a.y, length)),
            _mm256_and_pd(keep, _mm256_div_pd(a.z, length))};
}

QUELT_TANGENT_FOUR_LANES TangentQuad3 TangentQuadDivide(const TangentQuad3& a, __m256d s)
{
    return {_mm256_div_pd(a.x, s), _mm256_div_pd(a.y, s), _mm256_div_pd(a.z, s)};
}

QUELT_TANGENT_FOUR_LANES void TangentQuadStoreWeighted(const TangentQuad3& a, __m256d keep, double* x, double* y, double* z)
{
    // The mask is applied to the finished value, so NaN or infinity from a zero determinant never
    // reaches the batch.
    _mm256_storeu_pd(x, _mm256_and_pd(keep, a.x));
    _mm256_storeu_pd(y, _mm256_and_pd(keep, a.y));
    _mm256_storeu_pd(z, _mm256_and_pd(keep, a.z));
}

__attribute__((target("avx"))) void TangentBatchFourLanes(TriangleTangentBatch& batch, int count,
                                                          double (&dots)[3][TriangleTangentBatch::kCapacity])
{
    // The last step may run past `count`: with five triangles, i = 4 also computes lanes 5 to 7.
    // Those must have been padded beforehand, and their outputs are overwritten without meaning
    // anything.
    for (int i = 0; i < count; i += 4)
    {
        const TangentQuad3 q0 = TangentQuadLoad3(&batch.px[0][i], &batch.py[0][i], &batch.pz[0][i]);
        const TangentQuad3 q1 = TangentQuadLoad3(&batch.px[1][i], &batch.py[1][i], &batch.pz[1][i]);
        const TangentQuad3 q2 = TangentQuadLoad3(&batch.px[2][i], &batch.py[2][i], &batch.pz[2][i]);
        const TangentQuad3 e1 = TangentQuadSub(q1, q0);
        const TangentQuad3 e2 = TangentQuadSub(q2, q0);
        const __m256d u0 = TangentQuadLoad(&batch.u[0][i]), v0 = TangentQuadLoad(&batch.v[0][i]);
        const __m256d s1 = _mm256_sub_pd(TangentQuadLoad(&batch.u[1][i]), u0);
        const __m256d t1 = _mm256_sub_pd(TangentQuadLoad(&batch.v[1][i]), v0);
        const __m256d s2 = _mm256_sub_pd(TangentQuadLoad(&batch.u[2][i]), u0);
        const __m256d t2 = _mm256_sub_pd(TangentQuadLoad(&batch.v[2][i]), v0);
        const __m256d det = _mm256_sub_pd(_mm256_mul_pd(s1, t2), _mm256_mul_pd(s2, t1));
        const __m256d area = _mm256_andnot_pd(_mm256_set1_pd(-0.0), det);
        const __m256d weighted = _mm256_cmp_pd(area, _mm256_set1_pd(1e-8), _CMP_GE_OQ);

        const TangentQuad3 tangentQuotient = TangentQuadDivide(TangentQuadSub(TangentQuadScale(e1, t2), TangentQuadScale(e2, t1)), det);
        const TangentQuad3 bitangentQuotient =
            TangentQuadDivide(TangentQuadSub(TangentQuadScale(e2, s1), TangentQuadScale(e1, s2)), det);
        // Normalise, scale by area, then mask: the same order as in the two-lane body, because
        // moving the area into an earlier step would change the rounding.
        TangentQuadStoreWeighted(TangentQuadScale(TangentQuadNormalizeOrZero(tangentQuotient), area), weighted, &batch.tangentX[i],
                                 &batch.tangentY[i], &batch.tangentZ[i]);
        TangentQuadStoreWeighted(TangentQuadScale(TangentQuadNormalizeOrZero(bitangentQuotient), area), weighted,
                                 &batch.bitangentX[i], &batch.bitangentY[i], &batch.bitangentZ[i]);

        const TangentQuad3 unit01 = TangentQuadNormalizeOrZero(e1);
        const TangentQuad3 unit02 = TangentQuadNormalizeOrZero(e2);
        const TangentQuad3 unit12 = TangentQuadNormalizeOrZero(TangentQuadSub(q2, q1));
        _mm256_storeu_pd(&dots[0][i], TangentQuadDot(unit01, unit02));
        _mm256_storeu_pd(&dots[1][i], TangentQuadDot(unit12, TangentQuadNegate(unit01)));
        _mm256_storeu_pd(&dots[2][i], TangentQuadDot(TangentQuadNegate(unit02), TangentQuadNegate(unit12)));
    }
}
#undef QUELT_TANGENT_FOUR_LANES

// Pads the inputs, runs one of the two bodies for vectors and dots, then turns the dots into
// angles. `count` must be from 1 to kCapacity: the padding reads triangle count - 1, and the
// arrays end at kCapacity.
void TangentBatch(TriangleTangentBatch& batch, int count, bool fourLanes)
{
    // The lanes past `count` up to the register width repeat the last triangle, so that the unread
    // lanes compute from set values.
    const int width = fourLanes ? 4 : 2;
    // Rounds up to a whole register: five triangles become (5 + 3) / 4 * 4 = 8 with four lanes and
    // (5 + 1) / 2 * 2 = 6 with two. kCapacity is a multiple of both widths, so a valid count never
    // pads past the arrays.
    const int filled = (count + width - 1) / width * width;
    for (int lane = count; lane < filled; ++lane)
        for (int corner = 0; corner < 3; ++corner)
        {
            batch.px[corner][lane] = batch.px[corner][count - 1];
            batch.py[corner][lane] = batch.py[corner][count - 1];
            batch.pz[corner][lane] = batch.pz[corner][count - 1];
            batch.u[corner][lane] = batch.u[corner][count - 1];
            batch.v[corner][lane] = batch.v[corner][count - 1];
        }
    // Left uninitialised because the bodies write each lane below `filled`, and the loop at the
    // end reads only those below `count`.
    double dots[3][TriangleTangentBatch::kCapacity];
    if (fourLanes)
        TangentBatchFourLanes(batch, count, dots);
    else
        for (int i = 0; i < count; i += 2)
            TangentBatchTwoLanes(batch, i, dots);
    // acos has no SSE or AVX instruction, so it stays scalar, with the same clamp and the same
    // std::acos as MeshTangentsCornerAngle; a vector approximation would break the bitwise match.
    for (int corner = 0; corner < 3; ++corner)
        for (int i = 0; i < count; ++i)
            batch.angle[corner][i] = std::acos(std::clamp(dots[corner][i], -1.0, 1.0));
}
} // namespace

bool TriangleTangentBatchHasFourLanes()
{
    // Queried once, on the first call; initialisation of a local static is thread-safe, so
    // concurrent first callers are fine. Computing, adding and finalising all consult this one
    // answer.
    static const bool hasFourLanes = __builtin_cpu_supports("avx");
    return hasFourLanes;
}

void ComputeTriangleTangentBatch(TriangleTangentBatch& batch, int count)
{
    // A zero or negative count leaves the batch untouched, and keeps the padding from indexing
    // triangle -1.
    if (count > 0)
        TangentBatch(batch, count, TriangleTangentBatchHasFourLanes());
}

void ComputeTriangleTangentBatchTwoLanes(TriangleTangentBatch& batch, int count)
{
    if (count > 0)
        TangentBatch(batch, count, false);
}

// Example with normal (0, 0, 1), tangent sum (2, 0, 1) and bitangent sum (0, 3, 0): removing the
// normal's share leaves d = (2, 0, 0), so the tangent is (1, 0, 0). Cross(normal, tangent) is (0,
// 1, 0), which agrees with the bitangent, and w is +1. With the bitangent sum (0, -3, 0) the
// tangent is the same and w is -1.
Vector4f FinalizeVertexTangent(const Vector3d& tangentSum, const Vector3d& bitangentSum, const Vector3f& normal)
{
    const Vector3d n = MeshTangentsToDouble(normal);
    // The projection assumes a unit normal; it is used as passed in and not normalised here.
    const Vector3d d = tangentSum - n * Vector3dDot(n, tangentSum);
    const double dLength = Vector3dMagnitude(d);
    const Vector3d dUnit = Vector3dDivideOrZero(d, dLength);
    const Vector3d rest = bitangentSum - n * Vector3dDot(n, bitangentSum) - dUnit * (Vector3dDot(bitangentSum, dUnit) * dLength);
    const double restLength = Vector3dMagnitude(rest);

    Vector3f tangent, bitangent;
    // Both lengths have to pass, because the handedness needs a usable bitangent too. A vertex
    // that no triangle touched has zero sums and fails here, and so do NaN sums.
    if (dLength > 1e-6 && restLength > 1e-6)
    {
        tangent = MeshTangentsToFloat(dUnit);
        bitangent = MeshTangentsToFloat(Vector3dDivideOrZero(rest, restLength));
    }
    else
    {
        // Replaces both vectors, so the handedness below describes the fallback frame and no
        // longer depends on the sums.
        MeshTangentsAxisFrame(normal, tangent, bitangent);
    }

    // Mirrored texture mapping flips the bitangent against the normal-tangent cross product; shaders
    // rebuild the bitangent from w.
    const float handedness = Dot(Cross(normal, tangent), bitangent) > 0.0f ? 1.0f : -1.0f;
    // w is never 0: a product of zero or NaN fails the `> 0` test and gives -1.
    return Vector4f(tangent.x, tangent.y, tangent.z, handedness);
}

namespace
{
// A corner's six sums lie together (tangent x, y, z, bitangent x, y, z): one four-lane and one
// two-lane add for them, in place of six dependent scalar ones on a vertex the next triangle
// may share.
static_assert(sizeof(TangentCornerContribution) == 6 * sizeof(double));

// Walks triangles and corners strictly in sequence, because neighbours may name the same vertex:
// each addition must be stored before the next load. The entries of `corners` are used as indices
// unchecked, so they must lie within `sums`.
__attribute__((target("avx"))) void AddBatchFourLanes(const TriangleTangentBatch& batch, int count, const uint32_t (*corners)[3],
                                                      TangentCornerContribution* sums)
{
    for (int i = 0; i < count; ++i)
    {
        // _mm256_set_pd takes its highest lane first. Reading from the right, the lanes hold
        // tangent x, y, z and bitangent x, which is their order in memory.
        const __m256d first = _mm256_set_pd(batch.bitangentX[i], batch.tangentZ[i], batch.tangentY[i], batch.tangentX[i]);
        const __m128d rest = _mm_set_pd(batch.bitangentZ[i], batch.bitangentY[i]);
        for (int k = 0; k < 3; ++k)
        {
            // Treats the contribution as six consecutive doubles, which the size assertion above
            // backs; sum + 4 is then the bitangent's y. Reordering or adding members would break
            // this.
            double* sum = &sums[corners[i][k]].m_Tangent.x;
            const double angle = batch.angle[k][i];
            // Multiply and add stay two operations, each with its own rounding. A fused
            // multiply-add rounds once and could change the last bits.
            _mm256_storeu_pd(sum, _mm256_add_pd(_mm256_loadu_pd(sum), _mm256_mul_pd(first, _mm256_set1_pd(angle))));
            _mm_storeu_pd(sum + 4, _mm_add_pd(_mm_loadu_pd(sum + 4), _mm_mul_pd(rest, _mm_set1_pd(angle))));
        }
    }
}
} // namespace

void AddTriangleTangentBatch(const TriangleTangentBatch& batch, int count, const uint32_t (*corners)[3],
                             TangentCornerContribution* sums)
{
    if (TriangleTangentBatchHasFourLanes())
    {
        AddBatchFourLanes(batch, count, corners, sums);
        return;
    }
    // For triangles (0, 1, 2) and (2, 1, 3), sums[2] first receives corner 2 of the first and then
    // corner 0 of the second. Floating-point sums depend on that order, so both paths keep it.
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
        {
            TangentCornerContribution& sum = sums[corners[i][k]];
            const double angle = batch.angle[k][i];
            sum.m_Tangent += Vector3d(batch.tangentX[i] * angle, batch.tangentY[i] * angle, batch.tangentZ[i] * angle);
            sum.m_Bitangent += Vector3d(batch.bitangentX[i] * angle, batch.bitangentY[i] * angle, batch.bitangentZ[i] * angle);
        }
}

namespace
{
Vector3f FinalizeReadNormal(const uint8_t* normals, size_t normalStride, size_t vertex)
{
    // The stride is in bytes, so normals can sit inside interleaved vertices: with a stride of 32,
    // vertex 3 starts at byte 96. The copies below need no float alignment.
    const uint8_t* value = normals + vertex * normalStride;
    float x, y, z;
    std::memcpy(&x, value, sizeof(float));
    std::memcpy(&y, value + sizeof(float), sizeof(float));
    std::memcpy(&z, value + 2 * sizeof(float), sizeof(float));
    return Vector3f(x, y, z);
}

__attribute__((always_inline, target("avx"))) inline __m256d FinalizeDot(__m256d ax, __m256d ay, __m256d az, __m256d cx,
                                                                          __m256d cy, __m256d cz)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ax, cx), _mm256_mul_pd(ay, cy)), _mm256_mul_pd(az, cz));
}

// Four vertices' double steps in one register each; a vertex whose sums take the axis fallback is
// finished by FinalizeVertexTangent itself.
__attribute__((target("avx"))) void FinalizeFourLanes(const TangentCornerContribution* sums, const uint8_t* normals,
                                                      size_t normalStride, uint8_t* tangents, size_t tangentStride, size_t first)
{
    // `s` is already moved to the first vertex of the group, so it is indexed by lane alone, while
    // normals and tangents are addressed with first + lane.
    const TangentCornerContribution* s = sums + first;
    Vector3f normal[4];
    for (int lane = 0; lane < 4; ++lane)
        normal[lane] = FinalizeReadNormal(normals, normalStride, first + lane);
    // Arguments run from lane 3 down to lane 0, so lane k is vertex first + k; the mask bits and
    // the stored float arrays below rely on that numbering.
    const __m256d nx = _mm256_set_pd(normal[3].x, normal[2].x, normal[1].x, normal[0].x);
    const __m256d ny = _mm256_set_pd(normal[3].y, normal[2].y, normal[1].y, normal[0].y);
    const __m256d nz = _mm256_set_pd(normal[3].z, normal[2].z, normal[1].z, normal[0].z);
    const __m256d tx = _mm256_set_pd(s[3].m_Tangent.x, s[2].m_Tangent.x, s[1].m_Tangent.x, s[0].m_Tangent.x);
    const __m256d ty = _mm256_set_pd(s[3].m_Tangent.y, s[2].m_Tangent.y, s[1].m_Tangent.y, s[0].m_Tangent.y);
    const __m256d tz = _mm256_set_pd(s[3].m_Tangent.z, s[2].m_Tangent.z, s[1].m_Tangent.z, s[0].m_Tangent.z);
    const __m256d bx = _mm256_set_pd(s[3].m_Bitangent.x, s[2].m_Bitangent.x, s[1].m_Bitangent.x, s[0].m_Bitangent.x);
    const __m256d by = _mm256_set_pd(s[3].m_Bitangent.y, s[2].m_Bitangent.y, s[1].m_Bitangent.y, s[0].m_Bitangent.y);
    const __m256d bz = _mm256_set_pd(s[3].m_Bitangent.z, s[2].m_Bitangent.z, s[1].m_Bitangent.z, s[0].m_Bitangent.z);
    const __m256d nDotT = FinalizeDot(nx, ny, nz, tx, ty, tz);
    const __m256d dx = _mm256_sub_pd(tx, _mm256_mul_pd(nx, nDotT));
    const __m256d dy = _mm256_sub_pd(ty, _mm256_mul_pd(ny, nDotT));
    const __m256d dz = _mm256_sub_pd(tz, _mm256_mul_pd(nz, nDotT));
    const __m256d dLength = _mm256_sqrt_pd(FinalizeDot(dx, dy, dz, dx, dy, dz));
    // This 1e-10 limit only guards the divide. Whether the vertex keeps its own frame is decided
    // later by the stricter 1e-6 limits.
    const __m256d dKeep = _mm256_cmp_pd(dLength, _mm256_set1_pd(1e-10), _CMP_GT_OQ);
    const __m256d ux = _mm256_and_pd(dKeep, _mm256_div_pd(dx, dLength));
    const __m256d uy = _mm256_and_pd(dKeep, _mm256_div_pd(dy, dLength));
    const __m256d uz = _mm256_and_pd(dKeep, _mm256_div_pd(dz, dLength));
    const __m256d nDotB = FinalizeDot(nx, ny, nz, bx, by, bz);
    const __m256d along = _mm256_mul_pd(FinalizeDot(bx, by, bz, ux, uy, uz), dLength);
    const __m256d rx = _mm256_sub_pd(_mm256_sub_pd(bx, _mm256_mul_pd(nx, nDotB)), _mm256_mul_pd(ux, along));
    const __m256d ry = _mm256_sub_pd(_mm256_sub_pd(by, _mm256_mul_pd(ny, nDotB)), _mm256_mul_pd(uy, along));
    const __m256d rz = _mm256_sub_pd(_mm256_sub_pd(bz, _mm256_mul_pd(nz, nDotB)), _mm256_mul_pd(uz, along));
    const __m256d restLength = _mm256_sqrt_pd(FinalizeDot(rx, ry, rz, rx, ry, rz));
    // restLength > 1e-6 also means > 1e-10, so the rest's own divide needs no select here.
    const __m256d framed = _mm256_and_pd(_mm256_cmp_pd(dLength, _mm256_set1_pd(1e-6), _CMP_GT_OQ),
                                         _mm256_cmp_pd(restLength, _mm256_set1_pd(1e-6), _CMP_GT_OQ));
    // _mm_store_ps requires 16-byte alignment; each row is 16 bytes long, so aligning the array
    // aligns all of its rows.
    alignas(16) float tangent[3][4], bitangent[3][4];
    _mm_store_ps(tangent[0], _mm256_cvtpd_ps(ux));
    _mm_store_ps(tangent[1], _mm256_cvtpd_ps(uy));
    _mm_store_ps(tangent[2], _mm256_cvtpd_ps(uz));
    _mm_store_ps(bitangent[0], _mm256_cvtpd_ps(_mm256_div_pd(rx, restLength)));
    _mm_store_ps(bitangent[1], _mm256_cvtpd_ps(_mm256_div_pd(ry, restLength)));
    _mm_store_ps(bitangent[2], _mm256_cvtpd_ps(_mm256_div_pd(rz, restLength)));
    // One bit per lane: a value of 11 (binary 1011) means that lanes 0, 1 and 3 are framed and
    // lane 2 goes to the fallback.
    const int framedLanes = _mm256_movemask_pd(framed);
    for (int lane = 0; lane < 4; ++lane)
    {
        Vector4f result;
        if ((framedLanes & (1 << lane)) != 0)
        {
            const Vector3f t(tangent[0][lane], tangent[1][lane], tangent[2][lane]);
            const Vector3f b(bitangent[0][lane], bitangent[1][lane], bitangent[2][lane]);
            // Done in float from the narrowed vectors, as the scalar function does; computing it
            // in double could give another sign when the product is close to zero.
            const float handedness = Dot(Cross(normal[lane], t), b) > 0.0f ? 1.0f : -1.0f;
            result = Vector4f(t.x, t.y, t.z, handedness);
        }
        else
        {
            // Starts over from the untouched sums, so nothing of this lane's register results,
            // which may include a divide by zero, is used.
            result = FinalizeVertexTangent(s[lane].m_Tangent, s[lane].m_Bitangent, normal[lane]);
        }
        std::memcpy(tangents + (first + lane) * tangentStride, &result, sizeof(result));
    }
}
} // namespace

void FinalizeVertexTangents(const TangentCornerContribution* sums, const uint8_t* normals, size_t normalStride,
                            uint8_t* tangents, size_t tangentStride, size_t count)
{
    size_t v = 0;
    // With ten vertices on the four-lane path, v = 0 and 4 go through registers and 8 and 9 one at
    // a time. Writing the test as v + 4 <= count matters because count is unsigned: count - 4
    // would wrap for fewer than four vertices.
    if (TriangleTangentBatchHasFourLanes())
        for (; v + 4 <= count; v += 4)
            FinalizeFourLanes(sums, normals, normalStride, tangents, tangentStride, v);
    for (; v < count; ++v)
    {
        const Vector4f tangent = FinalizeVertexTangent(sums[v].m_Tangent, sums[v].m_Bitangent, FinalizeReadNormal(normals, normalStride, v));
        std::memcpy(tangents + v * tangentStride, &tangent, sizeof(tangent));
    }
}

// Runs in three passes: clear the frames, add the directions of each usable triangle to its three
// vertices, then normalise and write the axes. `frames` is both scratch and result, so its earlier
// contents are lost.
void ComputeTangentFrames(const Vector3f* positions, const Vector2f* texCoords, const Vector3f* normals, Matrix3x3f* frames,
                          int vertexCount, const uint32_t* indices, int triangleCount)
{
    if (vertexCount <= 0)
        return;

    // The frames double as the accumulators: column 0 collects the tangent sum and column 1 the
    // bitangent sum, so the routine needs no scratch memory.
    for (int vertex = 0; vertex < vertexCount; ++vertex)
        frames[vertex].SetZero();

    // The early return makes this cast lossless, and the unsigned comparison then rejects any
    // index at or past the end before an array is touched.
    const uint32_t limit = static_cast<uint32_t>(vertexCount);
    for (int triangle = 0; triangle < triangleCount; ++triangle)
    {
        const uint32_t i0 = indices[3 * triangle + 0];
        const uint32_t i1 = indices[3 * triangle + 1];
        const uint32_t i2 = indices[3 * triangle + 2];
        if (i0 >= limit || i1 >= limit || i2 >= limit)
            continue;

        const Vector3f& p0 = positions[i0];
        const Vector3f e1 = positions[i1] - p0;
        const Vector3f e2 = positions[i2] - p0;
        const Vector2f& w0 = texCoords[i0];
        const float s1 = texCoords[i1].x - w0.x;
        const float t1 = texCoords[i1].y - w0.y;
        const float s2 = texCoords[i2].x - w0.x;
        const float t2 = texCoords[i2].y - w0.y;
        const float det = s1 * t2 - t1 * s2;
        // Tested before MeshTangentsPointAt, which divides by det.
        if (std::fabs(det) < 1e-6f)
            continue;

        // The directions in which the texture's u and v grow across the triangle's plane.
        const Vector3f origin = MeshTangentsPointAt(p0, e1, e2, w0, s1, t1, s2, t2, det, 0.0f, 0.0f);
        // The mapping is affine, so the difference between the points at u = 1 and u = 0 is the
        // change of position per unit of u. With e1 = (1, 0, 0), (s1, t1) = (0.5, 0) and (s2, t2)
        // = (0, 0.5), alpha at u = 1 is 0.5 / 0.25 = 2, giving (2, 0, 0).
        Vector3f dU = MeshTangentsPointAt(p0, e1, e2, w0, s1, t1, s2, t2, det, 1.0f, 0.0f) - origin;
        Vector3f dV = MeshTangentsPointAt(p0, e1, e2, w0, s1, t1, s2, t2, det, 0.0f, 1.0f) - origin;
        // Unit length makes each triangle count the same at a vertex, whatever its size or texture
        // scale.
        dU = dU / Magnitude(dU);
        dV = dV / Magnitude(dV);

        for (uint32_t index : {i0, i1, i2})
        {
            frames[index].SetColumn(0, frames[index].GetColumn(0) + dU);
            frames[index].SetColumn(1, frames[index].GetColumn(1) + dV);
        }
    }

    for (int vertex = 0; vertex < vertexCount; ++vertex)
    {
        // The supplied normal becomes the third axis as it is. The other two are normalised but
        // not made perpendicular to it or to each other.
        const Vector3f& normal = normals[vertex];
        const Vector3f bitangent = NormalizeRobust(frames[vertex].GetColumn(1));
        // Copied out, like the bitangent, before SetAxes overwrites the columns that hold the
        // sums.
        Vector3f tangent = frames[vertex].GetColumn(0);
        // The limit is on the squared length, so it catches sums shorter than 0.01, such as
        // opposing directions that cancel out. The cross product keeps the frame right-handed:
        // bitangent y and normal z give tangent x.
        if (SqrMagnitude(tangent) < 1e-4f)
            tangent = Cross(bitangent, normal);
        tangent = NormalizeRobust(tangent);
        frames[vertex].SetAxes(tangent, bitangent, normal);
    }
}
