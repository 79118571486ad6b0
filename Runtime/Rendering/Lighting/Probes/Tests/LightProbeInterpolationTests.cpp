// Probe interpolation against the rules of the baked tetrahedralization: the cubic of an outer
// cell and its root choice, an outer cell solved from its baked rows alone, and a hand-made cube of five inner and twelve outer cells whose
// constant band is an affine function of position, reproduced inside the hull and blended from
// the three hull probes outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Rendering/Lighting/LightProbeOuterCell.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"

namespace
{
// Barycentric weights sum to one and reproduce position, so blending an affine function's corner
// values gives its exact value at the point, whichever inner cell was chosen. At (1, 1, 1) it is
// 0.3 + 0.5 - 0.25 + 0.75 = 1.3.
float LightProbeTestAffine(const Vector3f& p)
{
    return 0.3f + 0.5f * p.x - 0.25f * p.y + 0.75f * p.z;
}
} // namespace

// Each row is multiplied out from known roots or has one easily checked root, and is solved with
// the bound 0. The rows with c3 = 0 check that the solver drops to a quadratic or a line instead
// of dividing by the leading coefficient.
TEST(LightProbeCubic, TheRootIsTheSmallestAtOrAboveTheBoundElseTheLargest)
{
    struct Row
    {
        const char* what;
        double c3, c2, c1, c0;
        double expected;
    };
    const Row rows[] = {
        {"roots -3, -2, -1: none at or above 0, the largest", 1.0, 6.0, 11.0, 6.0, -1.0},
        {"roots -1, 0.5, 2: the smallest at or above 0", 1.0, -1.5, -1.5, 1.0, 0.5},
        {"(t + 1)^3, a triple root", 1.0, 3.0, 3.0, 1.0, -1.0},
        {"t^3 - 8, one real root", 1.0, 0.0, 0.0, -8.0, 2.0},
        {"scaled: 4 (t - 0.25)^3", 4.0, -3.0, 0.75, -0.0625, 0.25},
        {"no cubic term: t^2 - 1", 0.0, 1.0, 0.0, -1.0, 1.0},
        {"linear: 2 t + 4", 0.0, 0.0, 2.0, 4.0, -2.0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // No row expects 99, so a call that answers true without writing the root fails the
        // comparison below.
        double root = 99.0;
        ASSERT_TRUE(LightProbeSmallestCubicRoot(row.c3, row.c2, row.c1, row.c0, 0.0, root));
        EXPECT_FALSE(std::isnan(root));
        EXPECT_NEAR(root, row.expected, 1e-6);
    }
    double root = 99.0;
    EXPECT_FALSE(LightProbeSmallestCubicRoot(0.0, 0.0, 0.0, 0.0, 0.0, root)) << "no coefficient";
    EXPECT_FALSE(LightProbeSmallestCubicRoot(0.0, 1.0, 0.0, 1.0, 0.0, root)) << "t^2 + 1 has no real root";
    // A failed solve must leave the caller's root as it was; both calls above would have
    // overwritten the 99.
    EXPECT_EQ(root, 99.0);

    double roots[3] = {};
    // SolveCubic takes the coefficients after an implied leading 1, so this is t^3 + 6 t^2 + 11 t
    // + 6, with the roots -1, -2 and -3.
    EXPECT_EQ(SolveCubic(6.0, 11.0, 6.0, roots), 3);
    EXPECT_EQ(SolveCubic(0.0, 1.0, 1.0, roots), 1);
    // The single real root of t^3 + t + 1 has no short closed value, so it is put back into the
    // equation.
    EXPECT_NEAR(roots[0] * roots[0] * roots[0] + roots[0] + 1.0, 0.0, 1e-12);
    EXPECT_EQ(SolveCubic(3.0, 3.0, 1.0, roots), 3);
    for (double value : roots)
        EXPECT_EQ(value, -1.0) << "a triple root answers -a / 3 and no NaN";
}

// Rows a, b and c are each dotted with (position, 1) to give the coefficients of t. Marker -1
// solves t^3 + a t^2 + b t + c, and the markers below -1 solve a t^2 + b t + c. The weights are
// then taken on the face moved by t along its rays.
TEST(LightProbeOuterCell, TheEquationOfTComesFromTheBakedRowsAndTheMarkerPicksCubicOrQuadratic)
{
    // The face (0,0,0), (0,1,0), (1,0,0) faces +z; its rays would give t = z, which no row below
    // says, so every t here comes from the rows.
    const Vector3f positions[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const Vector3f rays[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        // Goes into indices[3], where a negative value marks an outer cell. Both -2 and -3 take
        // the quadratic path.
        int32_t marker;
        // Rows a, b, c as (x, y, z, constant).
        float rows[3][4];
        float expected;
    };
    // With a = 1, b = 0, c = -4 the quadratic gives 0.5 * sqrt(16) = 2, while the cubic marker
    // makes the same rows t^3 + t^2 - 4, whose root is about 1.3146. Mixing up the two markers
    // therefore cannot pass. Where no usable t exists, the expected answer is 0, which is the face
    // itself.
    const Row rows[] = {
        {"quadratic marker, |a| and |b| below 1e-5: projected onto the face", -2,
            {{0, 0, 0, 5e-6f}, {0, 0, 0, -1e-5f}, {0, 0, 0, 3}}, 0.0f},
        {"quadratic marker, linear: t = -c / b", -2, {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, -1, 0}}, 1.25f},
        {"quadratic marker: (0.5 / a)(sqrt(D) - b)", -2, {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, -4}}, 2.0f},
        {"quadratic marker, the other sign of a takes the other root", -3, {{0, 0, 0, -1}, {0, 0, 0, 0}, {0, 0, 0, 4}},
            -2.0f},
        {"quadratic marker, no real root", -2, {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}}, 0.0f},
        {"cubic marker on the same rows as the quadratic one", -1, {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, -4}},
            1.3145962f},
        {"cubic, roots -1, 0.5, 2", -1, {{0, 0, 0, -1.5f}, {0, 0, 0, -1.5f}, {0, 0, 0, 1}}, 0.5f},
        {"cubic, roots -3, -2, -1: the largest", -1, {{0, 0, 0, 6}, {0, 0, 0, 11}, {0, 0, 0, 6}}, -1.0f},
        {"cubic, the position's x in row c: t^3 + t - 2 x", -1, {{0, 0, 0, 0}, {0, 0, 0, 1}, {-2, 0, 0, 0}}, 0.3551895f},
        {"a row that is not a number: projected onto the face", -1, {{nan, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0.0f},
    };
    // Above the face, so the rows get solved. In the linear row c = -z = -2.5 and b = 2, hence t =
    // 1.25. The weights are y = 0.3 for the second corner, x = 0.2 for the third and the remaining
    // 0.5 for the first.
    const Vector3f position(0.2f, 0.3f, 2.5f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Tetrahedron cell;
        cell.indices[0] = 0;
        cell.indices[1] = 1;
        cell.indices[2] = 2;
        cell.indices[3] = row.marker;
        // The matrix is stored column by column, three values each, so the constants of rows a, b
        // and c sit at 9, 10 and 11.
        for (int r = 0; r < 3; ++r)
            for (int column = 0; column < 4; ++column)
                cell.matrix[column * 3 + r] = row.rows[r][column];
        Vector4f weights;
        float t = 99.0f;
        SolveLightProbeOuterCell(position, positions, rays, cell, weights, t);
        EXPECT_NEAR(t, row.expected, 1e-5f);
        // Rays along the face's normal move it without changing the weights.
        EXPECT_NEAR(weights.x, 0.5f, 1e-6f);
        EXPECT_NEAR(weights.y, 0.3f, 1e-6f);
        EXPECT_NEAR(weights.z, 0.2f, 1e-6f);
        EXPECT_EQ(weights.w, 0.0f);
    }

    // Below the face: weights (0, 0, 0, -1) and t the side value, whatever the rows say.
    Tetrahedron cell;
    cell.indices[0] = 0;
    cell.indices[1] = 1;
    cell.indices[2] = 2;
    cell.indices[3] = -1;
    Vector4f weights;
    float t = 99.0f;
    SolveLightProbeOuterCell(Vector3f(0.2f, 0.3f, -0.75f), positions, rays, cell, weights, t);
    EXPECT_EQ(weights, Vector4f(0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_FLOAT_EQ(t, -0.75f);

    // Rays that spread the face: with t = 1 (row c: t - 1) the face is (0,0,1), (0,2,1), (2,0,1).
    const Vector3f spreading[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}};
    // Only the constants of b and c are set after clearing, leaving the line t - 1 = 0. Unlike the
    // parallel rays above, these change the weights: on the doubled triangle, (0.5, 1) gives 1 / 2
    // = 0.5 for the second corner and 0.5 / 2 = 0.25 for the third.
    cell.indices[3] = -2;
    for (float& value : cell.matrix)
        value = 0.0f;
    cell.matrix[3 * 3 + 1] = 1.0f;
    cell.matrix[3 * 3 + 2] = -1.0f;
    SolveLightProbeOuterCell(Vector3f(0.5f, 1.0f, 1.0f), positions, spreading, cell, weights, t);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_NEAR(weights.x, 0.25f, 1e-6f);
    EXPECT_NEAR(weights.y, 0.5f, 1e-6f);
    EXPECT_NEAR(weights.z, 0.25f, 1e-6f);

    // The walk tests' lattice bakes both kinds: faces on a flat side sweep without turning.
    const LightProbeTestGrid lattice = MakeLightProbeTestGrid(4, 3, 3, 2.0f, Vector3f(-3.0f, -2.0f, -2.0f));
    int cubic = 0;
    int quadratic = 0;
    for (const Tetrahedron& outer : lattice.tetrahedra)
    {
        cubic += outer.indices[3] == -1 ? 1 : 0;
        quadratic += outer.indices[3] < -1 ? 1 : 0;
    }
    // Together 64 outer cells, one per hull triangle: 4 x 3 x 3 probes enclose 3 x 2 x 2 boxes,
    // whose surface has 2 * (6 + 6 + 4) = 32 squares of two triangles.
    EXPECT_EQ(cubic, 48);
    EXPECT_EQ(quadratic, 16);
}

TEST(LightProbeInterpolation, AFiveCellCubeReproducesAnAffineBandInsideAndBlendsTheHullOutside)
{
    LightProbeTestGrid cube = MakeLightProbeTestFiveCellCube(2.0f);
    int inner = 0;
    int outer = 0;
    int cubic = 0;
    for (const Tetrahedron& cell : cube.tetrahedra)
    {
        (cell.indices[3] < 0 ? outer : inner) += 1;
        cubic += cell.indices[3] == -1 ? 1 : 0;
    }
    EXPECT_EQ(inner, 5);
    // Two triangles on each of the cube's six sides.
    EXPECT_EQ(outer, 12);
    EXPECT_EQ(cubic, 12) << "the corners' rays turn every hull face";
    for (size_t p = 0; p < cube.positions.size(); ++p)
        cube.coefficients[p].m_Coefficients[0] = LightProbeTestAffine(cube.positions[p]);
    const LightProbeContext context = MakeLightProbeTestGridContext(cube);

    uint32_t seed = 12345u;
    // A linear congruential generator that relies on unsigned wraparound. The top 24 bits divided
    // by 2^24 fit a float exactly and stay below 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    // Each found cell starts the next walk, so after the first point the search also runs from
    // arbitrary inner cells.
    int32_t hint = -1;
    for (int i = 0; i < 200; ++i)
    {
        // The margin of 0.02 keeps points off the hull, where rounding could pick an outer cell
        // and fail the assertion below.
        const Vector3f p(0.02f + 1.96f * next(), 0.02f + 1.96f * next(), 0.02f + 1.96f * next());
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        LightProbeSample sample;
        hint = InterpolateLightProbes(context, p, hint, sample);
        // Must stop the test here, since a negative index would be used on the cell array next.
        ASSERT_GE(hint, 0);
        ASSERT_GE(cube.tetrahedra[size_t(hint)].indices[3], 0) << "inside the hull";
        float sh[27];
        GetInterpolatedLightProbeSH(context, sample, sh);
        EXPECT_NEAR(sh[0], LightProbeTestAffine(p), 1e-5f);
    }

    // The points lie beyond sides, an edge and a corner. The last is above the middle of a side,
    // on the line shared by its two triangles, so the checks accept any outer cell instead of
    // naming one.
    const Vector3f outside[] = {{-1.0f, 1.0f, 1.0f}, {1.0f, 3.5f, 0.5f}, {0.3f, 0.7f, -2.0f}, {4.0f, 4.0f, 4.0f},
        {1.0f, 1.0f, 2.5f}};
    for (const Vector3f& p : outside)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        Vector4f weights;
        float t = 0.0f;
        int32_t walked = 0;
        FindLightProbeTetrahedron(context, p, walked, weights, t);
        ASSERT_GE(walked, 0);
        ASSERT_LT(cube.tetrahedra[size_t(walked)].indices[3], 0) << "an outer cell";
        EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0f, 1e-5f);
        EXPECT_EQ(weights.w, 0.0f);
        EXPECT_GE(t, 0.0f);
    }
}

