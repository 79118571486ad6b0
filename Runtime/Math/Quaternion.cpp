/*
 * Converts rotations between quaternions, axis and angle, Euler angles and column-major matrices,
 * and blends or measures between two quaternions. Two templates, parameterised by column stride,
 * do the matrix work for both the 3x3 and 4x4 overloads. The Euler conversion works on matrix
 * elements computed straight from the quaternion, with one table row per rotation order and a
 * separate formula near gimbal lock. The look and from-to rotations build a matrix first and
 * convert that. Angles are in radians, and unit quaternions are expected wherever a matrix element
 * is formed.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RotationMatrix.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this dot product the arc is wide enough for the trigonometric blend to be accurate.
constexpr float kSlerpLinearThreshold = 0.95f;
// Half element of the middle axis at which the Euler conversion treats the rotation as gimbal-locked
// (the middle angle is within about 0.1 degree of ±90 degrees).
constexpr float kGimbalLockHalfElement = 0.499999f;

// The sine is formed in single precision by the caller; only the clamp and the arcsine run in double.
float QuaternionEulerSignedAsin(float sign, float sine)
{
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    double clamped = std::clamp(static_cast<double>(sine), -1.0, 1.0);
    return static_cast<float>(static_cast<double>(sign) * std::asin(clamped));
}

// Rotation matrix elements by row and column. The h terms are half the off-diagonal elements, the
// m terms whole diagonal elements, which is why callers double only the h terms before pairing
// them in atan2.
struct QuaternionEulerTerms
{
    float h01, h02, h10, h12, h20, h21;
    float m00, m11, m22;
};

QuaternionEulerTerms QuaternionEulerMakeTerms(const Quaternionf& q)
{
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    QuaternionEulerTerms t;
    t.h01 = xy - zw;
    t.h02 = xz + yw;
    t.h10 = xy + zw;
    t.h12 = yz - xw;
    t.h20 = xz - yw;
    t.h21 = yz + xw;
    t.m00 = ww + xx - yy - zz;
    t.m11 = ww - xx + yy - zz;
    t.m22 = ww - xx - yy + zz;
    return t;
}

// Near gimbal lock the first-applied angle is dropped and the last-applied axis takes the rest of the
// rotation; the formula depends only on which axis that is (0 = X, 1 = Y, 2 = Z).
float QuaternionEulerLockedLastAngle(const QuaternionEulerTerms& t, int lastAxis)
{
    // At lock the middle axis's element is about ±0.5 in half form and the others in its row and
    // column are near 0. It multiplies both atan2 arguments, so its sign corrects theirs and one
    // formula serves both +90 and -90 degrees, and both orders ending in the same axis.
    switch (lastAxis)
    {
        case 0: return std::atan2(t.h02 * t.h10 - t.h01 * t.h20, -(t.h01 * t.h10 + t.h02 * t.h20));
        case 1: return std::atan2(t.h10 * t.h21 - t.h01 * t.h12, -(t.h01 * t.h10 + t.h12 * t.h21));
        default: return std::atan2(t.h02 * t.h21 - t.h12 * t.h20, -(t.h02 * t.h20 + t.h12 * t.h21));
    }
}

// Shared by both matrix overloads: reads element (r, c) of a column-major matrix with the given stride.
template <int kStride>
Quaternionf QuaternionFromRotationElements(const float* m)
{
    auto at = [m](int r, int c) { return m[r + kStride * c]; };
    Quaternionf q;
    // The trace equals 4w² - 1 for a unit quaternion. When it is positive, s exceeds 1 and
    // dividing by it is accurate. Identity: trace 3, s = 2, w = 1, and x, y, z are 0.
    float trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        float f = 0.5f / s;
        q.x = (at(2, 1) - at(1, 2)) * f;
        q.y = (at(0, 2) - at(2, 0)) * f;
        q.z = (at(1, 0) - at(0, 1)) * f;
    }
    else
    {
        // With a small w, solve for the largest of x, y, z instead, so that s stays well away from
        // zero. A half turn about X has diagonal 1, -1, -1: the trace is -1, i = 0, s = 2 and q.x
        // = 1.
        int i = at(1, 1) > at(0, 0) ? 1 : 0;
        if (at(2, 2) > at(i, i))
            i = 2;
        // The axes must follow in cyclic order, for example i = 1, j = 2, k = 0, or the sign of w
        // below would flip.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1.0f);
        q[i] = s * 0.5f;
        float f = 0.5f / s;
        q.w = (at(k, j) - at(j, k)) * f;
        q[j] = (at(j, i) + at(i, j)) * f;
        q[k] = (at(k, i) + at(i, k)) * f;
    }
    // Takes out the length error left by rounding or by a matrix that is not quite orthonormal.
    return q / Magnitude(q);
}

// Writes the rotation of q into the upper-left 3x3 of a column-major matrix with the given stride.
template <int kStride>
void QuaternionWriteRotationElements(const Quaternionf& q, float* m)
{
    // The 1 - (...) diagonal holds only for a unit q. With stride 4 the fourth element of each
    // column is left unwritten for the caller to fill.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    m[0 + kStride * 0] = 1.0f - (yy + zz);
    m[1 + kStride * 0] = xy + wz;
    m[2 + kStride * 0] = xz - wy;
    m[0 + kStride * 1] = xy - wz;
    m[1 + kStride * 1] = 1.0f - (xx + zz);
    m[2 + kStride * 1] = yz + wx;
    m[0 + kStride * 2] = xz + wy;
    m[1 + kStride * 2] = yz - wx;
    m[2 + kStride * 2] = 1.0f - (xx + yy);
}

Quaternionf QuaternionAboutAxis(int axis, float angle)
{
    float halfAngle = angle * 0.5f;
    float s = std::sin(halfAngle);
    float c = std::cos(halfAngle);
    Quaternionf q(0.0f, 0.0f, 0.0f, c);
    q[axis] = s;
    return q;
}
} // namespace

// Applies the same nine elements that QuaternionWriteRotationElements stores, without building a
// matrix. As there, q must have unit length.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

// The axis must have unit length, or the result will not. A quarter turn about (0, 1, 0) gives
// about (0, 0.7071, 0, 0.7071).
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float halfAngle = angle * 0.5f;
    float s = std::sin(halfAngle);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
}

Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // q and -q are the same rotation; negating b when the dot product is negative makes the blend
    // take the shorter way round.
    Quaternionf target = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (target - a) * t);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    // After the flip d is not negative, so theta lies between about 0.318 and 1.571 here and k is
    // at most about 3.2. Closer inputs would divide by a sine near zero, so they take the
    // normalised linear blend below.
    if (d < kSlerpLinearThreshold)
    {
        float theta = std::acos(d);
        float k = 1.0f / std::sin(theta);
        float wa = std::sin((1.0f - t) * theta);
        float wb = std::sin(t * theta);
        return Quaternionf((a.x * wa + target.x * wb) * k, (a.y * wa + target.y * wb) * k,
                           (a.z * wa + target.z * wb) * k, (a.w * wa + target.w * wb) * k);
    }
    Quaternionf blended = a + (target - a) * t;
    return blended / Magnitude(blended);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // The absolute value treats q and -q as equal, and the minimum keeps acos in range after
    // rounding. A dot product of 0.7071 gives 2 * 0.7854, a quarter turn.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}

// The letters of an order name the axes from first applied to last. The rightmost factor acts
// first, so kOrderXYZ multiplies as z, y, x. Unlisted values are handled as kOrderZXY, here and in
// QuaternionToEuler.
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order)
{
    Quaternionf qx = QuaternionAboutAxis(0, angles.x);
    Quaternionf qy = QuaternionAboutAxis(1, angles.y);
    Quaternionf qz = QuaternionAboutAxis(2, angles.z);
    switch (order)
    {
        case kOrderXYZ: return (qz * qy) * qx;
        case kOrderXZY: return (qy * qz) * qx;
        case kOrderYZX: return (qx * qz) * qy;
        case kOrderYXZ: return (qz * qx) * qy;
        case kOrderZYX: return (qx * qy) * qz;
        case kOrderZXY:
        default: return (qy * qx) * qz;
    }
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const QuaternionEulerTerms t = QuaternionEulerMakeTerms(q);

    // Per order: the middle axis with its half element and sign, the first- and last-applied axes, and
    // the normal-case atan2 arguments of those two.
    struct OrderTerms
    {
        int middleAxis;
        float middleHalf;
        float middleSign;
        int firstAxis;
        float firstY, firstX;
        int lastAxis;
        float lastY, lastX;
    };
    OrderTerms o;
    switch (order)
    {
        // Each row must match the product for the same order in EulerToQuaternion. For 30 degrees
        // about Y, q is about (0, 0.2588, 0, 0.9659) and h20 = -0.25, so the middle angle is
        // -asin(-0.5) = 30 degrees.
        case kOrderXYZ: o = {1, t.h20, -1.0f, 0, 2.0f * t.h21, t.m22, 2, 2.0f * t.h10, t.m00}; break;
        case kOrderXZY: o = {2, t.h10, 1.0f, 0, -2.0f * t.h12, t.m11, 1, -2.0f * t.h20, t.m00}; break;
        case kOrderYZX: o = {2, t.h01, -1.0f, 1, 2.0f * t.h02, t.m00, 0, 2.0f * t.h21, t.m11}; break;
        case kOrderYXZ: o = {0, t.h21, 1.0f, 1, -2.0f * t.h20, t.m22, 2, -2.0f * t.h01, t.m11}; break;
        case kOrderZYX: o = {1, t.h02, 1.0f, 2, -2.0f * t.h01, t.m00, 0, -2.0f * t.h12, t.m22}; break;
        case kOrderZXY:
        default: o = {0, t.h12, -1.0f, 2, 2.0f * t.h10, t.m11, 1, 2.0f * t.h02, t.m22}; break;
    }

    Vector3f angles;
    angles[o.middleAxis] = QuaternionEulerSignedAsin(o.middleSign, 2.0f * o.middleHalf);
    // Both arguments of each ordinary atan2 carry the cosine of the middle angle. It cancels while
    // positive, but near lock both shrink towards 0 and the angle would be noise.
    if (std::fabs(o.middleHalf) < kGimbalLockHalfElement)
    {
        angles[o.firstAxis] = std::atan2(o.firstY, o.firstX);
        angles[o.lastAxis] = std::atan2(o.lastY, o.lastX);
    }
    else
    {
        // At lock the first and last axes line up, so only their combined turn is determined; the
        // last axis receives it all.
        angles[o.firstAxis] = 0.0f;
        angles[o.lastAxis] = QuaternionEulerLockedLastAngle(t, o.lastAxis);
    }
    return angles;
}

Matrix3x3f QuaternionToMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionWriteRotationElements<3>(q, m.m_Data);
    return m;
}

Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q)
{
    Matrix4x4f m;
    QuaternionWriteRotationElements<4>(q, m.m_Data);
    // Indices 3, 7 and 11 are the bottom row and 12 to 14 the translation column; the stride-4
    // writer touches none of them.
    m.m_Data[3] = 0.0f;
    m.m_Data[7] = 0.0f;
    m.m_Data[11] = 0.0f;
    m.m_Data[12] = 0.0f;
    m.m_Data[13] = 0.0f;
    m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
    return m;
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    return QuaternionFromRotationElements<3>(m.m_Data);
}

// Reads the upper-left 3x3 only, so translation has no effect on the result.
Quaternionf MatrixToQuaternion(const Matrix4x4f& m)
{
    return QuaternionFromRotationElements<4>(m.m_Data);
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // On failure out keeps its previous value, so callers must check the result before using it.
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = MatrixToQuaternion(m);
    return true;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    // Tested before the divisions below, which a vector of almost no length would blow up; such
    // input yields no rotation.
    if (fromLength < kDefaultCompareEpsilon || toLength < kDefaultCompareEpsilon)
        return Quaternionf::kIdentity;
    return MatrixToQuaternion(FromToRotationMatrix(from / fromLength, to / toLength));
}

// Skips the length check and the scaling of FromToRotation, so both vectors must already have unit
// length.
Quaternionf FromToRotationNormalized(const Vector3f& from, const Vector3f& to)
{
    return MatrixToQuaternion(FromToRotationMatrix(from, to));
}
