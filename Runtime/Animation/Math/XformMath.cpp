/*
 * Implements quaternion products, rotation and normalising, and builds transform composition and
 * its inverse from them. XformMultiply scales, rotates and then translates; XformInverseMultiply
 * undoes those steps in reverse, using the conjugate and SafeReciprocal. The brackets in the
 * scalar sums fix the order of rounding, and the lane versions follow it addition by addition, so
 * regrouping a sum on one side alone breaks the bit match. There is no shared state; results are
 * returned by value.
 */
#include "Runtime/Animation/Math/XformMath.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr float kEstimateScale = 0.9999998f;
constexpr float kNewtonThree = 3.0000002f;
constexpr float kSmallestScale = 1e-9f;

float Reciprocal(float lane)
{
    // A NaN lane counts as small, as the four-lane comparison has it.
    return std::fabs(lane) >= kSmallestScale ? 1.0f / lane : 0.0f;
}

// Lane i of `v`.
template<int I>
__m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
}

// (a.y b.z − a.z b.y, a.z b.x − a.x b.z, a.x b.y − a.y b.x, 0·) in the scalar form's order.
__m128 Cross4(__m128 a, __m128 b)
{
    const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    // Lane 3 computes a.w·b.w − a.w·b.w, which is not a useful value; QuaternionRotate4 overwrites
    // that lane at the end.
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// Keeps lanes 0 to 2 of `a` and lane 3 of `b`.
__m128 WithFourthLane(__m128 a, __m128 b)
{
    // _mm_set_epi32 takes the highest lane first, so the leading 0 is lane 3.
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
} // namespace

BlobFloat4 QuaternionMultiply(const BlobFloat4& a, const BlobFloat4& b)
{
    return BlobFloat4{((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y + a.y * b.w) + a.z * b.x) - a.x * b.z,
        ((a.w * b.z + a.z * b.w) + a.x * b.y) - a.y * b.x, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z};
}

BlobFloat4 QuaternionConjugate(const BlobFloat4& q)
{
    // The conjugate is the inverse only for a unit quaternion, which XformInverseMultiply relies
    // on.
    return BlobFloat4{-q.x, -q.y, -q.z, q.w};
}

// Expects a unit q. A quarter turn about z, q = (0, 0, 0.7071, 0.7071), applied to (1, 0, 0): c is
// (0, 1.4142, 0), w·c is (0, 1, 0) and u × c is (−1, 0, 0), which sum with v to (0, 1, 0).
BlobFloat3 QuaternionRotate(const BlobFloat4& q, const BlobFloat3& v)
{
    // v + w·c + u × c with c = 2 (u × v), u the vector part.
    const float cx = 2.0f * (q.y * v.z - q.z * v.y);
    const float cy = 2.0f * (q.z * v.x - q.x * v.z);
    const float cz = 2.0f * (q.x * v.y - q.y * v.x);
    return BlobFloat3{(v.x + q.w * cx) + (q.y * cz - q.z * cy), (v.y + q.w * cy) + (q.z * cx - q.x * cz),
        (v.z + q.w * cz) + (q.x * cy - q.y * cx), v.w};
}

BlobFloat4 QuaternionNormalize(const BlobFloat4& q)
{
    const float d = ((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w;
    float r = (1.0f / std::sqrt(d)) * kEstimateScale;
    // The negated test sends NaN to the cap as well, matching _mm_min_ps in QuaternionNormalize4.
    if (!(r <= FLT_MAX))
        r = FLT_MAX;
    // The Newton step for 1 / sqrt(d) is r·(3 − d·r²) / 2. With d = 1 the estimate 0.9999998 makes
    // the bracket about 2.0000006, and r comes out within a few 1e-7 of 1.
    r = (0.5f * r) * (kNewtonThree - (d * r) * r);
    return BlobFloat4{q.x * r, q.y * r, q.z * r, q.w * r};
}

BlobFloat3 SafeReciprocal(const BlobFloat3& v)
{
    return BlobFloat3{Reciprocal(v.x), Reciprocal(v.y), Reciprocal(v.z), Reciprocal(v.w)};
}

// The parent's scale applies before its rotation, so it acts along the parent's own axes. With no
// rotation, a parent at x = 1 with scale 2 puts a local x of 3 at 1 + 2·3 = 7. Scales multiply
// lane by lane without regard to local.q, so the result holds no shear.
Xform XformMultiply(const Xform& parent, const Xform& local)
{
    const BlobFloat3 scaled{parent.s.x * local.t.x, parent.s.y * local.t.y, parent.s.z * local.t.z,
        parent.s.w * local.t.w};
    const BlobFloat3 moved = QuaternionRotate(parent.q, scaled);
    Xform out;
    out.t = BlobFloat3{parent.t.x + moved.x, parent.t.y + moved.y, parent.t.z + moved.z, parent.t.w + moved.w};
    out.q = QuaternionMultiply(parent.q, local.q);
    out.s = BlobFloat3{parent.s.x * local.s.x, parent.s.y * local.s.y, parent.s.z * local.s.z, parent.s.w * local.s.w};
    return out;
}

// Order matters: subtract the translation, turn back, then divide out the scale. Continuing the
// example of XformMultiply, (7 − 1)·0.5 gives 3 again. A parent lane of zero scale has lost the
// local value, and the result there is 0 for finite input. parent.q must have unit length.
Xform XformInverseMultiply(const Xform& parent, const Xform& global)
{
    const BlobFloat4 inverse = QuaternionConjugate(parent.q);
    const BlobFloat3 reciprocal = SafeReciprocal(parent.s);
    const BlobFloat3 offset{global.t.x - parent.t.x, global.t.y - parent.t.y, global.t.z - parent.t.z,
        global.t.w - parent.t.w};
    const BlobFloat3 turned = QuaternionRotate(inverse, offset);
    Xform out;
    out.t = BlobFloat3{turned.x * reciprocal.x, turned.y * reciprocal.y, turned.z * reciprocal.z, turned.w * reciprocal.w};
    out.q = QuaternionMultiply(inverse, global.q);
    out.s = BlobFloat3{global.s.x * reciprocal.x, global.s.y * reciprocal.y, global.s.z * reciprocal.z,
        global.s.w * reciprocal.w};
    return out;
}

__m128 QuaternionMultiply4(__m128 a, __m128 b)
{
    // Lane by lane the scalar sums: ((w·b + a·bw) + a1·b2) − a2·b1 with the sign pattern of w.
    const __m128 aw = Broadcast<3>(a);
    const __m128 bw = Broadcast<3>(b);
    // Lane 3 of these four shuffles does not matter, because WithFourthLane replaces it with the
    // real part.
    const __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 2, 1)); // y z x x
    const __m128 b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 0, 2)); // z x y x
    const __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 1, 0, 2)); // z x y z
    const __m128 b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 0, 2, 1)); // y z x z
    // Lanes 0 to 2: ((aw·b + a·bw) + a1·b1) − a2·b2. Lane 3: ((aw·bw − ax·bx) − ay·by) − az·bz.
    const __m128 vector = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b), _mm_mul_ps(a, bw)), _mm_mul_ps(a1, b1)),
        _mm_mul_ps(a2, b2));
    const __m128 products = _mm_mul_ps(a, b);
    // The broadcasts put the real part in every lane, and only lane 3 is kept. The subtractions
    // run x, y, z as in the scalar form.
    const __m128 scalar = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(aw, bw), Broadcast<0>(products)),
                                         Broadcast<1>(products)),
        Broadcast<2>(products));
    return WithFourthLane(vector, scalar);
}

