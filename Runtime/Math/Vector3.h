#pragma once

// Three-float vector value type; every operation is a pure function on values, callable from any thread.
#include "Runtime/Math/FloatComparison.h"

/// Three floats x, y, z: positions, directions and scales in 3D.
struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    /// Builds (x, y, z).
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    /// Builds from three consecutive floats.
    explicit constexpr Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    /// Component i (0 = x, 1 = y, 2 = z); i must be below 3.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    /// Component i (0 = x, 1 = y, 2 = z); i must be below 3.
    constexpr const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    /// Component-wise sum in place.
    constexpr Vector3f& operator+=(const Vector3f& o) { x += o.x; y += o.y; z += o.z; return *this; }
    /// Component-wise difference in place.
    constexpr Vector3f& operator-=(const Vector3f& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    /// Scales in place.
    constexpr Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    /// Divides in place.
    constexpr Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    /// (0, 0, 0); set before main (MathConstants.cpp).
    static const Vector3f zero;
    /// (1, 1, 1); set before main.
    static const Vector3f one;
    /// (+inf, +inf, +inf): greater than every finite float; set before main.
    static const Vector3f infinity;
    /// (1, 0, 0); set before main.
    static const Vector3f xAxis;
    /// (0, 1, 0); set before main.
    static const Vector3f yAxis;
    /// (0, 0, 1); set before main.
    static const Vector3f zAxis;
};

/// Component-wise sum.
inline constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
/// Component-wise difference.
inline constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
/// Negation.
inline constexpr Vector3f operator-(const Vector3f& a) { return Vector3f(-a.x, -a.y, -a.z); }
/// Scaling by s.
inline constexpr Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
/// Scaling by s.
inline constexpr Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
/// Division by s.
inline constexpr Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }
/// Exact equality of all components.
inline constexpr bool operator==(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
/// True when any component differs.
inline constexpr bool operator!=(const Vector3f& a, const Vector3f& b) { return !(a == b); }

/// Dot product.
inline constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
/// Cross product a x b (right-handed formula).
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
/// Squared length.
inline constexpr float SqrMagnitude(const Vector3f& a) { return Dot(a, a); }
/// Length sqrt(x² + y² + z²).
inline float Magnitude(const Vector3f& a) { return std::sqrt(SqrMagnitude(a)); }
/// a / |a|; the caller makes sure a is not zero (see NormalizeSafe / NormalizeRobust otherwise).
inline Vector3f Normalize(const Vector3f& a) { return a / Magnitude(a); }
/// a / |a|, or fallback when |a| is 1e-5 or less.
inline Vector3f NormalizeSafe(const Vector3f& a, const Vector3f& fallback = Vector3f::zero)
{
    float length = Magnitude(a);
    return length > kDefaultCompareEpsilon ? a / length : fallback;
}
/// a + (b - a) * t, t not clamped.
inline constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(LerpFloat(a.x, b.x, t), LerpFloat(a.y, b.y, t), LerpFloat(a.z, b.z, t));
}
/// Component-wise product.
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
/// Component-wise minimum.
inline constexpr Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
/// Component-wise maximum.
inline constexpr Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
/// Component-wise absolute value.
inline Vector3f Abs(const Vector3f& a) { return Vector3f(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)); }
/// True when every component differs by at most epsilon.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = kDefaultCompareEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon);
}
