#pragma once

// Two-float vector value type; every operation is a pure function on values, callable from any thread.
#include "Runtime/Math/FloatComparison.h"

/// Two floats x, y: positions, sizes and directions in 2D.
struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    /// Builds (x, y).
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    /// Component i (0 = x, 1 = y); i must be below 2.
    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    /// Component i (0 = x, 1 = y); i must be below 2.
    constexpr const float& operator[](int i) const { return i == 0 ? x : y; }

    /// Component-wise sum in place.
    constexpr Vector2f& operator+=(const Vector2f& o) { x += o.x; y += o.y; return *this; }
    /// Component-wise difference in place.
    constexpr Vector2f& operator-=(const Vector2f& o) { x -= o.x; y -= o.y; return *this; }
    /// Scales in place.
    constexpr Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    /// Divides in place.
    constexpr Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }

    /// (0, 0); set before main (MathConstants.cpp).
    static const Vector2f zero;
    /// (1, 1); set before main.
    static const Vector2f one;
    /// (+inf, +inf); set before main.
    static const Vector2f infinity;
    /// (1, 0); set before main.
    static const Vector2f xAxis;
    /// (0, 1); set before main.
    static const Vector2f yAxis;
};

/// Component-wise sum.
inline constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
/// Component-wise difference.
inline constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
/// Negation.
inline constexpr Vector2f operator-(const Vector2f& a) { return Vector2f(-a.x, -a.y); }
/// Scaling by s.
inline constexpr Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
/// Scaling by s.
inline constexpr Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
/// Division by s.
inline constexpr Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }
/// Exact equality of both components.
inline constexpr bool operator==(const Vector2f& a, const Vector2f& b) { return a.x == b.x && a.y == b.y; }
/// True when any component differs.
inline constexpr bool operator!=(const Vector2f& a, const Vector2f& b) { return !(a == b); }

/// Dot product.
inline constexpr float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
/// z of the 3D cross product of (a, 0) and (b, 0).
inline constexpr float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
/// Squared length.
inline constexpr float SqrMagnitude(const Vector2f& a) { return Dot(a, a); }
/// Length.
inline float Magnitude(const Vector2f& a) { return std::sqrt(SqrMagnitude(a)); }
/// a / |a|; the caller makes sure a is not zero.
inline Vector2f Normalize(const Vector2f& a) { return a / Magnitude(a); }
/// a + (b - a) * t, t not clamped.
inline constexpr Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return Vector2f(LerpFloat(a.x, b.x, t), LerpFloat(a.y, b.y, t)); }
/// Component-wise product.
inline constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
/// Component-wise minimum.
inline constexpr Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
/// Component-wise maximum.
inline constexpr Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
/// Component-wise absolute value.
inline Vector2f Abs(const Vector2f& a) { return Vector2f(std::fabs(a.x), std::fabs(a.y)); }
/// True when every component differs by at most epsilon.
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = kDefaultCompareEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon);
}