__m128 QuaternionConjugate4(__m128 q)
{
    // Flipping the sign bit is what the scalar negation does, zeros included; subtracting from
    // zero would turn +0 into +0 and not −0.
    const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(0, int32_t(0x80000000u), int32_t(0x80000000u), int32_t(0x80000000u)));
    return _mm_xor_ps(q, signs);
}

__m128 QuaternionRotate4(__m128 q, __m128 v)
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 c = _mm_mul_ps(two, Cross4(q, v));
    // Adds w·c to v first and the cross product second, as the scalar brackets do.
    const __m128 rotated = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Broadcast<3>(q), c)), Cross4(q, c));
    return WithFourthLane(rotated, v);
}

__m128 QuaternionNormalize4(__m128 q)
{
    const __m128 squares = _mm_mul_ps(q, q);
    // Sums in lane 0 from x to w and then copies the total to all lanes. A pairwise horizontal sum
    // would round differently from the scalar d.
    const __m128 d = Broadcast<0>(_mm_add_ss(
        _mm_add_ss(_mm_add_ss(squares, Broadcast<1>(squares)), Broadcast<2>(squares)), Broadcast<3>(squares)));
    __m128 r = _mm_mul_ps(_mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(d)), _mm_set1_ps(kEstimateScale));
    // min keeps the second operand when the first is NaN, as the scalar cap does.
    r = _mm_min_ps(r, _mm_set1_ps(FLT_MAX));
    r = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(kNewtonThree), _mm_mul_ps(_mm_mul_ps(d, r), r)));
    return _mm_mul_ps(q, r);
}

__m128 SafeReciprocal4(__m128 v)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    const __m128 large = _mm_cmpge_ps(magnitude, _mm_set1_ps(kSmallestScale));
    // The division runs in all lanes, so a zero lane becomes infinite and a NaN lane stays NaN;
    // the mask then clears both to +0. The comparison is false for NaN, which is why no separate
    // test is needed.
    return _mm_and_ps(large, _mm_div_ps(_mm_set1_ps(1.0f), v));
}

// LoadLanes uses aligned loads, so t, q and s of both arguments must lie on 16-byte boundaries.
Xform XformMultiply4(const Xform& parent, const Xform& local)
{
    const __m128 pt = LoadLanes(parent.t);
    const __m128 pq = LoadLanes(parent.q);
    const __m128 ps = LoadLanes(parent.s);
    Xform out;
    out.t = StoreFloat3(_mm_add_ps(pt, QuaternionRotate4(pq, _mm_mul_ps(ps, LoadLanes(local.t)))));
    out.q = StoreFloat4(QuaternionMultiply4(pq, LoadLanes(local.q)));
    out.s = StoreFloat3(_mm_mul_ps(ps, LoadLanes(local.s)));
    return out;
}

Xform XformInverseMultiply4(const Xform& parent, const Xform& global)
{
    const __m128 inverse = QuaternionConjugate4(LoadLanes(parent.q));
    const __m128 reciprocal = SafeReciprocal4(LoadLanes(parent.s));
    // The fourth lane passes through the rotation unchanged, so like the others it ends as the
    // difference times the reciprocal.
    const __m128 turned = QuaternionRotate4(inverse, _mm_sub_ps(LoadLanes(global.t), LoadLanes(parent.t)));
    Xform out;
    out.t = StoreFloat3(_mm_mul_ps(turned, reciprocal));
    out.q = StoreFloat4(QuaternionMultiply4(inverse, LoadLanes(global.q)));
    out.s = StoreFloat3(_mm_mul_ps(LoadLanes(global.s), reciprocal));
    return out;
}
