#pragma once

// Four-float vector value type; every operation is a pure function on values, callable from any thread.
#include "Runtime/Math/FloatComparison.h"

/// Four floats x, y, z, w: homogeneous points, planes and packed parameters.
struct Vector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    /// Builds (x, y, z, w).
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    /// Builds from four consecutive floats.
    explicit constexpr Vector4f(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    /// Component i (0 = x .. 3 = w); i must be below 4.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    /// Component i (0 = x .. 3 = w); i must be below 4.
    constexpr const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    /// Component-wise sum in place.
    constexpr Vector4f& operator+=(const Vector4f& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    /// Component-wise difference in place.
    constexpr Vector4f& operator-=(const Vector4f& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    /// Scales in place.
    constexpr Vector4f& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    /// Divides in place.
    constexpr Vector4f& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    /// (0, 0, 0, 0); set before main (MathConstants.cpp).
    static const Vector4f zero;
    /// (1, 1, 1, 1); set before main.
    static const Vector4f one;
    /// (+inf, +inf, +inf, +inf); set before main.
    static const Vector4f infinity;
};

/// Component-wise sum.
inline constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
/// Component-wise difference.
inline constexpr Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
/// Negation.
inline constexpr Vector4f operator-(const Vector4f& a) { return Vector4f(-a.x, -a.y, -a.z, -a.w); }
/// Scaling by s.
inline constexpr Vector4f operator*(const Vector4f& a, float s) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
/// Scaling by s.
inline constexpr Vector4f operator*(float s, const Vector4f& a) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
/// Division by s.
inline constexpr Vector4f operator/(const Vector4f& a, float s) { return Vector4f(a.x / s, a.y / s, a.z / s, a.w / s); }
/// Exact equality of all components.
inline constexpr bool operator==(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
/// True when any component differs.
inline constexpr bool operator!=(const Vector4f& a, const Vector4f& b) { return !(a == b); }

/// Dot product of all four components.
inline constexpr float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
/// Squared length.
inline constexpr float SqrMagnitude(const Vector4f& a) { return Dot(a, a); }
/// Length.
inline float Magnitude(const Vector4f& a) { return std::sqrt(SqrMagnitude(a)); }
/// a / |a|; the caller makes sure a is not zero.
inline Vector4f Normalize(const Vector4f& a) { return a / Magnitude(a); }
/// a + (b - a) * t, t not clamped.
inline constexpr Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t)
{
    return Vector4f(LerpFloat(a.x, b.x, t), LerpFloat(a.y, b.y, t), LerpFloat(a.z, b.z, t), LerpFloat(a.w, b.w, t));
}
/// Component-wise product.
inline constexpr Vector4f Scale(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
/// Component-wise minimum.
inline constexpr Vector4f Min(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w < b.w ? a.w : b.w);
}
/// Component-wise maximum.
inline constexpr Vector4f Max(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w);
}
/// Component-wise absolute value.
inline Vector4f Abs(const Vector4f& a) { return Vector4f(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(a.w)); }
/// abs(a_i - b_i) <= epsilon for x, y, z, w, tested in that order and stopping at the first failure.
inline bool CompareApproximately(const Vector4f& a, const Vector4f& b, float epsilon = kDefaultCompareEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}
