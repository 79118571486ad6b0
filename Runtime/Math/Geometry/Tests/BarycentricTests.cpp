// Barycentric weights: the vertices and the centroid, a point outside, the axis dropped for the
// projection (largest normal component, ties to x then y) and points off the triangle's plane,
// which take the weights of their projection along that axis.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Math/Geometry/Barycentric.h"
#include "Runtime/Math/Vector3.h"

namespace
{
void ExpectBarycentricWeights(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.x + actual.y + actual.z, 1.0f, 1e-5f);
}
} // namespace

TEST(BarycentricTest, WeightsOfTheVerticesTheCentroidAndProjectedPoints)
{
    const Vector3f slanted[3] = {Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, -1.0f, 2.0f), Vector3f(0.5f, 5.0f, -2.0f)};
    const Vector3f centroid = (slanted[0] + slanted[1] + slanted[2]) * (1.0f / 3.0f);
    // Normal (1, 1, 0): |Nx| = |Ny| > |Nz| drops x and keeps (y, z).
    const Vector3f tieXY[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, -1.0f, 0.0f)};
    // Normal (0, 1, 1): |Ny| = |Nz| > |Nx| drops y and keeps (x, z).
    const Vector3f tieYZ[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, -1.0f)};
    // Normal (-0.5, 0, 1): z is dropped, so a point above the plane keeps its (x, y) weights.
    const Vector3f tilted[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.5f), Vector3f(0.0f, 1.0f, 0.0f)};
    struct Case
    {
        const char* name;
        const Vector3f* triangle;
        Vector3f point;
        Vector3f expected;
    };
    const Case cases[] = {
        {"at A", slanted, slanted[0], Vector3f(1.0f, 0.0f, 0.0f)},
        {"at B", slanted, slanted[1], Vector3f(0.0f, 1.0f, 0.0f)},
        {"at C", slanted, slanted[2], Vector3f(0.0f, 0.0f, 1.0f)},
        {"centroid", slanted, centroid, Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f)},
        // Along x the projection is (y, z) = (-0.5, 0.5); along y it would be (x, z) = (5, 0.5).
        {"tie of x and y", tieXY, Vector3f(5.0f, -0.5f, 0.5f), Vector3f(0.0f, 0.5f, 0.5f)},
        // Along y the projection is (x, z) = (0.25, -0.5); along z it would be (x, y) = (0.25, 7).
        {"tie of y and z", tieYZ, Vector3f(0.25f, 7.0f, -0.5f), Vector3f(0.25f, 0.25f, 0.5f)},
        {"off the plane", tilted, Vector3f(0.2f, 0.3f, 5.0f), Vector3f(0.5f, 0.2f, 0.3f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectBarycentricWeights(ComputeBarycentricCoordinates(c.triangle, c.point), c.expected);
    }
}

TEST(BarycentricTest, APointOutsideTheTriangleGetsANegativeWeight)
{
    const Vector3f triangle[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    for (const Vector3f& point : {Vector3f(2.0f, 0.2f, 0.0f), Vector3f(-0.5f, 0.5f, 0.0f), Vector3f(0.8f, 0.8f, 0.0f)})
    {
        const Vector3f weights = ComputeBarycentricCoordinates(triangle, point);
        EXPECT_LT(std::min(weights.x, std::min(weights.y, weights.z)), 0.0f);
        EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0f, 1e-5f);
    }
}