// The two lookups treat a probe that names nothing differently: in a mask channel it adds nothing,
// while for a light index it adds its full weight. At the sampled point probes 0 to 3 weigh 0.4,
// 0.2, 0.3 and 0.1.
TEST(LightProbeInterpolation, OcclusionBlendsByMaskChannelAndByLightIndex)
{
    // The unit cell: probes 1, 2, 3 and 0 weigh x, y, z and the rest of (0.2, 0.3, 0.1).
    LightProbeTestGrid cell = MakeLightProbeTestUnitCell();
    cell.occlusion.assign(4, LightProbeOcclusion());
    LightProbeOcclusion& first = cell.occlusion[0];
    first.m_OcclusionMaskChannel[0] = 2;
    first.m_Occlusion[0] = 0.5f;
    first.m_ProbeOcclusionLightIndex[1] = 5;
    first.m_Occlusion[1] = 0.9f;
    first.m_ProbeOcclusionLightIndex[3] = 5;
    first.m_Occlusion[3] = 0.2f;
    LightProbeOcclusion& second = cell.occlusion[1];
    second.m_OcclusionMaskChannel[1] = 2;
    second.m_Occlusion[1] = 0.25f;
    second.m_OcclusionMaskChannel[2] = 0;
    second.m_Occlusion[2] = 0.75f;
    second.m_OcclusionMaskChannel[3] = 9;  // no channel of the four
    second.m_Occlusion[3] = 0.125f;
    LightProbeOcclusion& third = cell.occlusion[2];
    third.m_ProbeOcclusionLightIndex[0] = 5;
    third.m_Occlusion[0] = 0.4f;
    LightProbeContext context = MakeLightProbeTestGridContext(cell);
    LightProbeSample sample;
    ASSERT_EQ(InterpolateLightProbes(context, Vector3f(0.2f, 0.3f, 0.1f), -1, sample), 0);

    // 7 is no possible blend of these occlusions, so it shows which channels were written.
    float mask[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    GetInterpolatedProbeOcclusion(context, sample, mask);
    EXPECT_NEAR(mask[0], 0.2f * 0.75f, 1e-6f);
    EXPECT_EQ(mask[1], 7.0f) << "a channel no slot names keeps the given value";
    // 0.2 + 0.05 = 0.25; the weights of probes 2 and 3 are neither added nor normalized away.
    EXPECT_NEAR(mask[2], 0.4f * 0.5f + 0.2f * 0.25f, 1e-6f);
    EXPECT_EQ(mask[3], 7.0f);

    // Light 5: the first slot naming it (probe 0's slot 1, not its slot 3); probes naming it in no
    // slot count as unoccluded.
    EXPECT_NEAR(GetInterpolatedLightOcclusion(context, sample, 5), 0.4f * 0.9f + 0.2f + 0.3f * 0.4f + 0.1f, 1e-6f);
    EXPECT_EQ(GetInterpolatedLightOcclusion(context, sample, 6), 1.0f);
    EXPECT_EQ(GetInterpolatedLightOcclusion(context, sample, -1), 1.0f) << "a light without an occlusion index";

    struct Row
    {
        const char* what;
        bool withData;
        int32_t cellIndex;
    };
    // The unit cell is the only tetrahedron, so index 1 is the first one out of range.
    const Row rows[] = {{"no occlusion data", false, 0}, {"no cell", true, -1}, {"a cell past the end", true, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LightProbeContext other = context;
        other.m_Occlusion = row.withData ? context.m_Occlusion : nullptr;
        LightProbeSample lost = sample;
        lost.m_TetrahedronIndex = row.cellIndex;
        float channels[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        // Without data or a valid cell all four channels become 1, even those that a successful
        // blend would have left alone.
        GetInterpolatedProbeOcclusion(other, lost, channels);
        for (float channel : channels)
            EXPECT_EQ(channel, 1.0f);
        EXPECT_EQ(GetInterpolatedLightOcclusion(other, lost, 5), 1.0f);
    }
}

TEST(LightProbeInterpolation, TheWalkCountsTheCellsItWeighs)
{
    const LightProbeTestGrid lattice = MakeLightProbeTestGrid(4, 3, 3, 2.0f, Vector3f(-3.0f, -2.0f, -2.0f));
    const LightProbeContext context = MakeLightProbeTestGridContext(lattice);
    // Just inside the corner (3, 2, 2), opposite the lattice's origin, so that the walk has to
    // cross several cells.
    const Vector3f far(2.9f, 1.9f, 1.9f);
    int32_t hint = 0;
    Vector4f weights;
    float t = 0.0f;
    int32_t steps = -1;
    FindLightProbeTetrahedron(context, far, hint, weights, t, &steps);
    EXPECT_GT(steps, 1) << "from cell 0 across the lattice";
    // No walk may weigh more cells than exist, which bounds the search.
    EXPECT_LE(steps, context.m_TetrahedronCount);
    const int32_t found = hint;
    FindLightProbeTetrahedron(context, far, hint, weights, t, &steps);
    EXPECT_EQ(hint, found);
    EXPECT_EQ(steps, 1) << "a hint at the cell holding the position weighs that cell alone";

    LightProbeContext none;
    // Reset to -1 so that the 0 below proves the count is written even when there are no cells to
    // walk.
    steps = -1;
    FindLightProbeTetrahedron(none, far, hint, weights, t, &steps);
    EXPECT_EQ(steps, 0);
}
