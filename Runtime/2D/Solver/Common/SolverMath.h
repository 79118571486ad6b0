#pragma once
// The 2D solver's own value types. They stay separate from the engine's math types: the solver's
// results depend on every float being computed in one written order, and these types keep that
// order visible at each use. Every type is a plain record of 32-bit floats in storage order.
#include <cmath>
#include <cstdint>

namespace solver2d
{
/// The float epsilon: a length below it counts as degenerate.
constexpr float kSolverEpsilon = 1.1920929e-7f;
/// The starting value of minimum searches (its negation starts maximum searches).
constexpr float kSolverMaxFloat = 3.4028235e38f;
constexpr float kSolverPi = 3.1415927f;

struct b2Vec2
{
    float x, y;

    b2Vec2 operator-() const { return {-x, -y}; }
    void operator+=(const b2Vec2& v) { x += v.x; y += v.y; }
    void operator-=(const b2Vec2& v) { x -= v.x; y -= v.y; }
    void operator*=(float s) { x *= s; y *= s; }
    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    /// Normalises in place and answers the length; a degenerate vector stays as it is and answers 0.
    float Normalize();
};

/// The process-wide zero vector.
extern const b2Vec2 kVec2Zero;

struct b2Vec3
{
    float x, y, z;

    void operator+=(const b2Vec3& v) { x += v.x; y += v.y; z += v.z; }
    void operator*=(float s) { x *= s; y *= s; z *= s; }
};

struct b2Matrix22
{
    b2Vec2 col1, col2;
};

struct b2Matrix33
{
    b2Vec3 col1, col2, col3;

    /// Solves A x = b by Cramer's rule; a zero determinant gives the zero vector.
    b2Vec3 Solve33(const b2Vec3& b) const;
    /// Solves with the upper-left 2x2 block only; a zero determinant gives the zero vector.
    b2Vec2 Solve22(const b2Vec2& b) const;
    /// The inverse of the upper-left 2x2 block, third row and column zero.
    void GetInverse22(b2Matrix33* out) const;
    /// The symmetric inverse, reading the upper triangle only.
    void GetSymInverse33(b2Matrix33* out) const;
};

/// A rotation kept as the sine and cosine of its angle (sine first).
struct b2Rotation
{
    float sin, cos;

    static b2Rotation FromAngle(float angle) { return {std::sin(angle), std::cos(angle)}; }
};

/// A rigid transform: rotate, then move.
struct b2Pose
{
    b2Vec2 position;
    b2Rotation rotation;
};

/// A body's motion over a step: centre of mass in body coordinates, then the world centre and angle
/// at the start fraction and at the end of the step.
struct b2MotionSweep
{
    b2Vec2 centerInBody;
    b2Vec2 startCenter, endCenter;
    float startAngle, endAngle;
    float startFraction;

    /// The pose at fraction beta of the step.
    void PoseAt(b2Pose* pose, float beta) const;
    /// Moves the start to fraction alpha.
    void Advance(float alpha);
    /// Brings the start angle into [0, 2 pi) and moves the end angle with it.
    void NormalizeAngles();
};

/// An axis-aligned box.
struct b2Bounds
{
    b2Vec2 lowerBound, upperBound;

    float Perimeter() const
    {
        float wx = upperBound.x - lowerBound.x;
        float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    b2Vec2 Center() const { return {0.5f * (lowerBound.x + upperBound.x), 0.5f * (lowerBound.y + upperBound.y)}; }
    b2Vec2 Extents() const { return {0.5f * (upperBound.x - lowerBound.x), 0.5f * (upperBound.y - lowerBound.y)}; }
    /// Whether this box holds the other one (touching edges count).
    bool Contains(const b2Bounds& other) const
    {
        return lowerBound.x <= other.lowerBound.x && lowerBound.y <= other.lowerBound.y
            && other.upperBound.x <= upperBound.x && other.upperBound.y <= upperBound.y;
    }
};

inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b) { return {a.x + b.x, a.y + b.y}; }
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b) { return {a.x - b.x, a.y - b.y}; }
inline b2Vec2 operator*(float s, const b2Vec2& v) { return {s * v.x, s * v.y}; }
inline bool operator==(const b2Vec2& a, const b2Vec2& b) { return a.x == b.x && a.y == b.y; }

