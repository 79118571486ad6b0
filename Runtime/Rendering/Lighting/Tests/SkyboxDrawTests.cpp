// The skybox cube: each six-sided pass's six indices cover the face of its direction (+Z, -Z, +X,
// -X, +Y, -Y for passes 0 to 5) with two triangles wound counter-clockwise seen from outside, so
// the faces show from inside with the back-face mode inverted.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "Runtime/Rendering/Lighting/SkyboxDraw.h"

TEST(SkyboxDraw, EachPassDrawsTheFaceOfItsDirectionWoundOutwards)
{
    const float* vertices = GetSkyboxVertices();
    const uint16_t* indices = GetSkyboxIndices();
    const int normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::set<std::array<int, 3>> corners;
    for (int pass = 0; pass < 6; ++pass)
    {
        SCOPED_TRACE(pass);
        for (int triangle = 0; triangle < 2; ++triangle)
        {
            float p[3][3];
            for (int corner = 0; corner < 3; ++corner)
            {
                const uint16_t index = indices[pass * 6 + triangle * 3 + corner];
                ASSERT_LT(index, kSkyboxVertexCount);
                for (int axis = 0; axis < 3; ++axis)
                {
                    p[corner][axis] = vertices[index * 3 + axis];
                    EXPECT_EQ(std::abs(p[corner][axis]), 1.0f) << "a corner of the cube of half size 1";
                }
                // On the face's plane.
                for (int axis = 0; axis < 3; ++axis)
                {
                    if (normals[pass][axis] != 0)
                    {
                        EXPECT_EQ(p[corner][axis], float(normals[pass][axis]));
                    }
                }
                corners.insert({int(p[corner][0]), int(p[corner][1]), int(p[corner][2])});
            }
            // (p1 - p0) x (p2 - p0) points out of the cube.
            const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const float cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float outward = cross[0] * normals[pass][0] + cross[1] * normals[pass][1] + cross[2] * normals[pass][2];
            EXPECT_GT(outward, 0.0f) << "triangle " << triangle;
        }
    }
    EXPECT_EQ(corners.size(), 8u) << "the twelve triangles close the cube";
}
