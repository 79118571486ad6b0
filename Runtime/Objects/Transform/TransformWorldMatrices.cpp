// World matrices: the per-transform walk up the ancestors and the whole-tree pass down the
// depth-first chain, both built from one affine product on four-lane columns.
#include "Runtime/Objects/Transform/TransformWorldMatrices.h"

#include <immintrin.h> // SSE2, present on every x86-64 processor

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// An affine matrix as its four columns; lane 3 is 0 in the first three and 1 in the last, so the
// bottom row is (0, 0, 0, 1) by construction.
struct AffineColumns
{
    __m128 column[4];
};

// L = T(t) · R(q) · S(s): the rotation elements scaled by their column's scale component, the
// position as the last column (the same elements and products as Matrix4x4f::SetTRS).
inline AffineColumns LocalAffine(const TransformTRS& trs)
{
    const Quaternionf& q = trs.rotation;
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    AffineColumns local;
    local.column[0] = _mm_mul_ps(_mm_setr_ps(1.0f - (yy + zz), xy + wz, xz - wy, 0.0f), _mm_set1_ps(trs.scale.x));
    local.column[1] = _mm_mul_ps(_mm_setr_ps(xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f), _mm_set1_ps(trs.scale.y));
    local.column[2] = _mm_mul_ps(_mm_setr_ps(xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f), _mm_set1_ps(trs.scale.z));
    local.column[3] = _mm_setr_ps(trs.position.x, trs.position.y, trs.position.z, 1.0f);
    return local;
}

template<int kLane>
inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

// a · b for affine a and b. The terms of b's zero bottom row are left out; for finite values the
// sums are those of the full 4x4 product, term for term.
inline AffineColumns MultiplyAffine(const AffineColumns& a, const AffineColumns& b)
{
    AffineColumns product;
    for (int j = 0; j < 4; ++j)
    {
        const __m128 bj = b.column[j];
        __m128 sum = _mm_mul_ps(a.column[0], Broadcast<0>(bj));
        sum = _mm_add_ps(sum, _mm_mul_ps(a.column[1], Broadcast<1>(bj)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a.column[2], Broadcast<2>(bj)));
        product.column[j] = j == 3 ? _mm_add_ps(sum, a.column[3]) : sum;
    }
    return product;
}

inline AffineColumns LoadAffine(const Matrix4x4f& matrix)
{
    AffineColumns columns;
    for (int j = 0; j < 4; ++j)
        columns.column[j] = _mm_loadu_ps(matrix.GetPtr() + 4 * j);
    return columns;
}

inline void StoreAffine(const AffineColumns& columns, Matrix4x4f& matrix)
{
    for (int j = 0; j < 4; ++j)
        _mm_storeu_ps(matrix.GetPtr() + 4 * j, columns.column[j]);
}
} // namespace

void ComputeHierarchyWorldMatrices(const TransformHierarchy& block, Matrix4x4f* worldBySlot)
{
    // The chain visits a parent before its children, so each parent's matrix is already written
    // (and still in cache) when a child reads it.
    for (int32_t slot = 0; slot != -1; slot = block.nextIndex[slot])
    {
        const AffineColumns local = LocalAffine(block.localTRS[slot]);
        const int32_t parent = block.parentIndex[slot];
        StoreAffine(parent < 0 ? local : MultiplyAffine(LoadAffine(worldBySlot[parent]), local), worldBySlot[slot]);
    }
}

void Transform::ComputeWorldMatrix(Matrix4x4f& out) const
{
    if (GetHierarchy() == nullptr)
        EnsureTransformHierarchy(const_cast<Transform&>(*this));
    const TransformHierarchy& block = *GetHierarchy();
    AffineColumns world = LocalAffine(block.localTRS[hierarchyIndex]);
    for (int32_t a = block.parentIndex[hierarchyIndex]; a != -1; a = block.parentIndex[a])
        world = MultiplyAffine(LocalAffine(block.localTRS[a]), world);
    StoreAffine(world, out);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    ComputeWorldMatrix(matrix);
    return matrix;
}
