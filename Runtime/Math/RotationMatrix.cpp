#include "Runtime/Math/RotationMatrix.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>

namespace
{
// Directions closer than this (as a cosine, compared in double) count as equal or opposite.
const double kFromToParallelCosine = 1.0 - static_cast<double>(1e-6f);

void RotationMatrixSetIdentity(Matrix3x3f& m)
{
    for (int i = 0; i < 9; ++i)
        m.m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}
} // namespace

Matrix3x3f EulerToMatrix(const Vector3f& angles)
{
    float sx = std::sin(angles.x), cx = std::cos(angles.x);
    float sy = std::sin(angles.y), cy = std::cos(angles.y);
    float sz = std::sin(angles.z), cz = std::cos(angles.z);
    Matrix3x3f m;
    m(0, 0) = sx * sy * sz + cy * cz;
    m(0, 1) = sx * sy * cz - cy * sz;
    m(0, 2) = cx * sy;
    m(1, 0) = cx * sz;
    m(1, 1) = cx * cz;
    m(1, 2) = -sx;
    m(2, 0) = sx * cy * sz - sy * cz;
    m(2, 1) = sx * cy * cz + sy * sz;
    m(2, 2) = cx * cy;
    return m;
}

Matrix3x3f AxisAngleToMatrix(const Vector3f& axis, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float u = 1.0f - c;
    Matrix3x3f m;
    m(0, 0) = axis.x * axis.x * u + c;
    m(1, 1) = axis.y * axis.y * u + c;
    m(2, 2) = axis.z * axis.z * u + c;
    m(1, 0) = axis.x * axis.y * u + axis.z * s;
    m(0, 1) = axis.x * axis.y * u - axis.z * s;
    m(2, 0) = axis.z * axis.x * u - axis.y * s;
    m(0, 2) = axis.z * axis.x * u + axis.y * s;
    m(2, 1) = axis.y * axis.z * u + axis.x * s;
    m(1, 2) = axis.y * axis.z * u - axis.x * s;
    return m;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < kDefaultCompareEpsilon)
    {
        RotationMatrixSetIdentity(out);
        return false;
    }
    Vector3f zAxis = forward / forwardLength;
    Vector3f xAxis = Cross(up, zAxis);
    float xLength = Magnitude(xAxis);
    if (xLength < kDefaultCompareEpsilon)
    {
        RotationMatrixSetIdentity(out);
        return false;
    }
    xAxis /= xLength;
    Vector3f yAxis = Cross(zAxis, xAxis);
    // Only non-finite input (or an overflow on the way) gets here with a non-unit Y; written as a negated
    // test so that a NaN basis is refused as well.
    if (!(std::fabs(SqrMagnitude(yAxis) - 1.0f) <= 1e-6f))
        return false;
    for (int r = 0; r < 3; ++r)
    {
        out(r, 0) = xAxis[r];
        out(r, 1) = yAxis[r];
        out(r, 2) = zAxis[r];
    }
    return true;
}

Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    float e = Dot(from, to);
    if (static_cast<double>(e) > kFromToParallelCosine)
    {
        RotationMatrixSetIdentity(m);
        return m;
    }
    if (static_cast<double>(e) < -kFromToParallelCosine)
    {
        // Half-turn about an axis perpendicular to from, built from a reference axis that must not
        // be parallel to from: X, or Y when from lies along X.
        Vector3f reference = (from.y * from.y + from.z * from.z < 1e-6f) ? Vector3f::yAxis : Vector3f::xAxis;
        Vector3f u = Normalize(Cross(from, reference));
        Vector3f v = Cross(u, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = v[r] * v[c] - from[r] * from[c] - u[r] * u[c];
        return m;
    }
    Vector3f v = Cross(from, to);
    float h = (1.0f - e) / Dot(v, v);
    m(0, 0) = e + h * v.x * v.x;
    m(1, 1) = e + h * v.y * v.y;
    m(2, 2) = e + h * v.z * v.z;
    m(0, 1) = h * v.x * v.y - v.z;
    m(1, 0) = h * v.x * v.y + v.z;
    m(0, 2) = h * v.x * v.z + v.y;
    m(2, 0) = h * v.x * v.z - v.y;
    m(1, 2) = h * v.y * v.z - v.x;
    m(2, 1) = h * v.y * v.z + v.x;
    return m;
}
