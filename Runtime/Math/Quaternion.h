#pragma once

// Quaternion value type and the rotation operations that need no matrix. All functions are pure and may be
// called from any thread.
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

/// A rotation as four floats x, y, z, w; (a·sin(θ/2), cos(θ/2)) rotates by θ about the unit axis a.
struct Quaternionf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    /// The identity (0, 0, 0, 1).
    constexpr Quaternionf() = default;
    /// Builds (x, y, z, w).
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    /// Component i (0 = x .. 3 = w); i must be below 4.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    /// Component i (0 = x .. 3 = w); i must be below 4.
    constexpr const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    /// Component-wise sum in place.
    constexpr Quaternionf& operator+=(const Quaternionf& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    /// Component-wise difference in place.
    constexpr Quaternionf& operator-=(const Quaternionf& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    /// Scales every component in place.
    constexpr Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    /// Divides every component in place.
    constexpr Quaternionf& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    static const Quaternionf kIdentity;
};

inline constexpr Quaternionf Quaternionf::kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

/// Component-wise sum.
inline constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
/// Component-wise difference.
inline constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
/// Negation of all four components (the same rotation).
inline constexpr Quaternionf operator-(const Quaternionf& a) { return Quaternionf(-a.x, -a.y, -a.z, -a.w); }
/// Scaling of all four components.
inline constexpr Quaternionf operator*(const Quaternionf& a, float s) { return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s); }
/// Scaling of all four components.
inline constexpr Quaternionf operator*(float s, const Quaternionf& a) { return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s); }
/// Division of all four components.
inline constexpr Quaternionf operator/(const Quaternionf& a, float s) { return Quaternionf(a.x / s, a.y / s, a.z / s, a.w / s); }
/// Exact equality of the components (q and -q compare unequal).
inline constexpr bool operator==(const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
/// True when any component differs.
inline constexpr bool operator!=(const Quaternionf& a, const Quaternionf& b) { return !(a == b); }

/// Hamilton product a·b: applied to a vector it rotates by b first, then by a.
inline constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

/// Four-component dot product.
inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
/// Squared length of the four components.
inline constexpr float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
/// Length of the four components.
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
/// q / |q|; the caller makes sure q is not zero (NormalizeSafe otherwise).
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
/// q / |q|, or the identity when |q| is 1e-5 or less.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    return length > kDefaultCompareEpsilon ? q / length : Quaternionf::kIdentity;
}
/// (-x, -y, -z, w): the inverse of a unit quaternion.
inline constexpr Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
/// Conjugate divided by the squared length: the inverse of any non-zero quaternion.
inline constexpr Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q) / SqrMagnitude(q); }
/// True when every component differs by at most epsilon (the sign of q matters).
inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = kDefaultCompareEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}
/// True when a and b are the same rotation within epsilon, whichever of q and -q each holds.
inline bool CompareRotationApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = kDefaultCompareEpsilon)
{
    return CompareApproximately(a, b, epsilon) || CompareApproximately(a, -b, epsilon);
}

/// Rotates v by the unit quaternion q (q·v·q*).
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);
/// Rotation by angle radians about the unit axis.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
/// Normalised linear blend a + (b - a)·t with b's sign chosen for the shorter arc, t not clamped.
Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t);
/// Spherical interpolation along the shorter arc, t not clamped; not renormalised on the trigonometric branch.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
/// Angle in radians of the rotation that takes a to b.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);
/// Quaternion of the Euler angles (radians) applied in the given order.
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order = kDefaultRotationOrder);
/// Euler angles (radians) of q in the given order; q is used unchanged, so callers normalise first.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kDefaultRotationOrder);

/// Rotation matrix of the unit quaternion q (column vectors, v' = M·v).
Matrix3x3f QuaternionToMatrix(const Quaternionf& q);
/// Rotation-only 4x4 matrix of the unit quaternion q: last row and column (0, 0, 0, 1).
Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q);
/// Unit quaternion of a rotation matrix by the trace method.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
/// Unit quaternion of the upper-left 3x3 of m; scale is not removed (ExtractRotation does that).
Quaternionf MatrixToQuaternion(const Matrix4x4f& m);
/// Rotation mapping +Z to forward with +Y as close to up as possible; false (out untouched) when
/// forward is zero or parallel to up.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
/// Rotation taking the direction of from to the direction of to; the identity when either is shorter than 1e-5.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
/// Rotation taking the unit vector from to the unit vector to.
Quaternionf FromToRotationNormalized(const Vector3f& from, const Vector3f& to);
