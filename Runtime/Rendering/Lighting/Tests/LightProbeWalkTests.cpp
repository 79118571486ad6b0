/*
 * Exercises the walk that finds the cell of a light probe set holding a position, and the SH and
 * occlusion lookups built on it. Most walk tests share one constant grid, wrapped in a context
 * that is handed to each call. A hint goes in as the start cell and comes back as the cell
 * reached, with weights and, for outer cells, a distance t along the hull rays. Results are
 * checked by rebuilding the position from the weights, or against a brute-force search that does
 * not walk. The last test needs no cells at all and looks probes up by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/LightProbeOuterCell.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"

namespace
{
// Built on first use and then shared, so tests that edit cells make their own grid. Four by three
// by three probes, 2 apart from (-3, -2, -2), span x from -3 to 3 and y and z from -2 to 2.
const LightProbeTestGrid& LightProbeWalkGrid()
{
    static const LightProbeTestGrid grid = MakeLightProbeTestGrid(4, 3, 3, 2.0f, Vector3f(-3.0f, -2.0f, -2.0f));
    return grid;
}
} // namespace

TEST(LightProbeWalk, InsidePointsEndInTheirCellAndBlendLikeABruteForceSearch)
{
    const LightProbeTestGrid& grid = LightProbeWalkGrid();
    const LightProbeContext context = MakeLightProbeTestGridContext(grid);
    // Besides plain interior points, these cover ties: (-1, 0, 0) is exactly a probe position, and
    // (2, 2, 2) lies on an edge of the hull, so several cells can claim either one.
    const Vector3f points[] = {{-2.9f, -1.9f, -1.9f}, {0.1f, 0.2f, 0.3f}, {2.9f, 1.9f, 1.9f}, {1.3f, -0.7f, 1.1f},
        {-1.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}};
    // Only the first walk starts without a cell. Later ones start where the previous point ended,
    // so long moves through the grid are covered too.
    int32_t hint = -1;
    for (const Vector3f& p : points)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        LightProbeSample sample;
        hint = InterpolateLightProbes(context, p, hint, sample);
        ASSERT_GE(hint, 0);
        const Tetrahedron& cell = grid.tetrahedra[size_t(hint)];
        // A negative fourth index marks an outer cell, which has three probes and no fourth
        // vertex. The loop below reads four positions, so this has to be an ASSERT.
        ASSERT_GE(cell.indices[3], 0) << "an inside point ends in an inner cell";
        Vector3f rebuilt(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            // The small negative tolerance allows for rounding when a point lies on a face, where
            // one weight should be zero.
            EXPECT_GE(sample.m_Weights[k], -1e-5f);
            rebuilt += grid.positions[size_t(cell.indices[k])] * sample.m_Weights[k];
        }
        EXPECT_NEAR(rebuilt.x, p.x, 1e-4f);
        EXPECT_NEAR(rebuilt.y, p.y, 1e-4f);
        EXPECT_NEAR(rebuilt.z, p.z, 1e-4f);

        float walked[27];
        float expected[27];
        GetInterpolatedLightProbeSH(context, sample, walked);
        // On a shared face two cells may both be right, so the blended coefficients are compared
        // and not the cell numbers.
        LightProbeTestBruteForceSH(grid, p, expected);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(walked[i], expected[i], 1e-5f) << "coefficient " << i;
    }
}

TEST(LightProbeWalk, HintsOutsideTheCellsStartAtCellZero)
{
    const LightProbeTestGrid& grid = LightProbeWalkGrid();
    const LightProbeContext context = MakeLightProbeTestGridContext(grid);
    const Tetrahedron& first = grid.tetrahedra[0];
    Vector3f centre(0.0f, 0.0f, 0.0f);
    // A quarter of each vertex gives the centroid, which is strictly inside cell 0 with all four
    // weights 0.25. A walk that starts at cell 0 therefore ends there without a move.
    for (int k = 0; k < 4; ++k)
        centre += grid.positions[size_t(first.indices[k])] * 0.25f;
    // The cell count itself is the first index past the end, so the range check is tested right at
    // its limit as well as far from it on both sides.
    for (int32_t start : {-1, -100, context.m_TetrahedronCount, context.m_TetrahedronCount + 7})
    {
        int32_t hint = start;
        Vector4f weights;
        // Starts at a value other than the expected one, so the zero checked below must have been
        // written by the call. An inner cell reports t as 0.
        float t = 1.0f;
        FindLightProbeTetrahedron(context, centre, hint, weights, t);
        EXPECT_EQ(hint, 0) << "start " << start;
        EXPECT_NEAR(weights.x, 0.25f, 1e-5f);
        EXPECT_NEAR(weights.w, 0.25f, 1e-5f);
        EXPECT_EQ(t, 0.0f);
    }

    // A default context has no cells. The hint is still reset to 0, but weights and t keep the 7s
    // put in here, so a caller can't take them for a result.
    LightProbeContext none;
    int32_t hint = 12;
    Vector4f weights(7.0f, 7.0f, 7.0f, 7.0f);
    float t = 7.0f;
    FindLightProbeTetrahedron(none, centre, hint, weights, t);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(weights.x, 7.0f);
    EXPECT_EQ(t, 7.0f);
    LightProbeSample sample;
    // Here the empty set is reported as -1 in both the return value and the sample, unlike the
    // walk, which leaves hint 0.
    EXPECT_EQ(InterpolateLightProbes(none, centre, 3, sample), -1);
    EXPECT_EQ(sample.m_TetrahedronIndex, -1);
}

TEST(LightProbeWalk, OutsidePointsEndInAnOuterCellOnTheirSweptFace)
{
    const LightProbeTestGrid& grid = LightProbeWalkGrid();
    const LightProbeContext context = MakeLightProbeTestGridContext(grid);
    // The points leave the hull through a face, past an edge and past a corner; (3.5, 0, 0) is
    // just 0.5 beyond the side at x = 3.
    const Vector3f points[] = {{10.0f, 0.3f, 0.2f}, {-8.0f, -7.0f, 0.5f}, {0.4f, 0.1f, 9.0f}, {12.0f, 11.0f, -13.0f},
        {3.5f, 0.0f, 0.0f}};
    for (const Vector3f& p : points)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        int32_t hint = -1;
        Vector4f w;
        float t = 0.0f;
        FindLightProbeTetrahedron(context, p, hint, w, t);
        const Tetrahedron& cell = grid.tetrahedra[size_t(hint)];
        ASSERT_LT(cell.indices[3], 0);
        EXPECT_GE(w.x, -1e-5f);
        EXPECT_GE(w.y, -1e-5f);
        EXPECT_GE(w.z, -1e-5f);
        // With no fourth probe the last weight is exactly zero, and the first three alone must add
        // up to one.
        EXPECT_EQ(w.w, 0.0f);
        EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-5f);
        EXPECT_GT(t, 0.0f);
        // The position lies in the face moved out by t along its rays, at those weights.
        const float weights[3] = {w.x, w.y, w.z};
        Vector3f rebuilt(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 3; ++i)
            rebuilt += (grid.positions[size_t(cell.indices[i])] + grid.hullRays[size_t(cell.indices[i])] * t) * weights[i];
        EXPECT_NEAR(rebuilt.x, p.x, 1e-3f);
        EXPECT_NEAR(rebuilt.y, p.y, 1e-3f);
        EXPECT_NEAR(rebuilt.z, p.z, 1e-3f);

        // The blend takes the face's three probes.
        LightProbeSample sample;
        InterpolateLightProbes(context, p, -1, sample);
        float walked[27];
        GetInterpolatedLightProbeSH(context, sample, walked);
        float expected = 0.0f;
        // Checking the single coefficient 4 is enough to show which probes and weights were used.
        for (int i = 0; i < 3; ++i)
            expected += grid.coefficients[size_t(cell.indices[i])].m_Coefficients[4] * weights[i];
        EXPECT_NEAR(walked[4], expected, 1e-5f);
    }
}

TEST(LightProbeWalk, OuterCellSolverSendsAPointInsideTheHullBackAcrossItsFace)
{
    const LightProbeTestGrid& grid = LightProbeWalkGrid();
    // Takes the first outer cell. The loop has no bound of its own and relies on the grid having a
    // hull.
    size_t outer = 0;
    while (grid.tetrahedra[outer].indices[3] >= 0)
        ++outer;
    const Tetrahedron& cell = grid.tetrahedra[outer];
    const Tetrahedron& innerCell = grid.tetrahedra[size_t(cell.neighbors[3])];
    // Neighbour k lies across the face opposite vertex k. The slot that names the outer cell thus
    // also gives the inner cell's one vertex that is not on the shared face.
    int opposite = 0;
    while (innerCell.neighbors[opposite] != int32_t(outer))
        ++opposite;
    // Half of the opposite vertex plus a sixth of each face vertex: the weights 1/2, 1/6, 1/6 and
    // 1/6 are positive and sum to one, so the point is inside the inner cell.
    const Vector3f inner = grid.positions[size_t(innerCell.indices[opposite])] * 0.5f +
        (grid.positions[size_t(cell.indices[0])] + grid.positions[size_t(cell.indices[1])] +
            grid.positions[size_t(cell.indices[2])]) * (0.5f / 3.0f);
    Vector4f w;
    float t = 5.0f;
    SolveLightProbeOuterCell(inner, grid.positions.data(), grid.hullRays.data(), cell, w, t);
    // The only negative weight is in slot 3, the slot whose neighbour is the inner cell, so the
    // walk can pick its next cell the same way for both kinds of cell.
    EXPECT_EQ(w, Vector4f(0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_LT(t, 0.0f) << "t is the side value below the face";
    const LightProbeContext context = MakeLightProbeTestGridContext(grid);
    // Starting in the outer cell makes the walk itself take the step back that the solver asked
    // for.
    int32_t hint = int32_t(outer);
    FindLightProbeTetrahedron(context, inner, hint, w, t);
    EXPECT_GE(grid.tetrahedra[size_t(hint)].indices[3], 0) << "the walk went back into the hull";
}

TEST(LightProbeWalk, ABouncingWalkStopsAndABadNeighbourEndsIt)
{
    // Cells 0 and 1 send the walk to each other; cell 2 makes room for a third move.
    LightProbeTestGrid grid = MakeLightProbeTestUnitCell();
    const Tetrahedron cell = grid.tetrahedra[0];
    grid.tetrahedra = {cell, cell, cell};
    for (int k = 0; k < 4; ++k)
    {
        // Each face of cell 0 leads to cell 1 and back, so whichever face is chosen, a point
        // outside both can never be reached.
        grid.tetrahedra[0].neighbors[k] = 1;
        grid.tetrahedra[1].neighbors[k] = 0;
    }
    grid.hullRays.assign(4, Vector3f(0.0f, 0.0f, 0.0f));
    LightProbeContext context = MakeLightProbeTestGridContext(grid);
    const Vector3f outside(-1.0f, 0.2f, 0.2f);
    int32_t hint = 0;
    Vector4f w;
    float t = 0.0f;
    FindLightProbeTetrahedron(context, outside, hint, w, t);
    EXPECT_EQ(hint, 0) << "back in the cell of two steps earlier";
    EXPECT_NEAR(w.w, 1.0f - w.x - w.y - w.z, 1e-6f);
    // A negative x weight puts the point beyond the face opposite vertex 0, whose neighbour is
    // replaced below.
    EXPECT_LT(w.x, 0.0f);

    // A neighbour outside the cells (a set changed behind the walk's back) ends the walk where it is.
    grid.tetrahedra[0].neighbors[0] = 99;
    context = MakeLightProbeTestGridContext(grid);
    hint = 0;
    FindLightProbeTetrahedron(context, outside, hint, w, t);
    EXPECT_EQ(hint, 0);
}

TEST(LightProbeWalk, OcclusionBlendsWhereTheSetHasItAndStaysAsGivenOtherwise)
{
    const LightProbeTestGrid& grid = LightProbeWalkGrid();
    LightProbeContext context = MakeLightProbeTestGridContext(grid);
    const Vector3f p(0.3f, 0.4f, -0.2f);
    LightProbeSample sample;
    InterpolateLightProbes(context, p, -1, sample);
    // Neutral values go in first, because the call writes nothing when the set has no occlusion.
    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GetInterpolatedProbeOcclusion(context, sample, occlusion);
    float weights[4];
    const int32_t c = LightProbeTestBruteForceCell(grid, p, weights);
    ASSERT_GE(c, 0);
    float expected = 0.0f;
    for (int k = 0; k < 4; ++k)
        expected += grid.occlusion[size_t(grid.tetrahedra[size_t(c)].indices[k])].m_Occlusion[2] * weights[k];
    EXPECT_NEAR(occlusion[2], expected, 1e-5f);

    // The same sample is used again, so the missing occlusion array is the only difference from
    // the call above.
    context.m_Occlusion = nullptr;
    float untouched[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GetInterpolatedProbeOcclusion(context, sample, untouched);
    EXPECT_EQ(untouched[0], 1.0f);
    EXPECT_EQ(untouched[3], 1.0f);
}

// One probe's lookups: its coefficients, the occlusion of a light it names in one of its slots,
// and its shadow-mask channels; neutral values (zero SH, occlusion 1, mask 1) outside the set or
// without the data, and for a light no slot names.
TEST(LightProbeLookups, OneProbesCoefficientsAndOcclusionOrTheNeutralValues)
{
    SphericalHarmonicsL2 coefficients[2];
    for (int p = 0; p < 2; ++p)
    {
        // Probe 1 gets 100 to 126, so a value read back tells both its probe and its coefficient.
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            coefficients[p].m_Coefficients[i] = float(p * 100 + i);
    }
    LightProbeOcclusion occlusion[2];
    occlusion[0].m_ProbeOcclusionLightIndex[0] = 4;
    occlusion[0].m_Occlusion[0] = 0.25f;
    occlusion[0].m_OcclusionMaskChannel[0] = 2;
    occlusion[0].m_ProbeOcclusionLightIndex[1] = 4; // a second slot of the same light is not read
    occlusion[0].m_Occlusion[1] = 0.75f;
    occlusion[0].m_OcclusionMaskChannel[1] = 2;
    occlusion[0].m_ProbeOcclusionLightIndex[2] = 9;
    occlusion[0].m_Occlusion[2] = 0.5f;
    occlusion[0].m_OcclusionMaskChannel[2] = 7; // a stored channel past the four names none
    LightProbeContext context;
    context.m_ProbeCount = 2;
    context.m_Coefficients = coefficients;
    context.m_Occlusion = occlusion;

    float sh[27];
    GetProbeSH(context, 1, sh);
    EXPECT_EQ(sh[0], 100.0f);
    EXPECT_EQ(sh[26], 126.0f);
    // With two probes, -1 and 2 are the nearest indices outside the set.
    for (int32_t outside : {-1, 2})
    {
        SCOPED_TRACE(outside);
        GetProbeSH(context, outside, sh);
        EXPECT_EQ(sh[0], 0.0f);
        EXPECT_EQ(sh[26], 0.0f);
        EXPECT_EQ(GetProbeLightOcclusion(context, outside, 4), 1.0f);
        float mask[4];
        GetProbeOcclusionMask(context, outside, mask);
        EXPECT_EQ(mask[2], 1.0f);
    }

    EXPECT_EQ(GetProbeLightOcclusion(context, 0, 4), 0.25f) << "the first slot naming the light";
    EXPECT_EQ(GetProbeLightOcclusion(context, 0, 9), 0.5f);
    EXPECT_EQ(GetProbeLightOcclusion(context, 0, 5), 1.0f) << "no slot names it";
    EXPECT_EQ(GetProbeLightOcclusion(context, 0, -1), 1.0f);
    // The cast picks the overload taking a light pointer over the one taking an index.
    EXPECT_EQ(GetProbeLightOcclusion(context, 0, static_cast<const Light*>(nullptr)), 1.0f) << "no light";
    float mask[4];
    GetProbeOcclusionMask(context, 0, mask);
    EXPECT_EQ(mask[0], 0.0f);
    EXPECT_EQ(mask[1], 0.0f);
    // The two slots hold 0.25 and 0.75, which sum to 1. The 0.5 stored under channel 7 must not
    // turn up in any of the four.
    EXPECT_EQ(mask[2], 1.0f) << "both slots of channel 2 add up";
    EXPECT_EQ(mask[3], 0.0f);
    GetProbeOcclusionMask(context, 1, mask);
    EXPECT_EQ(mask[0], 0.0f) << "a probe without mask channels is unlit in every channel";

    // The probe count stays 2, so index 0 is still in range and the null arrays alone must lead to
    // the neutral values.
    context.m_Occlusion = nullptr;
    context.m_Coefficients = nullptr;
    EXPECT_EQ(GetProbeLightOcclusion(context, 0, 4), 1.0f);
    GetProbeOcclusionMask(context, 0, mask);
    EXPECT_EQ(mask[0], 1.0f);
    GetProbeSH(context, 0, sh);
    EXPECT_EQ(sh[5], 0.0f);
}
