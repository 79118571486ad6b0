#pragma once
// The two forms of the quaternion and transform arithmetic a caller's code can be written over:
// the scalar functions one lane at a time, or the same operations on SSE registers. Both give the
// same bits, so code templated on a form computes the same result in either; the four-lane form
// is the one the player runs, the scalar form stays as the reference it is measured against.
#include "Runtime/Animation/Math/XformMath.h"

struct ScalarXformMath
{
    static BlobFloat4 Multiply(const BlobFloat4& a, const BlobFloat4& b) { return QuaternionMultiply(a, b); }
    static BlobFloat4 Conjugate(const BlobFloat4& q) { return QuaternionConjugate(q); }
    static BlobFloat3 Rotate(const BlobFloat4& q, const BlobFloat3& v) { return QuaternionRotate(q, v); }
    static BlobFloat4 Normalize(const BlobFloat4& q) { return QuaternionNormalize(q); }
    static Xform XMultiply(const Xform& parent, const Xform& local) { return XformMultiply(parent, local); }
    static Xform XInverseMultiply(const Xform& parent, const Xform& global) { return XformInverseMultiply(parent, global); }
};

struct LaneXformMath
{
    static BlobFloat4 Multiply(const BlobFloat4& a, const BlobFloat4& b)
    {
        return StoreFloat4(QuaternionMultiply4(LoadLanes(a), LoadLanes(b)));
    }
    static BlobFloat4 Conjugate(const BlobFloat4& q) { return StoreFloat4(QuaternionConjugate4(LoadLanes(q))); }
    static BlobFloat3 Rotate(const BlobFloat4& q, const BlobFloat3& v)
    {
        return StoreFloat3(QuaternionRotate4(LoadLanes(q), LoadLanes(v)));
    }
    static BlobFloat4 Normalize(const BlobFloat4& q) { return StoreFloat4(QuaternionNormalize4(LoadLanes(q))); }
    static Xform XMultiply(const Xform& parent, const Xform& local) { return XformMultiply4(parent, local); }
    static Xform XInverseMultiply(const Xform& parent, const Xform& global) { return XformInverseMultiply4(parent, global); }
};
