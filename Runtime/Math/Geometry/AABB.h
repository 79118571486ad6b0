#pragma once
// The engine's axis-aligned boxes: the serialized centre/extent form, the min/max form the
// transforms and clipping build up corner by corner, and the integer box of grids and tilemaps.
// Pure value types and functions without state: any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

/// A box by its centre and half size per axis (the serialized form: centre x, y, z, extent x, y, z).
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    /// The zero box (centre and extent all 0): what the bounds queries answer when there are no bounds.
    static const AABB zero;

    constexpr AABB() = default;
    /// Builds the box from its centre and its non-negative half size.
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    /// The corner with the smallest coordinates, centre - extent.
    constexpr Vector3f GetMin() const { return m_Center - m_Extent; }
    /// The corner with the largest coordinates, centre + extent.
    constexpr Vector3f GetMax() const { return m_Center + m_Extent; }

    /// The point of the box nearest `point` and its squared distance; a point inside or on the
    /// box comes back unchanged with distance 0. A NaN coordinate leaves that axis unclamped.
    void GetClosestPoint(const Vector3f& point, Vector3f& outClosest, float& outSqrDistance) const;
    /// Squared distance from `point` to the box, 0 inside or on it (four lanes at once).
    float SqrDistance(const Vector3f& point) const;
    /// The eight corners; bit 0 of the index picks +x, bit 1 +y, bit 2 +z.
    void GetVertices(Vector3f outCorners[8]) const;
    /// Whether `point` lies inside or on the box (both bounds inclusive).
    bool Contains(const Vector3f& point) const;
    /// Whether this box lies inside `outer`, touching faces included.
    bool IsInside(const AABB& outer) const;
};

/// A box by its two extreme corners. The empty box (+infinity minimum, -infinity maximum) grows to
/// the first point encapsulated.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    /// The empty box: minimum +infinity and maximum -infinity on every axis.
    MinMaxAABB();
    /// Builds the box from its two corners.
    constexpr MinMaxAABB(const Vector3f& minimum, const Vector3f& maximum) : m_Min(minimum), m_Max(maximum) {}
    /// The same box as `box`: centre -/+ extent.
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    /// Back to the empty box.
    void Init();
    /// Grows the box to hold `point`.
    void Encapsulate(const Vector3f& point) { m_Min = Min(m_Min, point); m_Max = Max(m_Max, point); }
    /// Grows the box to hold `other`.
    void Encapsulate(const MinMaxAABB& other) { m_Min = Min(m_Min, other.m_Min); m_Max = Max(m_Max, other.m_Max); }
    /// Whether the minimum lies at or below the maximum on every axis (false for the empty box).
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }

    /// (min + max) * 0.5 per axis.
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    /// (max - min) * 0.5 per axis.
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    /// The centre/extent form of the box.
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }

    /// The eight corners: round the bottom face (z = min) from (min.x, min.y), then round the top face.
    void GetVertices(Vector3f outCorners[8]) const;
    /// Whether `point` lies inside or on the box (both bounds inclusive).
    bool Contains(const Vector3f& point) const;
};

/// An integer box of cells: the position corner and the size, three 32-bit signed integers each.
struct BoundsInt
{
    /// Three integer coordinates.
    struct Int3
    {
        int32_t x;
        int32_t y;
        int32_t z;
    };
    /// A corner or test point in four 32-bit lanes (x, y, z, w); w is 0 on output and ignored on input.
    struct alignas(16) Int4
    {
        int32_t x;
        int32_t y;
        int32_t z;
        int32_t w;
    };

    Int3 m_Position;
    Int3 m_Size;

    /// The eight corners into a 16-byte aligned array; bit 0 of the index picks +x, bit 1 +y, bit 2 +z.
    void GetVertices(Int4 outCorners[8]) const;
    /// Whether position <= point <= position + size on x, y and z, both ends inclusive.
    bool Contains(const Int4& point) const;
    /// Whether this box lies inside `outer`, touching faces included.
    bool IsInside(const BoundsInt& outer) const;
};

/// The box around `box` transformed by `matrix` (affine, rows 0-2): the centre is transformed and
/// each extent is the sum of the magnitudes of the scaled axis images.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& outResult);
/// The box around `box` rotated by `rotation` and then moved by `position`.
void TransformAABBByQuaternion(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outResult);
/// The inverse of TransformAABBByQuaternion: the box around `box` moved by -position, then rotated back.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outResult);
/// The box around the eight corners of `box`, each transformed (affine) by `matrix`.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& outResult);
/// The box around the eight corners of `box`, each transformed (affine) by `matrix`.
void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& outResult);
/// The box around `count` points transformed by `matrix`. No points (count 0 or null) gives
/// centre 0 and extent +infinity on every axis.
void CalculateBoundsOfPoints(AABB& outBox, const Matrix4x4f& matrix, const Vector3f* points, size_t count);
