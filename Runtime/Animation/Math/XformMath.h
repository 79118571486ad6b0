#pragma once
// The quaternion and transform arithmetic of animation blobs, in a scalar form and a four-lane
// form that give the same bits (the same operations in the same order; no fused multiply-add).
// Quaternions are (x, y, z, w); a ⊗ b is the Hamilton product, b applied first. A parent composed
// with a local transform: t = parent.t + rotate(parent.q, parent.s × local.t), q = parent.q ⊗
// local.q, s = parent.s × local.s. Normalising multiplies by 1 / sqrt(d) × 0.9999998 (capped at
// the largest finite float) refined by one Newton step; the safe reciprocal of a scale is 0 in
// every lane whose magnitude is below 1e-9. Pure functions, any thread.
#include <xmmintrin.h>

#include "Runtime/Animation/Blobs/Xform.h"

/// Scalar forms.
BlobFloat4 QuaternionMultiply(const BlobFloat4& a, const BlobFloat4& b);
BlobFloat4 QuaternionConjugate(const BlobFloat4& q);
/// The first three lanes of `v` rotated by `q`; the fourth lane is kept.
BlobFloat3 QuaternionRotate(const BlobFloat4& q, const BlobFloat3& v);
BlobFloat4 QuaternionNormalize(const BlobFloat4& q);
/// Lane by lane 1 / v, 0 where |v| < 1e-9 (and for NaN).
BlobFloat3 SafeReciprocal(const BlobFloat3& v);
/// `local` placed under `parent`.
Xform XformMultiply(const Xform& parent, const Xform& local);
/// What `global` is relative to `parent` (XformMultiply's inverse, scale through SafeReciprocal).
Xform XformInverseMultiply(const Xform& parent, const Xform& global);

/// Lane arithmetic on the first three lanes (the fourth set to 0).
inline BlobFloat3 Float3Add(const BlobFloat3& a, const BlobFloat3& b)
{
    return BlobFloat3{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
inline BlobFloat3 Float3Sub(const BlobFloat3& a, const BlobFloat3& b)
{
    return BlobFloat3{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
inline BlobFloat3 Float3Mul(const BlobFloat3& a, const BlobFloat3& b)
{
    return BlobFloat3{a.x * b.x, a.y * b.y, a.z * b.z, 0.0f};
}
inline BlobFloat3 Float3Scale(const BlobFloat3& a, float w)
{
    return BlobFloat3{a.x * w, a.y * w, a.z * w, 0.0f};
}
/// The four-lane dot product of two quaternions.
inline float QuaternionDot(const BlobFloat4& a, const BlobFloat4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
/// A rotation's share w: the vector part scaled, the real part kept, normalised.
inline BlobFloat4 QuaternionWeight(const BlobFloat4& q, float w)
{
    return QuaternionNormalize(BlobFloat4{q.x * w, q.y * w, q.z * w, q.w});
}
/// A translation and a rotation mirrored across the x = 0 plane.
inline BlobFloat3 MirrorTranslation(const BlobFloat3& t)
{
    return BlobFloat3{-t.x, t.y, t.z, 0.0f};
}
inline BlobFloat4 MirrorRotation(const BlobFloat4& q)
{
    return BlobFloat4{q.x, -q.y, -q.z, q.w};
}

/// `a` relative to `b` without scale: t = rotate(conj(b.q), a.t − b.t), q = conj(b.q) ⊗ a.q, s = 1.
inline Xform XformRelative(const Xform& a, const Xform& b)
{
    const BlobFloat4 inverse = QuaternionConjugate(b.q);
    Xform r;
    r.t = QuaternionRotate(inverse, Float3Sub(a.t, b.t));
    r.q = QuaternionMultiply(inverse, a.q);
    return r;
}

/// Four-lane forms over SSE registers.
__m128 QuaternionMultiply4(__m128 a, __m128 b);
__m128 QuaternionConjugate4(__m128 q);
__m128 QuaternionRotate4(__m128 q, __m128 v);
__m128 QuaternionNormalize4(__m128 q);
__m128 SafeReciprocal4(__m128 v);
/// The two transforms' lanes loaded, composed and stored.
Xform XformMultiply4(const Xform& parent, const Xform& local);
Xform XformInverseMultiply4(const Xform& parent, const Xform& global);

inline __m128 LoadLanes(const BlobFloat4& v)
{
    return _mm_load_ps(&v.x);
}
inline __m128 LoadLanes(const BlobFloat3& v)
{
    return _mm_load_ps(&v.x);
}
inline BlobFloat4 StoreFloat4(__m128 v)
{
    BlobFloat4 out;
    _mm_store_ps(&out.x, v);
    return out;
}
inline BlobFloat3 StoreFloat3(__m128 v)
{
    BlobFloat3 out;
    _mm_store_ps(&out.x, v);
    return out;
}
