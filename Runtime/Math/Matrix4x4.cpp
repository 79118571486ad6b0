/*
 * Builds, combines, inverts and applies 4x4 float matrices in which element (row r, column c) sits
 * at m_Data[r + 4 * c] and vectors are columns, so the right-hand factor of a product acts first.
 * The setters overwrite the matrix and return it for chaining, while Scale, Translate and
 * MultiplyInPlace multiply on the right of what is already there. Products go through one SSE
 * routine, and the batch point transforms share one strided loop. Projections look down negative z
 * and map depth to -1..1; AdjustDepthRange and DecomposeProjection recover their parameters from
 * the stored elements. Apart from constant tables nothing is shared between calls, and indices for
 * rows, columns and axes are not range-checked.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>

#include <immintrin.h> // SSE2, present on every x86-64 processor

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// The four-lane paths below compute every lane with the same multiplies and adds, in the same
// order, as the scalar formulas (MultiplyPoint3, MultiplyVector3, the textbook product), with no
// fused multiply-add, so batch and single results agree to the bit.

namespace
{
constexpr float kMatrixTwoPi = 6.28318530717958647692f;

// Indices 3, 7, 11 and 15 are the bottom row. SetOrtho leaves it at exactly 0 0 0 1, while
// SetFrustum and SetPerspectiveCotan put -1 at index 11, so exact comparison is enough to tell the
// two kinds apart.
bool IsOrthographicProjection(const Matrix4x4f& m)
{
    return m.m_Data[3] == 0.0f && m.m_Data[7] == 0.0f && m.m_Data[11] == 0.0f && m.m_Data[15] == 1.0f;
}

// The second digit runs fastest, so field 4 is "e10". GetMatrix4x4fFieldName indexes this table
// directly, so the order of the entries is the numbering of the fields.
const char* const kMatrixFieldNames[kMatrix4x4fFieldCount] = {
    "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
    "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33",
};
} // namespace

// Takes the floats in storage order, column after column. The parameter is really a pointer, so
// the compiler does not check that sixteen floats are there.
Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Vector4f Matrix4x4f::GetColumn(int column) const
{
    return Vector4f(m_Data + 4 * column);
}

void Matrix4x4f::SetColumn(int column, const Vector4f& value)
{
    for (int row = 0; row < 4; ++row)
        m_Data[4 * column + row] = value[row];
}

// The elements of a row lie four floats apart, unlike those of a column, which are adjacent.
Vector4f Matrix4x4f::GetRow(int row) const
{
    return Vector4f(m_Data[row], m_Data[row + 4], m_Data[row + 8], m_Data[row + 12]);
}

void Matrix4x4f::SetRow(int row, const Vector4f& value)
{
    for (int column = 0; column < 4; ++column)
        m_Data[row + 4 * column] = value[column];
}

// Reads the top three floats of the column and drops the bottom-row element.
Vector3f Matrix4x4f::GetAxis(int axis) const
{
    return Vector3f(m_Data + 4 * axis);
}

Vector3f Matrix4x4f::GetPosition() const
{
    return Vector3f(m_Data + 12);
}

// Touches neither the axes nor the bottom row, so setters that need a full affine matrix fill in
// the rest before calling this.
void Matrix4x4f::SetPosition(const Vector3f& position)
{
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

// Gives an affine matrix without translation, whatever was stored before.
Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& other)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
        // The loop index serves as a column in this line and as a row in the next, clearing the
        // bottom row and the translation column in the same pass.
        Get(3, column) = 0.0f;
        Get(column, 3) = 0.0f;
    }
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    *this = identity;
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    *this = identity;
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f zeroPosition(0.0f, 0.0f, 0.0f);
    return SetAxesAndPosition(zeroPosition, x, y, z);
}

// The fourth components make the matrix affine: 0 marks the axes as directions, 1 marks the
// position as a point, and together they form the bottom row 0 0 0 1.
Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, Vector4f(x.x, x.y, x.z, 0.0f));
    SetColumn(1, Vector4f(y.x, y.y, y.z, 0.0f));
    SetColumn(2, Vector4f(z.x, z.y, z.z, 0.0f));
    SetColumn(3, Vector4f(position.x, position.y, position.z, 1.0f));
    return *this;
}

// Gives the transpose of what SetAxes builds. For orthonormal axes that is the inverse rotation,
// taking a vector to its components along x, y and z.
Matrix4x4f& Matrix4x4f::SetAxesAsRows(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetRow(0, Vector4f(x.x, x.y, x.z, 0.0f));
    SetRow(1, Vector4f(y.x, y.y, y.z, 0.0f));
    SetRow(2, Vector4f(z.x, z.y, z.z, 0.0f));
    SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    *this = QuaternionToMatrix4x4(rotation);
    // Must follow the assignment, which replaces the whole matrix including the translation
    // column.
    SetPosition(position);
    return *this;
}

// Builds T * R * S, so a point is scaled, then rotated, then moved. Scaling on the right means
// multiplying whole columns of the rotation: column i by component i of the scale.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    *this = QuaternionToMatrix4x4(rotation);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // (T * R)^-1 = R^-1 * T(-position), and R^-1 of a unit quaternion is its conjugate's matrix.
    *this = QuaternionToMatrix4x4(Quaternionf(-rotation.x, -rotation.y, -rotation.z, rotation.w));
    // The negated position has to be rotated too, because the inverse undoes the translation
    // before the rotation. MultiplyVector3 ignores the translation column, so it reads just the
    // rotation set above. Without rotation, position (1, 2, 3) gives (-1, -2, -3).
    SetPosition(MultiplyVector3(-position));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    return FromMatrix3x3(FromToRotationMatrix(from, to));
}

// M = M * diag(s.x, s.y, s.z, 1). The bottom row is scaled as well, which keeps the result a true
// product for projection matrices; column 3 stays, so an existing translation is not scaled.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= s[column];
    return *this;
}

// M = M * T(t): the offset is measured along the matrix's own axes, scale included. With a uniform
// scale of 2 and position x = 5, translating by (1, 0, 0) moves the position to x = 7.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

// M = M * other. Passing the matrix as both input and output works because MultiplyMatrices4x4
// finishes loading before it stores.
Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other)
{
    MultiplyMatrices4x4(*this, other, *this);
    return *this;
}

// Computes this * other while taking both bottom rows to be 0 0 0 1; they are never read, so a
// projection matrix gives a wrong product here. Working in a local lets out be either operand.
void Matrix4x4f::MultiplyAffine(const Matrix4x4f& other, Matrix4x4f& out) const
{
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = Get(row, 0) * other.Get(0, column) + Get(row, 1) * other.Get(1, column) + Get(row, 2) * other.Get(2, column);
            // The 1 assumed at the bottom of other's last column brings in this matrix's
            // translation; the assumed zeros of the other three columns bring in nothing.
            if (column == 3)
                sum += Get(row, 3);
            result.Get(row, column) = sum;
        }
        result.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    out = result;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Visits just the elements above the diagonal, so each pair is swapped once. Starting the
    // inner loop at 0 would swap every pair back again.
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
        {
            const float swapped = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = swapped;
        }
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // The Leibniz expansion: the sign of each permutation of the columns times the product of one
    // element from each row. Every factor is widened first so the 24 terms lose nothing to
    // cancellation before the single rounding at the end.
    static const signed char kPermutations[24][5] = {
        {0, 1, 2, 3, +1}, {0, 1, 3, 2, -1}, {0, 2, 1, 3, -1}, {0, 2, 3, 1, +1}, {0, 3, 1, 2, +1}, {0, 3, 2, 1, -1},
        {1, 0, 2, 3, -1}, {1, 0, 3, 2, +1}, {1, 2, 0, 3, +1}, {1, 2, 3, 0, -1}, {1, 3, 0, 2, -1}, {1, 3, 2, 0, +1},
        {2, 0, 1, 3, +1}, {2, 0, 3, 1, -1}, {2, 1, 0, 3, -1}, {2, 1, 3, 0, +1}, {2, 3, 0, 1, +1}, {2, 3, 1, 0, -1},
        {3, 0, 1, 2, -1}, {3, 0, 2, 1, +1}, {3, 1, 0, 2, +1}, {3, 1, 2, 0, -1}, {3, 2, 0, 1, -1}, {3, 2, 1, 0, +1},
    };
    double sum = 0.0;
    for (const signed char* permutation : kPermutations)
    {
        // The fifth entry is the sign and the first four give the column to take in each row. For
        // a diagonal matrix 2, 3, 4, 1 the first permutation contributes 24 and the others each
        // contain a zero, so the sum is 24.
        double product = permutation[4];
        for (int row = 0; row < 4; ++row)
            product *= static_cast<double>(Get(row, permutation[row]));
        sum += product;
    }
    return static_cast<float>(sum);
}

// Handles any bottom row, projections included. The elements are copied before out is written, so
// out may be this matrix, but then a failure overwrites the source with zeros. A pivot counts as
// singular only when it is exactly zero, so a nearly singular matrix succeeds with very large
// elements.
bool Matrix4x4f::Invert(Matrix4x4f& out) const
{
    // Gauss-Jordan on [M | I]. Rows are swapped through pointers; the inverse is read back in the
    // final pointer order, which undoes the permutation.
    float rows[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            rows[row][column] = Get(row, column);
            rows[row][column + 4] = row == column ? 1.0f : 0.0f;
        }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];
    // Exchanges the two pointers, not the row contents, when the lower row has the strictly larger
    // magnitude in the given column.
    auto swapIfLarger = [](float*& lower, float*& upper, int column) {
        if (std::fabs(lower[column]) > std::fabs(upper[column]))
        {
            float* swapped = lower;
            lower = upper;
            upper = swapped;
        }
    };
    auto fail = [&out]() {
        out.SetZero();
        return false;
    };

    // One pass from the bottom up carries the largest column 0 entry to r0. With entries 1, 4, 2,
    // 3 in r0 to r3, the order becomes 4, 1, 3, 2. Dividing by the largest entry keeps the
    // multipliers at magnitude 1 or less, which limits the growth of rounding errors.
    swapIfLarger(r3, r2, 0);
    swapIfLarger(r2, r1, 0);
    swapIfLarger(r1, r0, 0);
    // r0 holds the largest magnitude, so a zero here means that the whole column is zero.
    if (r0[0] == 0.0f)
        return fail();
    {
        const float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        // Starts at column 1 because the entries below the pivot are not read again; they keep
        // stale values rather than being cleared.
        for (int column = 1; column < 4; ++column)
        {
            const float s = r0[column];
            r1[column] -= m1 * s;
            r2[column] -= m2 * s;
            r3[column] -= m3 * s;
        }
        // The identity half is mostly zeros; skipping them saves work and keeps exact zeros.
        for (int column = 4; column < 8; ++column)
        {
            const float s = r0[column];
            if (s != 0.0f)
            {
                r1[column] -= m1 * s;
                r2[column] -= m2 * s;
                r3[column] -= m3 * s;
            }
        }
    }

    // r0 is finished and takes no part. The pivot for column 1 is chosen among the three remaining
    // rows, again from the bottom up.
    swapIfLarger(r3, r2, 1);
    swapIfLarger(r2, r1, 1);
    if (r1[1] == 0.0f)
        return fail();
    {
        const float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int column = 2; column < 4; ++column)
        {
            r2[column] -= m2 * r1[column];
            r3[column] -= m3 * r1[column];
        }
        for (int column = 4; column < 8; ++column)
        {
            const float s = r1[column];
            if (s != 0.0f)
            {
                r2[column] -= m2 * s;
                r3[column] -= m3 * s;
            }
        }
    }

    swapIfLarger(r3, r2, 2);
    if (r2[2] == 0.0f)
        return fail();
    {
        const float m3 = r3[2] / r2[2];
        for (int column = 3; column < 8; ++column)
            r3[column] -= m3 * r2[column];
    }
    // The last pivot has no other row to swap with, but it still has to be tested because it is
    // divided by below.
    if (r3[3] == 0.0f)
        return fail();

    // Back substitution: only the identity half is still read.
    {
        const float s = 1.0f / r3[3];
        for (int column = 4; column < 8; ++column)
            r3[column] *= s;
        // The left half still holds the factors for the rows above, so each is read from there.
        // Working from the last row upwards means that a row is fully solved before it is
        // subtracted from the others.
        const float m2 = r2[3], m1 = r1[3], m0 = r0[3];
        for (int column = 4; column < 8; ++column)
        {
            r2[column] -= r3[column] * m2;
            r1[column] -= r3[column] * m1;
            r0[column] -= r3[column] * m0;
        }
    }
    {
        const float s = 1.0f / r2[2];
        for (int column = 4; column < 8; ++column)
            r2[column] *= s;
        const float m1 = r1[2], m0 = r0[2];
        for (int column = 4; column < 8; ++column)
        {
            r1[column] -= r2[column] * m1;
            r0[column] -= r2[column] * m0;
        }
    }
    {
        const float s = 1.0f / r1[1];
        for (int column = 4; column < 8; ++column)
            r1[column] *= s;
        const float m0 = r0[1];
        for (int column = 4; column < 8; ++column)
            r0[column] -= r1[column] * m0;
    }
    {
        const float s = 1.0f / r0[0];
        for (int column = 4; column < 8; ++column)
            r0[column] *= s;
    }

    // Solved row i belongs to the unknown of column i, so the pointers, not the positions in the
    // rows array, give the row order of the inverse.
    const float* results[4] = {r0, r1, r2, r3};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = results[row][column + 4];
    return true;
}

// Inverts a matrix [A | t] as [A^-1 | -A^-1 * t] and takes the bottom row to be 0 0 0 1 without
// reading it. Every element needed is copied to a local first, so out may be this matrix. On
// failure out becomes all zeros, as in Invert.
bool Matrix4x4f::InvertAffine(Matrix4x4f& out) const
{
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    const float tx = Get(0, 3), ty = Get(1, 3), tz = Get(2, 3);

    // Positive and negative terms are summed apart so that only the last addition can cancel.
    const float terms[6] = {m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12, -m00 * m21 * m12, -m10 * m01 * m22, -m20 * m11 * m02};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const float determinant = negative + positive;
    // Squaring makes the test independent of sign; it rejects determinants below about 3.2e-13 in
    // magnitude. A uniform scale of 1e-4 has determinant 1e-12 and passes, while 5e-5 has 1.25e-13
    // and is refused, although Invert, which tests for exact zero, can still handle it.
    if (determinant * determinant < 1e-25f)
    {
        out.SetZero();
        return false;
    }

    const float inverseDeterminant = 1.0f / determinant;
    // The nine values are the cofactors, already transposed, over the determinant: i01 is built
    // from the minor that leaves out row 1 and column 0.
    const float i00 = (m11 * m22 - m21 * m12) * inverseDeterminant;
    const float i01 = (m21 * m02 - m01 * m22) * inverseDeterminant;
    const float i02 = (m01 * m12 - m11 * m02) * inverseDeterminant;
    const float i10 = (m20 * m12 - m10 * m22) * inverseDeterminant;
    const float i11 = (m00 * m22 - m20 * m02) * inverseDeterminant;
    const float i12 = (m10 * m02 - m00 * m12) * inverseDeterminant;
    const float i20 = (m10 * m21 - m20 * m11) * inverseDeterminant;
    const float i21 = (m20 * m01 - m00 * m21) * inverseDeterminant;
    const float i22 = (m00 * m11 - m10 * m01) * inverseDeterminant;

    // The last column is the inverted 3x3 applied to the negated translation. With a uniform scale
    // of 2 and tx = 6, i00 is 0.5 and the new x translation is -3.
    out = Matrix4x4f(i00, i01, i02, -(i00 * tx + i01 * ty + i02 * tz),
                     i10, i11, i12, -(i10 * tx + i11 * ty + i12 * tz),
                     i20, i21, i22, -(i20 * tx + i21 * ty + i22 * tz),
                     0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}

// The comparison is written as a negated <= so that a NaN element, for which every ordered
// comparison is false, makes the result false.
bool Matrix4x4f::IsIdentity(float tolerance) const
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!(std::fabs(Get(row, column) - identity.Get(row, column)) <= tolerance))
                return false;
    return true;
}

// Looks at the bottom row alone and accepts a corner of 1 or -1. The axes are not examined, so a
// sheared matrix passes too.
bool Matrix4x4f::IsValidTRS() const
{
    return m_Data[3] == 0.0f && m_Data[7] == 0.0f && m_Data[11] == 0.0f && std::fabs(m_Data[15]) == 1.0f;
}

// Takes the lengths of the three axes as the scale. Lengths cannot show which axis was mirrored,
// so a negative determinant is always reported as a negative x: diag(2, -3, 4) gives (-2, 3, 4).
// Two mirrored axes cancel in the determinant and all components come out positive.
Vector3f Matrix4x4f::GetLossyScale() const
{
    Vector3f scale(Magnitude(GetAxis(0)), Magnitude(GetAxis(1)), Magnitude(GetAxis(2)));
    if (Matrix3x3f(*this).GetDeterminant() < 0.0f)
        scale.x = -scale.x;
    return scale;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // fovY is the full vertical angle in degrees. For 90 the half angle is 45 degrees, or about
    // 0.785 radians, and the cotangent is 1. An angle of 0 would divide by zero on the next line.
    const float halfAngle = fovY * 0.5f / 360.0f * kMatrixTwoPi;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Has to come after SetPerspectiveCotan, which clears the matrix and writes the same factor
    // for x and y. An aspect of 2 halves the x factor, so twice the width fits in view.
    m_Data[0] = cotangent / aspect;
    return *this;
}

// The -1 in the bottom row makes w equal to -z, giving the perspective divide. With near 1 and far
// 3, the depth terms are -2 and -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1. The two
// distances must differ.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    const float depth = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / depth;
    Get(3, 2) = -1.0f;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    return *this;
}

// Maps the box linearly to -1..1 on each axis, with z = -zNear going to -1. For left 0 and right
// 10 the x terms are 0.2 and -1, so x = 0 gives -1 and x = 10 gives 1. Opposite planes must not
// coincide.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

// The four edges are measured on the near plane. The off-centre terms sit in column 2 because they
// must survive the division by -z: with near 1, left -1 and right 3 both x terms are 0.5, and the
// point x = 3, z = -1 lands on 1.5 - 0.5 = 1. A symmetric frustum has zeros there.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (bottom + top) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

// Replaces the near and far planes and keeps the visible directions, or the box sides of an
// orthographic projection. That branch rewrites the two depth terms alone and does not use
// currentNear.
Matrix4x4f& Matrix4x4f::AdjustDepthRange(float currentNear, float newNear, float newFar)
{
    if (IsOrthographicProjection(*this))
    {
        Get(2, 2) = -2.0f / (newFar - newNear);
        Get(2, 3) = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }
    // Undoes SetFrustum: element (0, 0) is 2 * near / width, and (element (0, 2) + 1) / 2 is right
    // / width.
    const float width = 2.0f * currentNear / Get(0, 0);
    const float height = 2.0f * currentNear / Get(1, 1);
    float right = ((Get(0, 2) + 1.0f) / 2.0f) * width;
    float left = right - width;
    float top = ((Get(1, 2) + 1.0f) / 2.0f) * height;
    float bottom = top - height;
    // The edges grow in proportion to the near distance, which keeps them on the same rays from
    // the eye. Moving near from 1 to 2 turns left -1, right 3 into -2, 6, and both x terms remain
    // 0.5. currentNear cancels apart from rounding but must not be zero.
    const float ratio = newNear / currentNear;
    left *= ratio;
    right *= ratio;
    bottom *= ratio;
    top *= ratio;
    return SetFrustum(left, right, bottom, top, newNear, newFar);
}

// Treats the point as having w = 1. The resulting w is not computed and nothing is divided by it,
// so projected points need separate handling.
Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& p) const
{
    return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                    m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                    m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
}

// Leaves out column 3, as suits directions. Normals under non-uniform scale need the inverse
// transpose instead.
Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                    m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                    m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Column j of the product is a's columns weighted by column j of b. All loads come before the
    // first store, so out may alias a or b. Both inputs are asked for first, so the second's cache
    // line is on its way while the first is loaded.
    _mm_prefetch(reinterpret_cast<const char*>(a.m_Data), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(b.m_Data), _MM_HINT_T0);
    // Unaligned loads, so the matrices need no 16-byte alignment.
    const __m128 a0 = _mm_loadu_ps(a.m_Data + 0);
    const __m128 a1 = _mm_loadu_ps(a.m_Data + 4);
    const __m128 a2 = _mm_loadu_ps(a.m_Data + 8);
    const __m128 a3 = _mm_loadu_ps(a.m_Data + 12);
    __m128 columns[4];
    for (int column = 0; column < 4; ++column)
        columns[column] = _mm_loadu_ps(b.m_Data + 4 * column);
    for (int column = 0; column < 4; ++column)
    {
        // Each pass reads just its own column of b, so the array can take the results in place.
        // The shuffles copy one weight into all four lanes before it multiplies a column of a.
        const __m128 bj = columns[column];
        __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(0, 0, 0, 0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(1, 1, 1, 1))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(2, 2, 2, 2))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(3, 3, 3, 3))));
        columns[column] = sum;
    }
    for (int column = 0; column < 4; ++column)
        _mm_storeu_ps(out.m_Data + 4 * column, columns[column]);
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(a, b, result);
    return result;
}

void CopyMatrix4x4(Matrix4x4f& dst, const Matrix4x4f& src)
{
    // memmove: dst may be src.
    std::memmove(dst.m_Data, src.m_Data, sizeof(dst.m_Data));
}

// The tolerance is absolute and applies to each element. NaN never matches, and neither do two
// equal infinities, because their difference is NaN.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int index = 0; index < 16; ++index)
        if (!(std::fabs(a.m_Data[index] - b.m_Data[index]) <= tolerance))
            return false;
    return true;
}

// Classifies by the lengths of the three axes alone; their angles are not checked, so shear goes
// unnoticed. Unit is tested first, which means that a matrix of unit length axes is not reported
// as uniform.
TransformScaleKind ComputeTransformScaleKind(const Matrix4x4f& m, float tolerance)
{
    float smallest = SqrMagnitude(m.GetAxis(0));
    float largest = smallest;
    for (int axis = 1; axis < 3; ++axis)
    {
        const float squaredLength = SqrMagnitude(m.GetAxis(axis));
        smallest = squaredLength < smallest ? squaredLength : smallest;
        largest = squaredLength > largest ? squaredLength : largest;
    }
    // Squared lengths against 1 -/+ tolerance: cheaper than roots and close enough for a unit test.
    if (smallest >= 1.0f - tolerance && largest <= 1.0f + tolerance)
        return kTransformScaleUnit;
    // Guards the division below: with a zero-length axis the ratio has no meaning.
    if (smallest == 0.0f)
        return kTransformScaleNonUniform;
    // Compares the ratio of real lengths, so overall size does not matter: axes of length 2, 2, 2
    // give 1 and are uniform, while 2, 2, 3 give 1.5 and are not, for a small tolerance.
    return std::sqrt(largest) / std::sqrt(smallest) < 1.0f + tolerance ? kTransformScaleUniform : kTransformScaleNonUniform;
}

// Solves the equations of SetOrtho or SetFrustum for their arguments, choosing by the bottom row.
// Only the elements those setters write are read, so a projection already combined with a rotation
// gives meaningless extents.
FrustumExtents DecomposeProjection(const Matrix4x4f& m)
{
    FrustumExtents extents;
    const float m00 = m.Get(0, 0), m02 = m.Get(0, 2), m03 = m.Get(0, 3);
    const float m11 = m.Get(1, 1), m12 = m.Get(1, 2), m13 = m.Get(1, 3);
    const float m22 = m.Get(2, 2), m23 = m.Get(2, 3);
    if (IsOrthographicProjection(m))
    {
        // An orthographic depth term maps -near to -1 and -far to 1, and solving for each gives
        // these two lines. The sides follow in the same way: x terms 0.2 and -1 give left 0 and
        // right 10.
        extents.near = (m23 + 1.0f) / m22;
        extents.far = (m23 - 1.0f) / m22;
        extents.left = (-1.0f - m03) / m00;
        extents.right = (1.0f - m03) / m00;
        extents.bottom = (-1.0f - m13) / m11;
        extents.top = (1.0f - m13) / m11;
        return extents;
    }
    // With near 1 and far 3 the depth terms are -2 and -3, so far is -3 / -1 = 3 and near is -3 /
    // -3 = 1.
    extents.far = m23 / (m22 + 1.0f);
    extents.near = m23 / (m22 - 1.0f);
    // Needs near from the line above, since the edges lie on the near plane. For near 1 and both x
    // terms 0.5, left is -0.5 / 0.5 = -1 and right is 1.5 / 0.5 = 3.
    extents.left = (m02 - 1.0f) * extents.near / m00;
    extents.right = (m02 + 1.0f) * extents.near / m00;
    extents.bottom = (m12 - 1.0f) * extents.near / m11;
    extents.top = (m12 + 1.0f) * extents.near / m11;
    return extents;
}

namespace
{
// Strided access to Vector3f arrays inside interleaved vertex data.
inline const Vector3f* AdvanceMatrixInput(const Vector3f* pointer, size_t stride)
{
    // The stride is in bytes, hence the step through a byte pointer; adding it to the Vector3f
    // pointer would move that many whole vectors.
    return reinterpret_cast<const Vector3f*>(reinterpret_cast<const unsigned char*>(pointer) + stride);
}

inline Vector3f* AdvanceMatrixOutput(Vector3f* pointer, size_t stride)
{
    return reinterpret_cast<Vector3f*>(reinterpret_cast<unsigned char*>(pointer) + stride);
}

// Both batch transforms share one loop: `withTranslation` adds column 3 after the three products,
// exactly where MultiplyPoint3 adds it.
template <bool withTranslation>
void TransformMatrixPointsStrided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    const __m128 c0 = _mm_loadu_ps(m.m_Data + 0);
    const __m128 c1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 c2 = _mm_loadu_ps(m.m_Data + 8);
    const __m128 c3 = _mm_loadu_ps(m.m_Data + 12);

    // The fast path needs both arrays packed, because it loads and stores across point boundaries
    // and would overwrite whatever lies between strided points.
    if (inStride == sizeof(Vector3f) && outStride == sizeof(Vector3f))
    {
        // Packed arrays: four points are twelve consecutive floats. Rows of the matrix are
        // broadcast and the points handled as x, y and z lanes, so each lane still computes
        // ((m0 * x + m1 * y) + m2 * z) + m3 for its own point.
        const float* rowBase = m.m_Data;
        // rowX[k] holds element (0, k) in all four lanes, and rowY and rowZ do the same for rows 1
        // and 2. Index 3 is the translation.
        __m128 rowX[4], rowY[4], rowZ[4];
        for (int k = 0; k < 4; ++k)
        {
            rowX[k] = _mm_set1_ps(rowBase[4 * k + 0]);
            rowY[k] = _mm_set1_ps(rowBase[4 * k + 1]);
            rowZ[k] = _mm_set1_ps(rowBase[4 * k + 2]);
        }
        const float* source = reinterpret_cast<const float*>(in);
        float* destination = reinterpret_cast<float*>(out);
        size_t index = 0;
        // Takes whole groups of four only, so no load or store passes the end of the arrays. Each
        // group is fully loaded before it is stored, so in and out may be the same array.
        for (; index + 4 <= count; index += 4, source += 12, destination += 12)
        {
            const __m128 v0 = _mm_loadu_ps(source + 0); // x0 y0 z0 x1
            const __m128 v1 = _mm_loadu_ps(source + 4); // y1 z1 x2 y2
            const __m128 v2 = _mm_loadu_ps(source + 8); // z2 x3 y3 z3
            // The inner shuffles give x0 x0 x1 x1 and x2 x2 x3 x3, and the outer one keeps lanes 0
            // and 2 of each, leaving x0 x1 x2 x3. The y and z lanes are gathered the same way.
            const __m128 xs = _mm_shuffle_ps(_mm_shuffle_ps(v0, v0, _MM_SHUFFLE(3, 3, 0, 0)),
                                             _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 ys = _mm_shuffle_ps(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 1, 1)),
                                             _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 zs = _mm_shuffle_ps(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 1, 2, 2)),
                                             _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
            __m128 rx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rowX[0], xs), _mm_mul_ps(rowX[1], ys)), _mm_mul_ps(rowX[2], zs));
            __m128 ry = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rowY[0], xs), _mm_mul_ps(rowY[1], ys)), _mm_mul_ps(rowY[2], zs));
            __m128 rz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rowZ[0], xs), _mm_mul_ps(rowZ[1], ys)), _mm_mul_ps(rowZ[2], zs));
            if (withTranslation)
            {
                rx = _mm_add_ps(rx, rowX[3]);
                ry = _mm_add_ps(ry, rowY[3]);
                rz = _mm_add_ps(rz, rowZ[3]);
            }
            // Back to x y z triples; each pair of shuffles gathers (a a b b) and (c c d d).
            const __m128 o0 = _mm_shuffle_ps(_mm_shuffle_ps(rx, ry, _MM_SHUFFLE(0, 0, 0, 0)),
                                             _mm_shuffle_ps(rz, rx, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 o1 = _mm_shuffle_ps(_mm_shuffle_ps(ry, rz, _MM_SHUFFLE(1, 1, 1, 1)),
                                             _mm_shuffle_ps(rx, ry, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 o2 = _mm_shuffle_ps(_mm_shuffle_ps(rz, rx, _MM_SHUFFLE(3, 3, 2, 2)),
                                             _mm_shuffle_ps(ry, rz, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            // The three registers hold x0 y0 z0 x1, y1 z1 x2 y2 and z2 x3 y3 z3, the layout that
            // was loaded.
            _mm_storeu_ps(destination + 0, o0);
            _mm_storeu_ps(destination + 4, o1);
            _mm_storeu_ps(destination + 8, o2);
        }
        in = reinterpret_cast<const Vector3f*>(source);
        out = reinterpret_cast<Vector3f*>(destination);
        // Leaves the remainder for the loop below: of 10 points, 8 are done here and 2 remain. in
        // and out already point at the first of those.
        count -= index;
    }

    // Handles the whole array when either stride is not packed, and otherwise the last 0 to 3
    // points.
    for (size_t index = 0; index < count; ++index)
    {
        // Loading the components one by one avoids reading a fourth float, which may lie beyond
        // the end of the buffer for the last point.
        const __m128 x = _mm_set1_ps(in->x);
        const __m128 y = _mm_set1_ps(in->y);
        const __m128 z = _mm_set1_ps(in->z);
        __m128 result = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
        if (withTranslation)
            result = _mm_add_ps(result, c3);
        // The result goes through a temporary because a four-lane store to out would overwrite the
        // four bytes after the point, such as the next vertex attribute. The fourth lane is
        // dropped.
        float lanes[4];
        _mm_storeu_ps(lanes, result);
        out->x = lanes[0];
        out->y = lanes[1];
        out->z = lanes[2];
        in = AdvanceMatrixInput(in, inStride);
        out = AdvanceMatrixOutput(out, outStride);
    }
}
} // namespace

// Applies the upper-left 3x3 alone, matching MultiplyVector3 for each element.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformMatrixPointsStrided<false>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

// The strides are byte distances from the start of one vector to the start of the next, for
// example the vertex size in an interleaved buffer. Input and output strides may differ.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformMatrixPointsStrided<false>(m, in, inStride, out, outStride, count);
}

// Adds the translation, matching MultiplyPoint3 for each element.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformMatrixPointsStrided<true>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformMatrixPointsStrided<true>(m, in, inStride, out, outStride, count);
}

const char* GetMatrix4x4fFieldName(int field)
{
    // An index outside the table gives null rather than a name, so callers that pass unchecked
    // indices must test the result.
    if (field < 0 || field >= kMatrix4x4fFieldCount)
        return nullptr;
    return kMatrixFieldNames[field];
}