inline float Dot(const b2Vec2& a, const b2Vec2& b) { return a.x * b.x + a.y * b.y; }
inline float Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }
inline b2Vec2 Cross(const b2Vec2& v, float s) { return {s * v.y, -s * v.x}; }
inline b2Vec2 Cross(float s, const b2Vec2& v) { return {-s * v.y, s * v.x}; }
inline float Dot(const b2Vec3& a, const b2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline b2Vec3 Cross(const b2Vec3& a, const b2Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline b2Vec2 Min(const b2Vec2& a, const b2Vec2& b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
inline b2Vec2 Max(const b2Vec2& a, const b2Vec2& b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
inline b2Vec2 Abs(const b2Vec2& a) { return {std::fabs(a.x), std::fabs(a.y)}; }
inline float DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    b2Vec2 d = b - a;
    return d.x * d.x + d.y * d.y;
}
inline float Distance(const b2Vec2& a, const b2Vec2& b) { return (b - a).Length(); }
inline b2Vec2 Mul(const b2Matrix22& m, const b2Vec2& v)
{
    return {m.col1.x * v.x + m.col2.x * v.y, m.col1.y * v.x + m.col2.y * v.y};
}
inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline b2Vec3 operator-(const b2Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline b2Vec3 operator*(float s, const b2Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline b2Vec3 Mul(const b2Matrix33& m, const b2Vec3& v)
{
    return {v.x * m.col1.x + v.y * m.col2.x + v.z * m.col3.x, v.x * m.col1.y + v.y * m.col2.y + v.z * m.col3.y,
        v.x * m.col1.z + v.y * m.col2.z + v.z * m.col3.z};
}
/// The upper-left 2x2 block of m times v.
inline b2Vec2 Mul22(const b2Matrix33& m, const b2Vec2& v)
{
    return {m.col1.x * v.x + m.col2.x * v.y, m.col1.y * v.x + m.col2.y * v.y};
}
/// The inverse of a 2x2 matrix; a zero determinant gives the zero matrix.
inline b2Matrix22 Invert(const b2Matrix22& m)
{
    float a = m.col1.x, b = m.col2.x, c = m.col1.y, d = m.col2.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    return {{det * d, -det * c}, {-det * b, det * a}};
}
/// Solves m x = b; a zero determinant gives the zero vector.
inline b2Vec2 Solve(const b2Matrix22& m, const b2Vec2& b)
{
    float a11 = m.col1.x, a12 = m.col2.x, a21 = m.col1.y, a22 = m.col2.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return {det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x)};
}
inline float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

/// Rotates v by the rotation.
inline b2Vec2 Rotate(const b2Rotation& q, const b2Vec2& v) { return {q.cos * v.x - q.sin * v.y, q.sin * v.x + q.cos * v.y}; }
/// Rotates v by the inverse rotation.
inline b2Vec2 InvRotate(const b2Rotation& q, const b2Vec2& v) { return {q.cos * v.x + q.sin * v.y, -q.sin * v.x + q.cos * v.y}; }
/// The inverse of a times b.
inline b2Rotation InvMulRotations(const b2Rotation& a, const b2Rotation& b)
{
    return {a.cos * b.sin - a.sin * b.cos, a.cos * b.cos + a.sin * b.sin};
}
/// Applies the pose to a point.
inline b2Vec2 Apply(const b2Pose& t, const b2Vec2& v)
{
    float x = (t.rotation.cos * v.x - t.rotation.sin * v.y) + t.position.x;
    float y = (t.rotation.sin * v.x + t.rotation.cos * v.y) + t.position.y;
    return {x, y};
}
/// Applies the inverse pose to a point.
inline b2Vec2 InvApply(const b2Pose& t, const b2Vec2& v)
{
    float px = v.x - t.position.x;
    float py = v.y - t.position.y;
    return {t.rotation.cos * px + t.rotation.sin * py, -t.rotation.sin * px + t.rotation.cos * py};
}
/// The pose of B seen from A.
inline b2Pose RelativePose(const b2Pose& a, const b2Pose& b)
{
    return {InvRotate(a.rotation, b.position - a.position), InvMulRotations(a.rotation, b.rotation)};
}

/// Whether two boxes overlap; touching boxes do.
inline bool BoundsOverlap(const b2Bounds& a, const b2Bounds& b)
{
    if (b.lowerBound.x - a.upperBound.x > 0.0f || b.lowerBound.y - a.upperBound.y > 0.0f)
        return false;
    if (a.lowerBound.x - b.upperBound.x > 0.0f || a.lowerBound.y - b.upperBound.y > 0.0f)
        return false;
    return true;
}
inline b2Bounds Union(const b2Bounds& a, const b2Bounds& b)
{
    return {Min(a.lowerBound, b.lowerBound), Max(a.upperBound, b.upperBound)};
}
} // namespace solver2d
