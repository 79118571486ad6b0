// The imposter atlas layouts of a few prototype sets, the view-angle test that decides whether
// the atlas is drawn again, and the billboards' angle values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Terrain/Trees/TreeImposterAtlas.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

namespace
{
// Builds one mesh-tree record per aspect, in the same order, so cell i of a layout belongs to
// aspects[i]. An empty list gives an empty array, the case without prototypes.
dynamic_array<TreePrototypeData> TreeImposterPrototypes(const std::vector<float>& aspects)
{
    dynamic_array<TreePrototypeData> prototypes(kMemTempAlloc);
    prototypes.resize_initialized(aspects.size());
    for (size_t i = 0; i < aspects.size(); ++i)
    {
        prototypes[i].kind = kTreePrototypeMeshTree;
        prototypes[i].billboardAspect = aspects[i];
    }
    return prototypes;
}

constexpr float kDegree = 3.1415927f / 180.0f;
} // namespace

TEST(TreeImposterAtlas, LayoutsPickTheNearestPowerOfTwoAndCellsAtMostSquare)
{
    struct Case
    {
        std::vector<float> aspects;
        int32_t width;
        // The numbers fit cells of 256 times the aspect, held to 256, with one texel more each in
        // the sum: aspect 0.5 gives 128 + 1 = 129, nearest power 128; aspects 1 and 2 give 257 +
        // 257 = 514, nearest 512. Each x starts one texel in and each width loses two. Twenty
        // cells sum to 5140, yet the width stops at 2048.
        std::vector<Rectf> cells;
    } const cases[] = {
        {{0.5f}, 128, {Rectf(1.0f / 128, 0, 128.0f / 129 - 2.0f / 128, 1)}},
        {{1.0f, 2.0f}, 512,
            {Rectf(1.0f / 512, 0, 256.0f / 514 - 2.0f / 512, 1), Rectf(256.0f / 514 + 1.0f / 512, 0, 256.0f / 514 - 2.0f / 512, 1)}},
        {std::vector<float>(20, 1.0f), 2048, {}},
        {{}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.aspects.size());
        const TreeImposterAtlasLayout layout = ComputeTreeImposterAtlasLayout(TreeImposterPrototypes(c.aspects));
        EXPECT_EQ(layout.width, c.width);
        ASSERT_EQ(layout.cells.size(), c.aspects.size());
        // Runs over the expected cells, not the aspects, so the case of twenty checks its width
        // and cell count alone.
        for (size_t i = 0; i < c.cells.size(); ++i)
        {
            EXPECT_FLOAT_EQ(layout.cells[i].x, c.cells[i].x) << i;
            EXPECT_FLOAT_EQ(layout.cells[i].y, 0.0f) << i;
            EXPECT_FLOAT_EQ(layout.cells[i].width, c.cells[i].width) << i;
            EXPECT_FLOAT_EQ(layout.cells[i].height, 1.0f) << i;
        }
    }
    // A record that is no mesh tree takes a square cell whatever its aspect.
    dynamic_array<TreePrototypeData> mixed = TreeImposterPrototypes({0.5f, 0.5f});
    mixed[1].kind = kTreePrototypeLODTree;
    const TreeImposterAtlasLayout layout = ComputeTreeImposterAtlasLayout(mixed);
    // Adding back the two texels leaves the bare share of the sum: 256 for the LOD record against
    // 128 for the mesh tree, although both have aspect 0.5.
    EXPECT_FLOAT_EQ(layout.cells[1].width + 2.0f / float(layout.width), 256.0f / (129.0f + 257.0f));
}

TEST(TreeImposterAtlas, TheAtlasIsDrawnAgainOnlyForATenthOfADegreeOrMore)
{
    // Last angles that are still infinite must count as moved, even with an atlas created.
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        bool created;
        float lastX, lastY, x, y;
        bool render;
    } const cases[] = {
        {true, infinity, infinity, 0.3f, 0.2f, true},
        {false, 0.3f, 0.2f, 0.3f, 0.2f, true},
        {true, 0.3f, 0.2f, 0.3f + 0.05f * kDegree, 0.2f - 0.05f * kDegree, false},
        {true, 0.3f, 0.2f, 0.3f + 0.2f * kDegree, 0.2f, true},
        {true, 0.3f, 0.2f, 0.3f, 0.2f - 0.2f * kDegree, true},
        {true, 0.3f, 0.2f, 0.3f + 6.2831855f, 0.2f - 6.2831855f, false},
        {true, 3.141f, 0.0f, -3.141f, 0.0f, false}, // 0.07° apart across ±π
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeImpostersNeedRendering(c.created, c.lastX, c.lastY, c.x, c.y), c.render)
            << c.created << " " << c.lastX << " " << c.x << " " << c.y;
}

TEST(TreeImposterAtlas, AngleParamsFadeFromATenthBelowFortyDegreesToOneAtNinety)
{
    // The fades fit a smoothstep from 40 to 90 degrees with a floor of 0.1: at 60, t = 20 / 50 =
    // 0.4 and 0.4² × (3 − 0.8) = 0.352. At 100 the fade stays 1 while one minus the cosine goes on
    // to about 1.174.
    struct Case
    {
        float degrees;
        float fade;
        float oneMinusCos;
    } const cases[] = {{90.0f, 1.0f, 1.0f}, {60.0f, 0.352f, 0.5f}, {30.0f, 0.1f, 1.0f - std::cos(30.0f * kDegree)},
        {100.0f, 1.0f, 1.0f - std::cos(-260.0f * kDegree)}, {0.0f, 0.1f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        float oneMinusCos = 0.0f, fade = 0.0f;
        ComputeTreeBillboardAngleParams(c.degrees * kDegree, oneMinusCos, fade);
        EXPECT_NEAR(fade, c.fade, 1e-5f);
        EXPECT_NEAR(oneMinusCos, c.oneMinusCos, 1e-5f);
    }
    float oneMinusCos = 0.0f, fade = 0.0f;
    // The cosine of infinity is NaN, which equals nothing and so needs isnan; the fade must still
    // come out as 1.
    ComputeTreeBillboardAngleParams(std::numeric_limits<float>::infinity(), oneMinusCos, fade);
    EXPECT_TRUE(std::isnan(oneMinusCos)) << "before the first refresh";
    EXPECT_EQ(fade, 1.0f);
}
