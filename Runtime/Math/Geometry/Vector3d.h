#pragma once

// Double-precision vector for accumulations whose float sums would lose the small contributions
// (tangent frames add many weighted triangle terms per vertex). Pure value type, any thread.
#include <cmath>

/// Three doubles x, y, z.
struct Vector3d
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3d() = default;
    /// Builds (x, y, z).
    constexpr Vector3d(double inX, double inY, double inZ) : x(inX), y(inY), z(inZ) {}

    /// Component-wise sum in place.
    constexpr Vector3d& operator+=(const Vector3d& o) { x += o.x; y += o.y; z += o.z; return *this; }
};

/// Component-wise sum.
inline constexpr Vector3d operator+(const Vector3d& a, const Vector3d& b) { return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
/// Component-wise difference.
inline constexpr Vector3d operator-(const Vector3d& a, const Vector3d& b) { return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
/// Scaling by s.
inline constexpr Vector3d operator*(const Vector3d& a, double s) { return Vector3d(a.x * s, a.y * s, a.z * s); }
/// Division by s.
inline constexpr Vector3d operator/(const Vector3d& a, double s) { return Vector3d(a.x / s, a.y / s, a.z / s); }

/// Dot product.
inline constexpr double Vector3dDot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
/// Length sqrt(x² + y² + z²).
inline double Vector3dMagnitude(const Vector3d& a) { return std::sqrt(Vector3dDot(a, a)); }
/// a / length when length exceeds 1e-10, else the zero vector.
inline constexpr Vector3d Vector3dDivideOrZero(const Vector3d& a, double length)
{
    return length > 1e-10 ? a / length : Vector3d();
}
/// a / |a| when |a| exceeds 1e-10, else the zero vector.
inline Vector3d Vector3dNormalizeOrZero(const Vector3d& a) { return Vector3dDivideOrZero(a, Vector3dMagnitude(a)); }
