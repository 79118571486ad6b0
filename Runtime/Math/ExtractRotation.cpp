#include "Runtime/Math/ExtractRotation.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RefinedReciprocalSqrt.h"

#include <emmintrin.h>

// The rotation comes from a singular value decomposition A = U·Σ·Vᵀ (R = U·Vᵀ): Jacobi sweeps with
// approximate Givens conjugations diagonalise AᵀA into V, the columns of B = A·V are sorted by
// length, and a Givens QR of B gives U. The sweep count is fixed and choices are lane masks, not
// branches, so the cost never depends on the input. Matrices are three four-lane columns
// (x, y, z, 0); every product, norm and choice is done on whole columns.

namespace
{
constexpr int kExtractRotationSweeps = 5;
// γ = 3 + 2√2: beyond tan(φ)² = γ the approximate half angle is worse than the fixed one below.
constexpr float kExtractRotationGamma = 5.828427f;
// cos(π/8) and sin(π/8): the fixed half angle used when the approximate one is too wide.
constexpr float kExtractRotationCosPiOver8 = 0.9238795f;
constexpr float kExtractRotationSinPiOver8 = 0.3826834f;
// A QR pivot at most this long is treated as already zero.
constexpr float kExtractRotationPivotEpsilon = 1e-15f;

struct ExtractRotationColumns
{
    __m128 c[3];
};

template<int kLane>
inline __m128 ExtractRotationSplat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

inline float ExtractRotationLane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

// Per lane: mask ? a : b.
inline __m128 ExtractRotationSelect(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 ExtractRotationDot(__m128 a, __m128 b)
{
    const __m128 products = _mm_mul_ps(a, b);
    const __m128 sum = _mm_add_ps(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(sum, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 0, 3, 2)));
}

ExtractRotationColumns ExtractRotationMultiply(const ExtractRotationColumns& a, const ExtractRotationColumns& b)
{
    ExtractRotationColumns r;
    for (int j = 0; j < 3; ++j)
    {
        const __m128 column = b.c[j];
        r.c[j] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.c[0], ExtractRotationSplat<0>(column)),
                                _mm_mul_ps(a.c[1], ExtractRotationSplat<1>(column))),
            _mm_mul_ps(a.c[2], ExtractRotationSplat<2>(column)));
    }
    return r;
}

ExtractRotationColumns ExtractRotationTranspose(const ExtractRotationColumns& a)
{
    __m128 c0 = a.c[0];
    __m128 c1 = a.c[1];
    __m128 c2 = a.c[2];
    __m128 c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    return ExtractRotationColumns{{c0, c1, c2}};
}

// The rotation matrix of a unit quaternion held as lanes (x, y, z, w).
ExtractRotationColumns ExtractRotationFromQuaternion(__m128 q)
{
    const __m128 q2 = _mm_add_ps(q, q);
    const __m128 x = ExtractRotationSplat<0>(q);
    const __m128 w = ExtractRotationSplat<3>(q);
    // Products x·2q, y·2q, z·2q, w·2q, each as four lanes.
    const __m128 x2q = _mm_mul_ps(x, q2);
    const __m128 y2q = _mm_mul_ps(ExtractRotationSplat<1>(q), q2);
    const __m128 z2q = _mm_mul_ps(ExtractRotationSplat<2>(q), q2);
    const __m128 w2q = _mm_mul_ps(w, q2);
    const float xx = ExtractRotationLane(x2q, 0), xy = ExtractRotationLane(x2q, 1), xz = ExtractRotationLane(x2q, 2);
    const float yy = ExtractRotationLane(y2q, 1), yz = ExtractRotationLane(y2q, 2), zz = ExtractRotationLane(z2q, 2);
    const float wx = ExtractRotationLane(w2q, 0), wy = ExtractRotationLane(w2q, 1), wz = ExtractRotationLane(w2q, 2);
    ExtractRotationColumns r;
    r.c[0] = _mm_setr_ps(1.0f - (yy + zz), xy + wz, xz - wy, 0.0f);
    r.c[1] = _mm_setr_ps(xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f);
    r.c[2] = _mm_setr_ps(xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f);
    return r;
}

// The Hamilton product a·b of quaternions held as lanes (x, y, z, w).
__m128 ExtractRotationQuaternionProduct(__m128 a, __m128 b)
{
    const __m128 aw = ExtractRotationSplat<3>(a);
    const __m128 ax = ExtractRotationSplat<0>(a);
    const __m128 ay = ExtractRotationSplat<1>(a);
    const __m128 az = ExtractRotationSplat<2>(a);
    // w·b + x·(bw, -bz, by, -bx) + y·(bz, bw, -bx, -by) + z·(-by, bx, bw, -bz)
    const __m128 forX = _mm_mul_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)), _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f));
    const __m128 forY = _mm_mul_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)), _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f));
    const __m128 forZ = _mm_mul_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(-1.0f, 1.0f, 1.0f, -1.0f));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, b), _mm_mul_ps(ax, forX)),
        _mm_add_ps(_mm_mul_ps(ay, forY), _mm_mul_ps(az, forZ)));
}

