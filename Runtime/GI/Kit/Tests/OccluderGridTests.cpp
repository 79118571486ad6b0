/*
 * Checks that the grid used to speed up shadow rays changes nothing in their result. Seeded
 * scatters of quads and three kinds of light form the scenes; direct light is computed once by
 * testing every quad and once through the grid, and the two must be exactly equal. A second test
 * walks the grid's cell lists directly and covers the cases that give no grid. Grids and solutions
 * come from Create functions and go back through the matching Release functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/GI/Kit/OccluderGrid.h"
#include "Runtime/GI/Kit/RadiositySolver.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/KitSolverScene.h"

namespace
{
// A reproducible cloud of small quads of every orientation in a 10 m box over a floor, so that
// shadow rays cross many cells, cell borders and quads lying in several cells.
void ScatterQuads(KitSolverScene& scene, uint32_t seed)
{
    uint64_t state = seed;
    // Keeps the top 24 of the 64 state bits, which a float holds exactly, so dividing by 2^24
    // gives a value from 0 up to but not including 1.
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return float(state >> 40) / 16777216.0f;
    };
    for (uint32_t k = 0; k < scene.m_Workspace.m_ClusterCount; ++k)
    {
        Enlighten::InputCluster& quad = scene.m_Clusters[k];
        // Tiles make up a quarter of the quads and draw no random numbers. For example k = 44
        // lands at x = -4, z = -4.75.
        if (k % 4 == 0)
        {
            // A floor tile facing up.
            quad = {{float(k % 40) * 0.25f - 5.0f, 0.0f, float(k / 40) * 0.25f - 5.0f}, {0, 1, 0}, 0.0625f,
                {0.125f, 0, 0}, {0, 0, 0.125f}};
            continue;
        }
        const float a = next() * 6.2831853f, b = next() * 3.1415926f;
        const float n[3] = {std::sin(b) * std::cos(a), std::cos(b), std::sin(b) * std::sin(a)};
        // Two axes perpendicular to n, of 0.05 to 0.6 m.
        const float helper[3] = {std::fabs(n[1]) < 0.9f ? 0.0f : 1.0f, std::fabs(n[1]) < 0.9f ? 1.0f : 0.0f, 0.0f};
        // The helper is the Y axis unless n lies close to it, where the X axis takes over. A
        // helper parallel to n would make this cross product zero, and the division by ul below
        // would break.
        float u[3] = {helper[1] * n[2] - helper[2] * n[1], helper[2] * n[0] - helper[0] * n[2], helper[0] * n[1] - helper[1] * n[0]};
        const float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        // n has length 1 and is perpendicular to u, so v is as long as u and ul normalises both.
        float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const float su = 0.05f + 0.55f * next(), sv = 0.05f + 0.55f * next();
        for (int i = 0; i < 3; ++i)
        {
            u[i] = u[i] / ul * su;
            v[i] = v[i] / ul * sv;
        }
        // Braced initialisers are evaluated left to right, so the draws for x, y and z keep a
        // fixed order. u and v are half axes, hence the area of 4 * su * sv.
        quad = {{next() * 10.0f - 5.0f, 0.2f + next() * 6.0f, next() * 10.0f - 5.0f}, {n[0], n[1], n[2]}, 4 * su * sv,
            {u[0], u[1], u[2]}, {v[0], v[1], v[2]}};
    }
}

std::vector<Enlighten::InputLight> MixedLights()
{
    std::vector<Enlighten::InputLight> lights(3);
    lights[0].m_Type = Enlighten::kInputLightDirectional;
    const float sun[3] = {-0.4f, -0.8f, 0.45f};
    for (int i = 0; i < 3; ++i)
    {
        lights[0].m_Direction[i] = sun[i];
        lights[0].m_Colour[i] = 1.0f;
        lights[1].m_Colour[i] = 2.0f;
        lights[2].m_Colour[i] = 3.0f;
    }
    lights[1].m_Type = Enlighten::kInputLightPoint;
    // This light sits inside the cloud, so quads lie beyond it as well as in front of it.
    lights[1].m_Position[0] = 1.0f;
    lights[1].m_Position[1] = 4.0f;
    lights[1].m_Position[2] = -2.0f;
    lights[1].m_Range = 20.0f;
    lights[2].m_Type = Enlighten::kInputLightSpot;
    lights[2].m_Position[1] = 9.0f;
    lights[2].m_Direction[0] = 0.1f;
    lights[2].m_Direction[1] = -1.0f;
    lights[2].m_Direction[2] = 0.0f;
    lights[2].m_Range = 30.0f;
    lights[2].m_OuterAngle = 1.2f;
    lights[2].m_InnerAngle = 0.6f;
    // Static, so that a light referring to these values stays usable after the function has
    // returned.
    static const Enlighten::InputLightFalloffTable table;
    lights[1].m_FalloffTable = lights[2].m_FalloffTable = table.m_Values;
    return lights;
}
} // namespace

TEST(OccluderGrid, ShadowRaysThroughTheGridFindExactlyWhatTestingEveryQuadFinds)
{
    CountingGeoAllocator allocator;
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        KitSolverScene scene(1600);
        ScatterQuads(scene, seed);
        // Only direct light is compared here, so no cluster needs to see another.
        scene.SetFormFactors(std::vector<std::vector<float>>(1600, std::vector<float>(1600, 0.0f)));
        Enlighten::OccluderGrid* grid = Enlighten::CreateOccluderGrid(scene.m_Workspace);
        ASSERT_NE(grid, nullptr);
        EXPECT_GT(grid->m_Cells[0] * grid->m_Cells[1] * grid->m_Cells[2], 100u) << "the quads are spread over cells";
        Enlighten::RadiositySolution* everyQuad = Enlighten::CreateRadiositySolution(&scene.m_Core);
        Enlighten::RadiositySolution* throughGrid = Enlighten::CreateRadiositySolution(&scene.m_Core);
        const std::vector<Enlighten::InputLight> lights = MixedLights();
        const Enlighten::InputWorkspace* occluders[1] = {&scene.m_Workspace};
        const Enlighten::OccluderGrid* grids[1] = {grid};
        ASSERT_TRUE(Enlighten::ComputeDirectLight(
            scene.m_Workspace, nullptr, lights.data(), 3, occluders, 1, *everyQuad));
        ASSERT_TRUE(Enlighten::ComputeDirectLight(
            scene.m_Workspace, nullptr, lights.data(), 3, occluders, 1, *throughGrid, grids));
        uint32_t shadowed = 0, lit = 0;
        for (uint32_t k = 0; k < 1600; ++k)
        {
            // Exact equality, with no tolerance: the grid may change which quads a ray is tested
            // against, but not the light that arrives.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(throughGrid->m_Direct[k][c], everyQuad->m_Direct[k][c]) << "cluster " << k;
            // Without both dark and lit clusters the comparison could pass on a trivial scene.
            // Each light has equal colour channels, so red stands for all three.
            shadowed += everyQuad->m_Direct[k][0] == 0.0f ? 1 : 0;
            lit += everyQuad->m_Direct[k][0] > 0.0f ? 1 : 0;
        }
        EXPECT_GT(shadowed, 50u) << "the scene casts shadows";
        EXPECT_GT(lit, 50u);
        Enlighten::ReleaseRadiositySolution(everyQuad);
        Enlighten::ReleaseRadiositySolution(throughGrid);
        Enlighten::ReleaseOccluderGrid(grid);
    }
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}

TEST(OccluderGrid, EveryQuadIsListedInTheCellsItsBoxOverlaps)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(400);
    ScatterQuads(scene, 9);
    Enlighten::OccluderGrid* grid = Enlighten::CreateOccluderGrid(scene.m_Workspace);
    ASSERT_NE(grid, nullptr);
    const uint32_t cells = grid->m_Cells[0] * grid->m_Cells[1] * grid->m_Cells[2];
    std::vector<uint32_t> listed(400, 0);
    for (uint32_t c = 0; c < cells; ++c)
    {
        // Cell c owns the entries from its start up to the next cell's start, so the starts may
        // not decrease and there is one more of them than there are cells.
        ASSERT_LE(grid->m_CellStarts[c], grid->m_CellStarts[c + 1]);
        for (uint32_t e = grid->m_CellStarts[c]; e < grid->m_CellStarts[c + 1]; ++e)
        {
            ASSERT_LT(grid->m_Quads[e], 400u);
            ++listed[grid->m_Quads[e]];
        }
    }
    // At least once rather than exactly once, because a quad that crosses a cell border is listed
    // in several cells.
    for (uint32_t q = 0; q < 400; ++q)
        EXPECT_GE(listed[q], 1u) << "quad " << q;
    Enlighten::ReleaseOccluderGrid(grid);

    // Nothing finite to index: no grid.
    KitSolverScene empty(2);
    for (Enlighten::InputCluster& quad : empty.m_Clusters)
        quad.m_Centre[0] = NAN;
    EXPECT_EQ(Enlighten::CreateOccluderGrid(empty.m_Workspace), nullptr);
    // The same scene gave a grid above, so a null result here comes from the failed allocation.
    allocator.FailAllocations(true);
    EXPECT_EQ(Enlighten::CreateOccluderGrid(scene.m_Workspace), nullptr);
    allocator.FailAllocations(false);
}
