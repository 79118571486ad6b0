#include "Runtime/Math/ExtractRotation.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cfloat>
#include <cmath>
#include <utility>

// The rotation comes from a singular value decomposition A = U·Σ·Vᵀ (R = U·Vᵀ): Jacobi sweeps with
// approximate Givens conjugations diagonalise AᵀA into V, the columns of B = A·V are sorted by
// length, and a Givens QR of B gives U. The sweep count is fixed so the cost never depends on the input.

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

struct ExtractRotationMatrix
{
    float m[3][3]; // [row][column]
};

ExtractRotationMatrix ExtractRotationMultiply(const ExtractRotationMatrix& a, const ExtractRotationMatrix& b)
{
    ExtractRotationMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

ExtractRotationMatrix ExtractRotationTransposeMultiply(const ExtractRotationMatrix& a, const ExtractRotationMatrix& b)
{
    ExtractRotationMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[0][i] * b.m[0][j] + a.m[1][i] * b.m[1][j] + a.m[2][i] * b.m[2][j];
    return r;
}

ExtractRotationMatrix ExtractRotationFromQuaternion(const Quaternionf& q)
{
    Matrix3x3f rotation = QuaternionToMatrix(q);
    ExtractRotationMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = rotation(i, j);
    return r;
}

float ExtractRotationReciprocalSqrt(float value)
{
    float result = 1.0f / std::sqrt(value);
    return result < FLT_MAX ? result : FLT_MAX;
}

// One approximate Givens conjugation S = Qᵀ·S·Q in the plane (p, q); Q turns about the third axis k.
// The rotation's quaternion (half angle) is multiplied onto v, so v keeps the accumulated V.
void ExtractRotationConjugate(ExtractRotationMatrix& s, Quaternionf& v, int p, int q, int k)
{
    float ch = 2.0f * (s.m[p][p] - s.m[q][q]);
    float sh = s.m[p][q];
    if (kExtractRotationGamma * sh * sh < ch * ch)
    {
        float w = ExtractRotationReciprocalSqrt(ch * ch + sh * sh);
        ch *= w;
        sh *= w;
    }
    else
    {
        ch = kExtractRotationCosPiOver8;
        sh = kExtractRotationSinPiOver8;
    }
    Quaternionf givens(0.0f, 0.0f, 0.0f, ch);
    givens[k] = sh;
    ExtractRotationMatrix rotation = ExtractRotationFromQuaternion(givens);
    s = ExtractRotationMultiply(ExtractRotationTransposeMultiply(rotation, s), rotation);
    v = v * givens;
}

void ExtractRotationSwapColumns(ExtractRotationMatrix& a, int i, int j)
{
    // Negating one column keeps the determinant, so V stays a proper rotation.
    for (int r = 0; r < 3; ++r)
    {
        std::swap(a.m[r][i], a.m[r][j]);
        a.m[r][j] = -a.m[r][j];
    }
}

float ExtractRotationColumnSqrLength(const ExtractRotationMatrix& a, int c)
{
    return a.m[0][c] * a.m[0][c] + a.m[1][c] * a.m[1][c] + a.m[2][c] * a.m[2][c];
}

void ExtractRotationSortColumns(ExtractRotationMatrix& b, ExtractRotationMatrix& v)
{
    float rho[3] = {ExtractRotationColumnSqrLength(b, 0), ExtractRotationColumnSqrLength(b, 1), ExtractRotationColumnSqrLength(b, 2)};
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairs)
    {
        int i = pair[0];
        int j = pair[1];
        if (rho[i] < rho[j])
        {
            ExtractRotationSwapColumns(b, i, j);
            ExtractRotationSwapColumns(v, i, j);
            std::swap(rho[i], rho[j]);
        }
    }
}

// Rotates rows i and j of b so that b(j, column) becomes zero, and folds the transpose of that rotation
// into u, so that u·b stays the matrix that entered.
void ExtractRotationGivensQR(ExtractRotationMatrix& b, ExtractRotationMatrix& u, int i, int j, int column)
{
    float a1 = b.m[i][column];
    float a2 = b.m[j][column];
    float pivot = std::sqrt(a1 * a1 + a2 * a2);
    float c = 1.0f;
    float s = 0.0f;
    if (pivot > kExtractRotationPivotEpsilon)
    {
        c = a1 / pivot;
        s = a2 / pivot;
    }
    for (int col = 0; col < 3; ++col)
    {
        float bi = b.m[i][col];
        float bj = b.m[j][col];
        b.m[i][col] = c * bi + s * bj;
        b.m[j][col] = -s * bi + c * bj;
    }
    for (int row = 0; row < 3; ++row)
    {
        float ui = u.m[row][i];
        float uj = u.m[row][j];
        u.m[row][i] = c * ui + s * uj;
        u.m[row][j] = -s * ui + c * uj;
    }
}
} // namespace

Quaternionf ExtractRotation(const Matrix4x4f& matrix)
{
    ExtractRotationMatrix a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a.m[i][j] = matrix(i, j);

    ExtractRotationMatrix s = ExtractRotationTransposeMultiply(a, a);
    Quaternionf vRotation = Quaternionf::kIdentity;
    for (int sweep = 0; sweep < kExtractRotationSweeps; ++sweep)
    {
        ExtractRotationConjugate(s, vRotation, 0, 1, 2);
        ExtractRotationConjugate(s, vRotation, 1, 2, 0);
        ExtractRotationConjugate(s, vRotation, 2, 0, 1);
    }

    ExtractRotationMatrix v = ExtractRotationFromQuaternion(vRotation);
    ExtractRotationMatrix b = ExtractRotationMultiply(a, v);
    ExtractRotationSortColumns(b, v);

    ExtractRotationMatrix u = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    ExtractRotationGivensQR(b, u, 0, 1, 0);
    ExtractRotationGivensQR(b, u, 0, 2, 0);
    ExtractRotationGivensQR(b, u, 1, 2, 1);

    Matrix3x3f rotation;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation(i, j) = u.m[i][0] * v.m[j][0] + u.m[i][1] * v.m[j][1] + u.m[i][2] * v.m[j][2];
    return MatrixToQuaternion(rotation);
}
