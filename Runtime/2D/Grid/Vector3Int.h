#pragma once
// A cell position of a grid: three signed 32-bit coordinates. Pure value, any thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

struct Vector3Int
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    constexpr Vector3Int() = default;
    constexpr Vector3Int(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}

    constexpr bool operator==(const Vector3Int& other) const = default;
};

/// The cell's coordinates as floats.
inline Vector3f CellToVector3f(const Vector3Int& cell)
{
    return Vector3f(float(cell.x), float(cell.y), float(cell.z));
}

/// The order of tilemap cells: by y, then x, then z, each as a signed integer.
struct CellOrder
{
    constexpr bool operator()(const Vector3Int& a, const Vector3Int& b) const
    {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.z < b.z;
    }
};