// One approximate Givens conjugation S = Qᵀ·S·Q in the plane (p, q); Q turns about the third axis k.
// The rotation's quaternion (half angle) is multiplied onto v, so v keeps the accumulated V.
void ExtractRotationConjugate(ExtractRotationColumns& s, __m128& v, int p, int q, int k)
{
    const float ch = 2.0f * (ExtractRotationLane(s.c[p], p) - ExtractRotationLane(s.c[q], q));
    const float sh = ExtractRotationLane(s.c[q], p);
    // Lanes (ch, sh, ch, sh): the squares give both tests, their sum the length.
    const __m128 pair = _mm_setr_ps(ch, sh, ch, sh);
    const __m128 squares = _mm_mul_ps(pair, pair);
    const __m128 chSquared = ExtractRotationSplat<0>(squares);
    const __m128 shSquared = ExtractRotationSplat<1>(squares);
    const __m128 approximate = _mm_cmplt_ps(_mm_mul_ps(_mm_set1_ps(kExtractRotationGamma), shSquared), chSquared);
    const __m128 normalized = _mm_mul_ps(pair, RefinedReciprocalSqrt(_mm_add_ps(chSquared, shSquared)));
    const __m128 fixed = _mm_setr_ps(kExtractRotationCosPiOver8, kExtractRotationSinPiOver8, kExtractRotationCosPiOver8,
        kExtractRotationSinPiOver8);
    const __m128 angle = ExtractRotationSelect(approximate, normalized, fixed);

    alignas(16) float givens[4] = {0.0f, 0.0f, 0.0f, ExtractRotationLane(angle, 0)};
    givens[k] = ExtractRotationLane(angle, 1);
    const __m128 givensQuaternion = _mm_load_ps(givens);
    const ExtractRotationColumns rotation = ExtractRotationFromQuaternion(givensQuaternion);
    s = ExtractRotationMultiply(ExtractRotationTranspose(rotation), ExtractRotationMultiply(s, rotation));
    v = ExtractRotationQuaternionProduct(v, givensQuaternion);
}

// Swaps columns i and j where `mask` is set, negating the new column j so the determinant stays.
void ExtractRotationSwapColumns(ExtractRotationColumns& a, int i, int j, __m128 mask)
{
    const __m128 ci = a.c[i];
    const __m128 cj = a.c[j];
    a.c[i] = ExtractRotationSelect(mask, cj, ci);
    a.c[j] = ExtractRotationSelect(mask, _mm_sub_ps(_mm_setzero_ps(), ci), cj);
}

void ExtractRotationSortColumns(ExtractRotationColumns& b, ExtractRotationColumns& v)
{
    __m128 rho[3] = {ExtractRotationDot(b.c[0], b.c[0]), ExtractRotationDot(b.c[1], b.c[1]), ExtractRotationDot(b.c[2], b.c[2])};
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairs)
    {
        const int i = pair[0];
        const int j = pair[1];
        const __m128 mask = _mm_cmplt_ps(rho[i], rho[j]);
        ExtractRotationSwapColumns(b, i, j, mask);
        ExtractRotationSwapColumns(v, i, j, mask);
        const __m128 rhoI = rho[i];
        rho[i] = ExtractRotationSelect(mask, rho[j], rhoI);
        rho[j] = ExtractRotationSelect(mask, rhoI, rho[j]);
    }
}

// Rotates rows i and j of b so that b(j, column) becomes zero, and folds the transpose of that rotation
// into u, so that u·b stays the matrix that entered.
void ExtractRotationGivensQR(ExtractRotationColumns& b, ExtractRotationColumns& u, int i, int j, int column)
{
    const float a1 = ExtractRotationLane(b.c[column], i);
    const float a2 = ExtractRotationLane(b.c[column], j);
    // Lanes (a1, a2, 0, 0) divided by the pivot where it is long enough, else (c, s) = (1, 0).
    const __m128 entries = _mm_setr_ps(a1, a2, 0.0f, 0.0f);
    const __m128 pivot = _mm_sqrt_ps(ExtractRotationDot(entries, entries));
    const __m128 usable = _mm_cmpgt_ps(pivot, _mm_set1_ps(kExtractRotationPivotEpsilon));
    const __m128 cosineSine = ExtractRotationSelect(usable, _mm_div_ps(entries, pivot), _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f));
    const float c = ExtractRotationLane(cosineSine, 0);
    const float s = ExtractRotationLane(cosineSine, 1);

    alignas(16) float columnI[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float columnJ[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    columnI[i] = c;
    columnI[j] = -s;
    columnJ[i] = s;
    columnJ[j] = c;
    ExtractRotationColumns givens = {{_mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f),
        _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)}};
    givens.c[i] = _mm_load_ps(columnI);
    givens.c[j] = _mm_load_ps(columnJ);
    b = ExtractRotationMultiply(givens, b);
    u = ExtractRotationMultiply(u, ExtractRotationTranspose(givens));
}
} // namespace

Quaternionf ExtractRotation(const Matrix4x4f& matrix)
{
    ExtractRotationColumns a;
    for (int j = 0; j < 3; ++j)
        a.c[j] = _mm_setr_ps(matrix(0, j), matrix(1, j), matrix(2, j), 0.0f);

    ExtractRotationColumns s = ExtractRotationMultiply(ExtractRotationTranspose(a), a);
    __m128 vRotation = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    for (int sweep = 0; sweep < kExtractRotationSweeps; ++sweep)
    {
        ExtractRotationConjugate(s, vRotation, 0, 1, 2);
        ExtractRotationConjugate(s, vRotation, 1, 2, 0);
        ExtractRotationConjugate(s, vRotation, 2, 0, 1);
    }

    ExtractRotationColumns v = ExtractRotationFromQuaternion(vRotation);
    ExtractRotationColumns b = ExtractRotationMultiply(a, v);
    ExtractRotationSortColumns(b, v);

    ExtractRotationColumns u = {{_mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f),
        _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)}};
    ExtractRotationGivensQR(b, u, 0, 1, 0);
    ExtractRotationGivensQR(b, u, 0, 2, 0);
    ExtractRotationGivensQR(b, u, 1, 2, 1);

    const ExtractRotationColumns r = ExtractRotationMultiply(u, ExtractRotationTranspose(v));
    Matrix3x3f rotation;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            rotation(i, j) = ExtractRotationLane(r.c[j], i);
    return MatrixToQuaternion(rotation);
}
