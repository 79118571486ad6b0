/*
 * Checks the area of a triangle given by three points, including degenerate ones.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/TriangleArea.h"
#include "Runtime/Math/Vector3.h"

TEST(TriangleArea, IsHalfTheCrossProductLength)
{
    struct Row
    {
        const char* name;
        Vector3f a, b, c;
        float expected;
    };
    // The last row has edges (0, 3, 0) and (0, 0, 4) from its first point: the cross product has
    // length 12, so the area is 6. Collinear or repeated points give exactly zero.
    const Row rows[] = {
        {"unit right triangle", Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0.5f},
        {"winding does not matter", Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), 0.5f},
        {"collinear", Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2), 0.0f},
        {"repeated point", Vector3f(3, 4, 5), Vector3f(3, 4, 5), Vector3f(0, 1, 0), 0.0f},
        {"offset in space", Vector3f(1, 1, 1), Vector3f(1, 4, 1), Vector3f(1, 1, 5), 6.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TriangleArea(row.a, row.b, row.c), row.expected);
    }
}
