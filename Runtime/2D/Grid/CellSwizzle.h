#pragma once
// The order in which a grid's cell axes map onto its local axes. A value outside 0-5 leaves a
// vector as it is, so a stored value that was never checked still converts. Pure, any thread.
#include <cstdint>

enum CellSwizzle : int32_t
{
    kCellSwizzleXYZ = 0,
    kCellSwizzleXZY = 1,
    kCellSwizzleYXZ = 2,
    kCellSwizzleYZX = 3,
    kCellSwizzleZXY = 4,
    kCellSwizzleZYX = 5,
};

/// A vector (a, b, c) in cell axis order, permuted into local axis order.
template <class Vector>
constexpr Vector Swizzle(int32_t swizzle, const Vector& v)
{
    switch (swizzle)
    {
    case kCellSwizzleXZY: return Vector(v.x, v.z, v.y);
    case kCellSwizzleYXZ: return Vector(v.y, v.x, v.z);
    case kCellSwizzleYZX: return Vector(v.y, v.z, v.x);
    case kCellSwizzleZXY: return Vector(v.z, v.x, v.y);
    case kCellSwizzleZYX: return Vector(v.z, v.y, v.x);
    default: return v;
    }
}

/// The inverse permutation: InverseSwizzle(s, Swizzle(s, v)) == v for every s.
template <class Vector>
constexpr Vector InverseSwizzle(int32_t swizzle, const Vector& v)
{
    switch (swizzle)
    {
    case kCellSwizzleYZX: return Vector(v.z, v.x, v.y);
    case kCellSwizzleZXY: return Vector(v.y, v.z, v.x);
    // The other four permutations are their own inverses.
    default: return Swizzle(swizzle, v);
    }
}
