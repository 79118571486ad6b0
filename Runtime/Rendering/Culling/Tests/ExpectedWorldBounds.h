#pragma once
// Test and harness helper: the world box of a local box under a matrix, computed apart from the
// renderers' own bounds code so that it can check it: centre M · c, extent |M| · e.
#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

inline AABB ExpectedWorldBounds(const Matrix4x4f& matrix, const AABB& local)
{
    AABB world;
    for (int row = 0; row < 3; ++row)
    {
        float center = matrix.Get(row, 3);
        float extent = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            center += matrix.Get(row, column) * local.m_Center[column];
            extent += std::fabs(matrix.Get(row, column)) * local.m_Extent[column];
        }
        world.m_Center[row] = center;
        world.m_Extent[row] = extent;
    }
    return world;
}
