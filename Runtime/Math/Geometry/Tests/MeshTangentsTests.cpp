/*
 * Checks how vertex tangents are built from positions, normals and texture coordinates. A triangle
 * yields a tangent and a bitangent per corner, weighted by texture area and corner angle; these
 * are summed per vertex in double precision, and a finalising step turns the sums into a unit
 * tangent with a handedness sign in w. The batch and run forms are compared with the one-at-a-time
 * functions, which serve as the reference, so a change to the order of arithmetic on one side has
 * to be matched on the other. ComputeTangentFrames is tested apart from that path, as it writes
 * whole 3x3 frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Math/Geometry/MeshTangents.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Given to full double precision because expected corner angles are compared to within 1e-12.
constexpr double kMeshTangentsTestsPi = 3.14159265358979323846;
} // namespace

// The guard includes its bound: a divisor of exactly 1e-10 already gives zero. The dot product and
// the magnitude use small integers, 4 - 10 + 18 = 12 and sqrt(4 + 9 + 36) = 7, which doubles hold
// exactly, so EXPECT_EQ is sound there.
TEST(MeshTangents, DoubleVectorHelpersGuardLengthsAtOrBelow1e10)
{
    EXPECT_EQ(Vector3dDot(Vector3d(1, 2, 3), Vector3d(4, -5, 6)), 12.0);
    EXPECT_EQ(Vector3dMagnitude(Vector3d(2, 3, 6)), 7.0);
    EXPECT_TRUE(VectorsNear(Vector3dDivideOrZero(Vector3d(2, 4, 6), 2.0), Vector3d(1, 2, 3), 1e-12));
    EXPECT_TRUE(VectorsNear(Vector3dDivideOrZero(Vector3d(2, 4, 6), 1e-10), Vector3d(0, 0, 0), 1e-12));
    EXPECT_TRUE(VectorsNear(Vector3dNormalizeOrZero(Vector3d(0, 3, 4)), Vector3d(0, 0.6, 0.8), 1e-12));
    EXPECT_TRUE(VectorsNear(Vector3dNormalizeOrZero(Vector3d(1e-11, 0, 0)), Vector3d(0, 0, 0), 1e-12));
}

TEST(MeshTangents, TriangleContributionsAreWeightedByTextureAreaAndCornerAngle)
{
    const Vector3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    struct Row
    {
        const char* name;
        Vector2f w0, w1, w2;
        Vector3d tangent, bitangent; // before the corner angle
    };
    // With e1 = p1 - p0 and e2 = p2 - p0, the tangent follows (e1 * t2 - e2 * t1) / det, made unit
    // length and then weighted by |det|. In the doubled row det = 2 * 2 = 4, and (0.5, 0, 0)
    // becomes (1, 0, 0) and then (4, 0, 0). The mirrored row has det = -1: weighting by the
    // absolute value keeps the tangent at -x and the bitangent at +y, where a signed weight would
    // flip both.
    const Row rows[] = {
        {"unit mapping", Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector3d(1, 0, 0), Vector3d(0, 1, 0)},
        {"doubled texture scale weighs |det| = 4", Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 2), Vector3d(4, 0, 0), Vector3d(0, 4, 0)},
        {"mirrored u", Vector2f(0, 0), Vector2f(-1, 0), Vector2f(0, 1), Vector3d(-1, 0, 0), Vector3d(0, 1, 0)},
        {"rotated mapping", Vector2f(0, 0), Vector2f(0, 1), Vector2f(-1, 0), Vector3d(0, -1, 0), Vector3d(1, 0, 0)},
        {"collinear texture coordinates contribute nothing", Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2), Vector3d(), Vector3d()},
    };
    // The right isosceles triangle has its 90 degree corner at p0 and 45 degrees at the other two.
    // The angles scale a direction that all three corners share.
    const double angles[3] = {kMeshTangentsTestsPi / 2, kMeshTangentsTestsPi / 4, kMeshTangentsTestsPi / 4};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TriangleTangentContribution contribution = ComputeTriangleTangentContributions(p0, p1, p2, row.w0, row.w1, row.w2);
        for (int corner = 0; corner < 3; ++corner)
        {
            SCOPED_TRACE(corner);
            EXPECT_TRUE(VectorsNear(contribution.m_Corners[corner].m_Tangent, row.tangent * angles[corner], 1e-12));
            EXPECT_TRUE(VectorsNear(contribution.m_Corners[corner].m_Bitangent, row.bitangent * angles[corner], 1e-12));
        }
    }
    // Three corners of two vectors of three doubles make 18, so this also rules out padding or an
    // extra member.
    static_assert(sizeof(TriangleTangentContribution) == 18 * sizeof(double), "the mesh code reads 18 doubles per triangle");
}

// With p0 equal to p1, the edge between them has no direction. Its dot product with the other edge
// is 0, and the angle whose cosine is 0 is pi / 2, so corners 0 and 1 still pass on a full weight.
TEST(MeshTangents, ZeroLengthEdgeCountsAsARightAngle)
{
    const TriangleTangentContribution contribution = ComputeTriangleTangentContributions(
        Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1));
    // e1 is zero, so T = -e2 * t1 / det = 0 and only B survives: (0, 1, 0) times each corner's angle.
    const double halfPi = kMeshTangentsTestsPi / 2;
    EXPECT_TRUE(VectorsNear(contribution.m_Corners[0].m_Bitangent, Vector3d(0, halfPi, 0), 1e-12));
    EXPECT_TRUE(VectorsNear(contribution.m_Corners[1].m_Bitangent, Vector3d(0, halfPi, 0), 1e-12));
    EXPECT_TRUE(VectorsNear(contribution.m_Corners[2].m_Bitangent, Vector3d(0, 0, 0), 1e-12)); // both edges point the same way
}

TEST(MeshTangents, FinalizedTangentIsOrthogonalToTheNormalWithHandedness)
{
    struct Row
    {
        const char* name;
        Vector3d tangentSum, bitangentSum;
        Vector3f normal;
        Vector4f expected;
    };
    const float invSqrt2 = 0.70710678f;
    // The sum loses its part along the normal before it is normalised: (2, 0, 5) against +z leaves
    // (2, 0, 0), hence (1, 0, 0). For the tilted normal, (1, 0, 0) minus half of (1, 0, 1) leaves
    // (0.5, 0, -0.5). The sign in w tells whether the bitangent sum lies along normal x tangent:
    // in the mirrored row that product is (0, -1, 0) while the bitangent is +y, so w is -1.
    const Row rows[] = {
        {"aligned sums", Vector3d(1.5, 0, 0), Vector3d(0, 1.5, 0), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"mirrored texture", Vector3d(-1.5, 0, 0), Vector3d(0, 1.5, 0), Vector3f(0, 0, 1), Vector4f(-1, 0, 0, -1)},
        {"normal component removed", Vector3d(2, 0, 5), Vector3d(0, 1, -3), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"tilted normal", Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3f(invSqrt2, 0, invSqrt2), Vector4f(invSqrt2, 0, -invSqrt2, 1)},
        {"bitangent on the far side", Vector3d(1, 0, 0), Vector3d(0, -2, 0), Vector3f(0, 0, 1), Vector4f(1, 0, 0, -1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector4f tangent = FinalizeVertexTangent(row.tangentSum, row.bitangentSum, row.normal);
        EXPECT_NEAR(tangent.x, row.expected.x, 1e-6f);
        EXPECT_NEAR(tangent.y, row.expected.y, 1e-6f);
        EXPECT_NEAR(tangent.z, row.expected.z, 1e-6f);
        // Compared exactly because w is a sign, 1 or -1, and not a rounded length.
        EXPECT_EQ(tangent.w, row.expected.w);
    }
}

// One unusable sum replaces the whole frame: where the bitangent runs along the tangent, a
// perfectly good tangent of +y still gives way to the x axis.
TEST(MeshTangents, DegenerateSumsFallBackToTheAxesLeastAlignedWithTheNormal)
{
    struct Row
    {
        const char* name;
        Vector3d tangentSum, bitangentSum;
        Vector3f normal;
        Vector4f expected;
    };
    // The tangent takes the axis with the smallest absolute normal component and the bitangent the
    // next smallest; equal components go in x, y, z order. For (0.6, 0.8, 0) that is z, then x.
    // Normal x tangent is then (0.8, -0.6, 0), which has a positive part along x, so w is 1. For
    // (0.8, 0.6, 0) the second axis is y, the product is (0.6, -0.8, 0), and w is -1.
    const Row rows[] = {
        {"tangent parallel to the normal", Vector3d(0, 0, 3), Vector3d(0, 1, 0), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"zero sums, normal +z: x then y", Vector3d(), Vector3d(), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"bitangent only (tangent too small)", Vector3d(5e-7, 0, 0), Vector3d(0, 1, 0), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"bitangent parallel to the tangent", Vector3d(0, 1, 0), Vector3d(0, 2, 0), Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        {"normal +x: y then z", Vector3d(), Vector3d(), Vector3f(1, 0, 0), Vector4f(0, 1, 0, 1)},
        {"normal +y: x then z", Vector3d(), Vector3d(), Vector3f(0, 1, 0), Vector4f(1, 0, 0, -1)},
        {"normal mostly y: z then x", Vector3d(), Vector3d(), Vector3f(0.6f, 0.8f, 0), Vector4f(0, 0, 1, 1)},
        {"normal mostly x: z then y", Vector3d(), Vector3d(), Vector3f(0.8f, 0.6f, 0), Vector4f(0, 0, 1, -1)},
        {"normal -z", Vector3d(), Vector3d(), Vector3f(0, 0, -1), Vector4f(1, 0, 0, -1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector4f tangent = FinalizeVertexTangent(row.tangentSum, row.bitangentSum, row.normal);
        EXPECT_NEAR(tangent.x, row.expected.x, 1e-6f);
        EXPECT_NEAR(tangent.y, row.expected.y, 1e-6f);
        EXPECT_NEAR(tangent.z, row.expected.z, 1e-6f);
        EXPECT_EQ(tangent.w, row.expected.w);
    }
}

// The accumulation the mesh code does, over a quad of two triangles with a stretched mapping: every
// vertex, shared or not, ends with the same unit tangent along u.
TEST(MeshTangents, AccumulatedQuadGivesEveryVertexTheMappedTangent)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 1, 0), Vector3f(0, 1, 0)};
    const Vector2f texCoords[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 0.5f), Vector2f(0, 0.5f)};
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // The loop below adds to these without setting them first, so it relies on Vector3d
    // default-constructing to zero.
    Vector3d tangentSums[4], bitangentSums[4];
    for (const auto& triangle : triangles)
    {
        const TriangleTangentContribution contribution =
            ComputeTriangleTangentContributions(positions[triangle[0]], positions[triangle[1]], positions[triangle[2]],
                                                texCoords[triangle[0]], texCoords[triangle[1]], texCoords[triangle[2]]);
        for (int corner = 0; corner < 3; ++corner)
        {
            tangentSums[triangle[corner]] += contribution.m_Corners[corner].m_Tangent;
            bitangentSums[triangle[corner]] += contribution.m_Corners[corner].m_Bitangent;
        }
    }
    // Both triangles have a texture determinant of 0.5, and the angles at each vertex add up to pi
    // / 2, so the four tangent sums agree at about (0.785, 0, 0) although vertices 0 and 2 collect
    // two contributions and 1 and 3 one.
    for (int vertex = 0; vertex < 4; ++vertex)
    {
        SCOPED_TRACE(vertex);
        const Vector4f tangent = FinalizeVertexTangent(tangentSums[vertex], bitangentSums[vertex], Vector3f(0, 0, 1));
        EXPECT_NEAR(tangent.x, 1.0f, 1e-6f);
        EXPECT_NEAR(tangent.y, 0.0f, 1e-6f);
        EXPECT_NEAR(tangent.z, 0.0f, 1e-6f);
        EXPECT_EQ(tangent.w, 1.0f);
    }
}

// Columns 0, 1 and 2 of a frame hold tangent, bitangent and normal. The first two are unit length
// whatever the texture scale, as the row with scales 3 and 5 shows.
TEST(MeshTangents, TangentFramesFollowTheTextureDirections)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const uint32_t indices[3] = {0, 1, 2};
    struct Row
    {
        const char* name;
        Vector2f texCoords[3];
        uint32_t lastIndex;
        Vector3f tangent, bitangent;
    };
    const Row rows[] = {
        {"rotated mapping", {Vector2f(0, 0), Vector2f(0, 1), Vector2f(-1, 0)}, 2, Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {"scaled mapping is normalised", {Vector2f(0, 0), Vector2f(3, 0), Vector2f(0, 5)}, 2, Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        // No contribution: the bitangent falls back to (0, 1, 0) and the tangent to bitangent x normal.
        {"collinear texture coordinates", {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)}, 2, Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {"an index past the vertices skips the triangle", {Vector2f(0, 0), Vector2f(0, 1), Vector2f(-1, 0)}, 3, Vector3f(1, 0, 0),
         Vector3f(0, 1, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Index 3 is the first one past three vertices. Corners 0 and 1 are valid in that row, yet
        // they get the fallback instead of the (0, -1, 0) the rotated mapping would give, so one
        // bad index drops the whole triangle and not just its corner.
        const uint32_t rowIndices[3] = {indices[0], indices[1], row.lastIndex};
        Matrix3x3f frames[3];
        ComputeTangentFrames(positions, row.texCoords, normals, frames, 3, rowIndices, 1);
        for (int vertex = 0; vertex < 3; ++vertex)
        {
            SCOPED_TRACE(vertex);
            EXPECT_TRUE(CompareApproximately(frames[vertex].GetColumn(0), row.tangent, 1e-6f));
            EXPECT_TRUE(CompareApproximately(frames[vertex].GetColumn(1), row.bitangent, 1e-6f));
            // Exact equality: the normal has to arrive in the frame unchanged.
            EXPECT_EQ(frames[vertex].GetColumn(2), normals[vertex]);
        }
    }
}

// The texture determinant is 1, so the triangle does contribute and the fallback for vertices
// without a contribution is not taken. Normalising a zero-length direction then divides zero by
// zero. Callers that can meet collapsed triangles have to expect this, unlike with
// ComputeTriangleTangentContributions, whose helpers turn such directions into zero.
TEST(MeshTangents, TangentFramesTurnZeroLengthTextureDirectionsIntoNonFiniteValues)
{
    // Valid texture coordinates on three coincident positions: dU and dV have zero length.
    const Vector3f positions[3] = {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
    const Vector2f texCoords[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const uint32_t indices[3] = {0, 1, 2};
    Matrix3x3f frames[3];
    ComputeTangentFrames(positions, texCoords, normals, frames, 3, indices, 1);
    for (int vertex = 0; vertex < 3; ++vertex)
    {
        SCOPED_TRACE(vertex);
        EXPECT_FALSE(std::isfinite(frames[vertex].Get(0, 0)));
        EXPECT_FALSE(std::isfinite(frames[vertex].Get(0, 1)));
    }
}

// The batch against one triangle at a time, double for double: seeded triangles, then the rows the
// guards decide (collinear and coincident texture corners, zero-length edges, a point triangle, a
// NaN and an infinite coordinate, a texture area just either side of the weighting threshold), in
// every batch length so that each lane and the repeated odd lane are used.
TEST(MeshTangents, TriangleBatchGivesTheBitsOfOneTriangleAtATime)
{
    struct Triangle
    {
        Vector3f p[3];
        Vector2f w[3];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Two rows bracket the area threshold: 1e-4 * 1.0001e-4 is just above 1e-8 and 1e-4 *
    // 0.9999e-4 just below. In the last row the edge of length 1e-12 is under the 1e-10 guard, so
    // it counts as zero length without being exactly zero.
    std::vector<Triangle> triangles = {
        {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)}},
        {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(0, 0), Vector2f(0, 1)}},
        {{Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}},
        {{Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 2, 3)}, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}},
        {{Vector3f(nan, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}},
        {{Vector3f(0, 0, 0), Vector3f(inf, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}},
        {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(1e-4f, 0), Vector2f(0, 1.0001e-4f)}},
        {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(1e-4f, 0), Vector2f(0, 0.9999e-4f)}},
        {{Vector3f(0, 0, 0), Vector3f(1e-12f, 0, 0), Vector3f(0, 1, 0)}, {Vector2f(0, 0), Vector2f(-1, 0), Vector2f(0, 1)}},
    };
    uint32_t state = 5;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same sequence in
    // each run. Dropping the low 8 bits leaves a value that fits int32_t; the result runs from -13
    // to about 13 in steps of 0.0013.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) % 20000 - 10000) * 0.0013f;
    };
    for (int t = 0; t < 200; ++t)
    {
        Triangle triangle;
        for (int k = 0; k < 3; ++k)
        {
            // Separate declarators are evaluated left to right, whereas the order of function
            // arguments is unspecified. Calling next() inside the constructor's argument list
            // could give different triangles on different compilers.
            const float x = next(), y = next(), z = next();
            triangle.p[k] = Vector3f(x, y, z);
            const float u = next(), v = next();
            triangle.w[k] = Vector2f(u, v);
        }
        triangles.push_back(triangle);
    }
    using BatchForm = void (*)(TriangleTangentBatch&, int);
    std::vector<std::pair<const char*, BatchForm>> forms = {{"two lanes", &ComputeTriangleTangentBatchTwoLanes}};
    // The four-lane form joins the comparison just where the query reports it; the two-lane form
    // is checked on every machine.
    if (TriangleTangentBatchHasFourLanes())
        forms.emplace_back("four lanes", &ComputeTriangleTangentBatch);
    for (const auto& [formName, form] : forms)
    {
        // Stepping by the batch length moves a given triangle through different lanes as the
        // length changes. A tail shorter than the length is left out of that pass, but length 1
        // covers every triangle.
        for (int length = 1; length <= TriangleTangentBatch::kCapacity; ++length)
            for (size_t first = 0; first + length <= triangles.size(); first += length)
            {
                SCOPED_TRACE(formName);
                TriangleTangentBatch batch;
                // Lanes beyond the length then hold zeros and not indeterminate values, whatever
                // the kernel loads along with the used ones.
                std::memset(&batch, 0, sizeof(batch));
                for (int i = 0; i < length; ++i)
                    for (int k = 0; k < 3; ++k)
                    {
                        const Triangle& triangle = triangles[first + i];
                        batch.px[k][i] = triangle.p[k].x;
                        batch.py[k][i] = triangle.p[k].y;
                        batch.pz[k][i] = triangle.p[k].z;
                        batch.u[k][i] = triangle.w[k].x;
                        batch.v[k][i] = triangle.w[k].y;
                    }
                // Inputs and results share the one struct: the call reads the positions and
                // texture coordinates filled in above and leaves its directions and angles in the
                // same batch.
                form(batch, length);
                for (int i = 0; i < length; ++i)
                {
                    const Triangle& triangle = triangles[first + i];
                    const TriangleTangentContribution expected = ComputeTriangleTangentContributions(
                        triangle.p[0], triangle.p[1], triangle.p[2], triangle.w[0], triangle.w[1], triangle.w[2]);
                    for (int k = 0; k < 3; ++k)
                    {
                        // The batch keeps one weighted tangent and bitangent per triangle and an
                        // angle per corner; the caller does this last multiplication. It has to be
                        // the same single product as in the one-triangle function, or the last bit
                        // could differ.
                        const double angle = batch.angle[k][i];
                        // Comparing these by memory also tells -0.0 from 0.0, which == would treat
                        // as equal.
                        const double got[6] = {batch.tangentX[i] * angle, batch.tangentY[i] * angle, batch.tangentZ[i] * angle,
                                               batch.bitangentX[i] * angle, batch.bitangentY[i] * angle, batch.bitangentZ[i] * angle};
                        const Vector3d& t = expected.m_Corners[k].m_Tangent;
                        const Vector3d& b = expected.m_Corners[k].m_Bitangent;
                        const double want[6] = {t.x, t.y, t.z, b.x, b.y, b.z};
                        // A NaN's sign is the compiler's to choose (g++ may negate a product for
                        // a product of a negation), so NaNs match NaNs; every other value bit for bit.
                        for (int c = 0; c < 6; ++c)
                            EXPECT_TRUE((std::isnan(got[c]) && std::isnan(want[c])) ||
                                        std::memcmp(&got[c], &want[c], sizeof(double)) == 0)
                                << "triangle " << first + i << ", corner " << k << ", value " << c << ", batch of "
                                << length << ": " << got[c] << " against " << want[c];
                    }
                }
            }
    }
}

// The run of vertices against one vertex at a time, byte for byte, through padded channels: seeded
// sums, then sums the fallback decides (zero, along the normal, a bitangent along the tangent, just
// either side of the 1e-6 lengths, NaN), so that the four-lane form meets both outcomes in one register.
TEST(MeshTangents, FinalizedRunGivesTheBytesOfOneVertexAtATime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All these rows use the normal +z. A sum of (0, 1.01e-6, 0) is just long enough and gives the
    // tangent (0, 1, 0) with w = -1, since +z x +y is -x and the bitangent is +x. At 0.99e-6 the
    // fallback gives (1, 0, 0) with w = 1, so taking the wrong side of the limit cannot go
    // unnoticed.
    std::vector<TangentCornerContribution> sums = {
        {Vector3d(0, 0, 0), Vector3d(0, 0, 0)},
        {Vector3d(0, 0, 2), Vector3d(0, 1, 0)},
        {Vector3d(1, 0, 0), Vector3d(3, 0, 0)},
        // Sums along y: the fallback's tangent is the x axis, so either outcome shows.
        {Vector3d(0, 1.01e-6, 0), Vector3d(1, 0, 0)},
        {Vector3d(0, 0.99e-6, 0), Vector3d(1, 0, 0)},
        {Vector3d(0, 1, 0), Vector3d(1.01e-6, 0, 0)},
        {Vector3d(0, 1, 0), Vector3d(0.99e-6, 0, 0)},
        {Vector3d(nan, 0, 0), Vector3d(0, 1, 0)},
        {Vector3d(1, 0, 0), Vector3d(0, -1, 0)},
    };
    // One normal per hand-written row; the seeded loop then pushes to both vectors together, which
    // keeps them the same length.
    std::vector<Vector3f> normals(sums.size(), Vector3f(0, 0, 1));
    uint32_t state = 23;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state >> 8) % 20000 - 10000) * 0.0007;
    };
    for (int v = 0; v < 203; ++v)
    {
        const double tx = next(), ty = next(), tz = next(), bx = next(), by = next(), bz = next();
        sums.push_back({Vector3d(tx, ty, tz), Vector3d(bx, by, bz)});
        const float nx = float(next()), ny = float(next()), nz = float(next());
        // The fallback argument keeps a draw too short to normalise from putting an unusable
        // normal into the run.
        normals.push_back(NormalizeSafe(Vector3f(nx, ny, nz), Vector3f(0, 1, 0)));
    }
    // Normals 20 bytes apart and tangents 24, as in an interleaved vertex.
    constexpr size_t kNormalStride = 20, kTangentStride = 24;
    // A tangent fills 16 of its 24 bytes. The 0xee fill marks the other 8, so a store that runs
    // past a tangent shows up as a changed byte.
    std::vector<uint8_t> normalBytes(normals.size() * kNormalStride), tangentBytes(sums.size() * kTangentStride, 0xee);
    for (size_t v = 0; v < normals.size(); ++v)
        std::memcpy(normalBytes.data() + v * kNormalStride, &normals[v], sizeof(Vector3f));
    // Strides are in bytes and the count is in vertices; the sums are a plain packed array, while
    // normals and tangents go through byte pointers.
    FinalizeVertexTangents(sums.data(), normalBytes.data(), kNormalStride, tangentBytes.data(), kTangentStride, sums.size());
    for (size_t v = 0; v < sums.size(); ++v)
    {
        // The vertex with the NaN sum is held to the same bytes too, with no exception for NaNs as
        // in the batch test.
        const Vector4f expected = FinalizeVertexTangent(sums[v].m_Tangent, sums[v].m_Bitangent, normals[v]);
        EXPECT_EQ(0, std::memcmp(tangentBytes.data() + v * kTangentStride, &expected, sizeof(expected))) << "vertex " << v;
        EXPECT_EQ(tangentBytes[v * kTangentStride + sizeof(Vector4f)], 0xee) << "vertex " << v << ": past its tangent";
    }
}
