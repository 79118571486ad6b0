/*
 * Implements a 3x3 float matrix stored column by column, with element (row, column) at m_Data[row
 * + 3 * column]. Vectors are columns multiplied on the right, so a * b applies b first and then a.
 * Many of the mutators return the matrix itself so calls can be chained, while Invert reports
 * success instead. Inversion is handed to Matrix4x4f and the upper-left block is copied back.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

Vector3f Matrix3x3f::GetColumn(int column) const
{
    // A column is three neighbouring floats, read in place. The index must be 0 to 2; it is not
    // checked.
    return Vector3f(m_Data + 3 * column);
}

void Matrix3x3f::SetColumn(int column, const Vector3f& value)
{
    m_Data[3 * column + 0] = value.x;
    m_Data[3 * column + 1] = value.y;
    m_Data[3 * column + 2] = value.z;
}

Vector3f Matrix3x3f::GetRow(int row) const
{
    // Elements of a row lie three floats apart: row 1 reads m_Data[1], [4] and [7].
    return Vector3f(m_Data[row], m_Data[row + 3], m_Data[row + 6]);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& other)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

// Gives the transpose of what SetAxes builds from the same vectors; for orthonormal axes that is
// also its inverse.
Matrix3x3f& Matrix3x3f::SetAxesAsRows(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            Get(row, column) = (*rows[row])[column];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    *this = zero;
    // The diagonal sits at indices 0, 4 and 8, and the rest stays zero from the assignment above.
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    // Column c is multiplied by s[c], which equals this * diag(s): a vector is scaled first and
    // then goes through the old matrix.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= s[column];
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float scale)
{
    for (float& element : m_Data)
        element *= scale;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    *this = *this * other;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& other)
{
    *this = *this * Matrix3x3f(other);
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    // Three products are added and three subtracted. For a diagonal of 2, 3, 4 only the first is
    // non-zero, giving 24.
    return m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21 - m02 * m11 * m20 - m10 * m01 * m22 - m12 * m00 * m21;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    // Starting at row + 1 visits each off-diagonal pair once; covering the full square would swap
    // each pair twice and undo the transpose.
    for (int row = 0; row < 3; ++row)
        for (int column = row + 1; column < 3; ++column)
        {
            const float swapped = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = swapped;
        }
    return *this;
}

bool Matrix3x3f::Invert()
{
    // One elimination routine serves both sizes, so the 3x3 inherits the 4x4's pivot rules and its
    // all-zero result on failure.
    Matrix4x4f embedded(*this);
    // Source and destination are the same object. The copy back runs on failure too, so a caller
    // that needs the old values must keep its own copy.
    const bool inverted = embedded.Invert(embedded);
    FromMatrix4x4(embedded);
    return inverted;
}

// Turns diag(2, 1, 1) into diag(0.5, 1, 1), the form that keeps normals perpendicular under uneven
// scale. Success is not reported; a failed inversion leaves all zeros.
void Matrix3x3f::InvertTranspose()
{
    Matrix4x4f embedded(*this);
    embedded.Invert(embedded);
    FromMatrix4x4(embedded);
    Transpose();
}

bool Matrix3x3f::IsIdentity(float tolerance) const
{
    // The test is written as a negated <= so that a NaN element, whose comparisons are false,
    // counts as not identity.
    for (int index = 0; index < 9; ++index)
        if (!(std::fabs(m_Data[index] - identity.m_Data[index]) <= tolerance))
            return false;
    return true;
}

Vector3f Matrix3x3f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                    m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                    m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
}

Vector3f Matrix3x3f::MultiplyPoint3(const Vector3f& v) const
{
    // A 3x3 matrix has no translation, so points and directions transform alike.
    return MultiplyVector3(v);
}

Vector3f Matrix3x3f::MultiplyVector3Transpose(const Vector3f& v) const
{
    // Takes the dot product of v with each column, which multiplies by the transpose without
    // building it.
    return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                    m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                    m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    // Built in a separate object, so a and b stay intact while being read; operator*= relies on
    // this when it assigns the product over its own operand.
    Matrix3x3f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
    return result;
}

bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    // A NaN on either side makes the matrices differ, and so do equal infinities, since their
    // difference is NaN.
    for (int index = 0; index < 9; ++index)
        if (!(std::fabs(a.m_Data[index] - b.m_Data[index]) <= tolerance))
            return false;
    return true;
}
