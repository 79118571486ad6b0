// The legacy deferred stencil layout: the light-layer map and its slots, the base pass's values,
// the lights' pass plans by bake type, how a light's culling record decides its shape, and the
// per-pass fade vectors.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/LegacyDeferredStencil.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilStateTestFixture.h"

namespace
{
std::vector<VisibleLight> LightsWithMasks(std::initializer_list<uint32_t> masks)
{
    std::vector<VisibleLight> lights;
    for (uint32_t mask : masks)
    {
        VisibleLight light;
        light.m_CullingMask = mask;
        lights.push_back(light);
    }
    return lights;
}

// Starts from all 32 bits and clears one for each listed layer, so Without({3}) is 0xFFFFFFF7.
// Layers must lie in 0 to 31, since shifting a 32-bit value by more is undefined.
uint32_t Without(std::initializer_list<int32_t> layers)
{
    uint32_t mask = ~0u;
    for (int32_t layer : layers)
        mask &= ~(1u << layer);
    return mask;
}
} // namespace

// A layer lands in the mask when at least one light with a non-zero culling mask lacks its bit:
// the union of the inverted masks. For Without({3}) and Without({7}) that is 0x08 | 0x80 = 0x88.
// Inverting a zero mask would put every layer in, which is why such a light is passed over.
TEST(LegacyDeferredStencil, TheExclusionMaskHoldsEveryLayerSomeLightLeavesUnlitAndIgnoresLightsOfNoLayer)
{
    const struct
    {
        const char* name;
        std::vector<VisibleLight> lights;
        uint32_t mask;
    } rows[] = {
        {"no lights", {}, 0u},
        {"every light lights every layer", LightsWithMasks({~0u, ~0u}), 0u},
        {"two lights leave out two layers", LightsWithMasks({Without({3}), Without({7})}), (1u << 3) | (1u << 7)},
        {"a light of no layer excludes nothing", LightsWithMasks({0u, Without({1})}), 1u << 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComputeLightLayerExclusionMask(row.lights.data(), row.lights.size()), row.mask);
    }
}

TEST(LegacyDeferredStencil, TheFirstFourExcludedLayersGetSlotsThreeToZeroAndAFifthIsLitByEveryLight)
{
    LightLayerMap map;
    const uint32_t excluded = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 8) | (1u << 9);
    BuildLightLayerMap(excluded, map);
    EXPECT_EQ(map.exclusionMask, excluded);
    EXPECT_EQ(map.excludedLayerCount, 5);
    // Slots go out from the lowest excluded layer up, counting down from 3: layers 1, 2, 5 and 8
    // get 3, 2, 1 and 0, while layer 9 finds none left and stays at -1. Slot s owns stencil bit 1
    // << s, so layer 1 shows up as 8.
    const int32_t expected[32] = {-1, 3, 2, -1, -1, 1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ(map.layerSlots[layer], expected[layer]) << "layer " << layer;

    const struct
    {
        uint32_t cullingMask;
        uint8_t bits;
    } rows[] = {
        {~0u, 0},                      // every layer
        {Without({1}), 8},              // slot 3
        {Without({2, 8}), 4 | 1},       // slots 2 and 0
        {Without({9}), 0},              // the fifth layer has no slot
        {Without({0, 3}), 0},           // layers no light excludes have none either
        {0u, 8 | 4 | 2 | 1},            // a light of no layer leaves every slotted layer unlit
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.cullingMask);
        EXPECT_EQ(LightCullingMaskToStencilBits(row.cullingMask, map), row.bits);
    }
    EXPECT_EQ(LayerStencilBits(5, map), 2);
    EXPECT_EQ(LayerStencilBits(9, map), 0);
    // Layers just outside the 32 entries must give no bits instead of indexing past the slot
    // table.
    EXPECT_EQ(LayerStencilBits(-1, map), 0);
    EXPECT_EQ(LayerStencilBits(32, map), 0);
}

TEST(LegacyDeferredStencil, WithEveryLayerLitNoObjectGetsLayerBits)
{
    LightLayerMap map;
    // An empty exclusion mask has to leave each slot unassigned: a slot left at 0 would count as
    // bit 1 and tag that layer's objects.
    BuildLightLayerMap(0u, map);
    EXPECT_EQ(map.excludedLayerCount, 0);
    for (int32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ(LayerStencilBits(layer, map), 0) << "layer " << layer;
}

// Each part has bits of its own, so the value is a plain OR. Baked lighting leaves 64 clear
// instead of setting a bit: baked, beyond the shadows and with layer bit 1 gives 128 | 32 | 1 =
// 161. Reserved bits pass through, as the 16 in the last row does.
TEST(LegacyDeferredStencil, TheBaseValueIsDrawnNoBakedLightingBeyondShadowsAndLayerBitsWithTheReservedBits)
{
    const struct
    {
        bool baked;
        bool beyond;
        uint8_t layerBits;
        uint8_t reserved;
        uint8_t reference;
    } rows[] = {
        {false, false, 0, 0, 128 | 64},
        {true, false, 0, 0, 128},
        {false, true, 2, 0, 128 | 64 | 32 | 2},
        {true, true, 1, 0, 128 | 32 | 1},
        {true, false, 8, 16, 128 | 16 | 8},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.reference));
        EXPECT_EQ(LegacyBaseStencilReference(row.baked, row.beyond, row.layerBits, row.reserved), row.reference);
    }
}

TEST(LegacyDeferredStencil, MixedLightsDrawTwiceAndRealtimeAndBakedLightsOnce)
{
    const struct
    {
        int32_t bakeType;
        int32_t count;
        // Reference and buffer value are compared under the read mask. For bake type 1, 192 under
        // 0xC0 matches drawn objects without baked lighting; 128 under 0xE0 needs 64 and 32 clear,
        // so it matches baked objects within the shadow distance. No stencil value meets both, so
        // the two passes never light the same pixel. For bake type 2 the mask 0x80 leaves only the
        // drawn bit of 192 to compare.
        LegacyLightPass passes[2];
    } rows[] = {
        {0, 1, {{128, 0x80}, {}}},
        {1, 2, {{192, 0xC0}, {128, 0xE0}}},
        {2, 1, {{192, 0x80}, {}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bakeType);
        const LegacyLightPassPlan plan = MakeLegacyLightPassPlan(row.bakeType);
        ASSERT_EQ(plan.count, row.count);
        for (int32_t i = 0; i < plan.count; ++i)
        {
            EXPECT_EQ(plan.passes[i].reference, row.passes[i].reference) << "pass " << i;
            EXPECT_EQ(plan.passes[i].readMask, row.passes[i].readMask) << "pass " << i;
        }
    }
}

TEST(LegacyDeferredStencil, ALightsPlanesTypeAndBakeTypeDecideItsQuadVolumeTestAndInsideDrawing)
{
    const struct
    {
        const char* name;
        int32_t type;
        int32_t bakeType;
        bool nearPlane;
        bool farPlane;
        // The flags are asQuad, volumeTest and cameraInside, in that order, with at most one set
        // in a row. Crossing both planes makes even a point light a quad, and crossing the near
        // plane alone sets cameraInside. The volume test goes to a real-time point or spot light
        // that crosses neither plane.
        LegacyLightShape shape;
    } rows[] = {
        {"directional", kLightDirectional, 0, false, false, {true, false, false}},
        {"point through both planes", kLightPoint, 0, true, true, {true, false, false}},
        {"small real-time point", kLightPoint, 0, false, false, {false, true, false}},
        {"small real-time spot", kLightSpot, 0, false, false, {false, true, false}},
        {"small mixed point", kLightPoint, 1, false, false, {false, false, false}},
        {"spot through the near plane", kLightSpot, 0, true, false, {false, false, true}},
        {"point through the far plane", kLightPoint, 0, false, true, {false, false, false}},
        {"area", kLightArea, 0, false, false, {false, false, false}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        VisibleLight light;
        light.m_LightType = row.type;
        light.m_BakeType = row.bakeType;
        light.m_CrossesNearPlane = row.nearPlane ? 1 : 0;
        light.m_CrossesFarPlane = row.farPlane ? 1 : 0;
        const LegacyLightShape shape = ClassifyLegacyLightShape(light);
        EXPECT_EQ(shape.asQuad, row.shape.asQuad);
        EXPECT_EQ(shape.volumeTest, row.shape.volumeTest);
        EXPECT_EQ(shape.cameraInside, row.shape.cameraInside);
    }
}

TEST(LegacyDeferredStencil, TheFirstPassTakesTheShadowFadeIntoTheShadowDataAndASecondIntoTheLightmapFade)
{
    const float fade[4] = {0.25f, 0.5f, 2.0f, 3.0f};
    float lightmapFade[4];
    float shadowData[4];
    ComputeLegacyLightPassFades(fade, 0.75f, 0, lightmapFade, shadowData);
    EXPECT_EQ(std::vector<float>(lightmapFade, lightmapFade + 4), (std::vector<float> {0.25f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>(shadowData, shadowData + 4), (std::vector<float> {0.25f, 0.5f, 2.0f, 3.0f}));
    // The arrays still hold the first pass's results here, so the zeros have to be written: the
    // last two shadow values were 2 and 3.
    ComputeLegacyLightPassFades(fade, 0.75f, 1, lightmapFade, shadowData);
    EXPECT_EQ(std::vector<float>(lightmapFade, lightmapFade + 4), (std::vector<float> {0.25f, 0.5f, 2.0f, 3.0f}));
    EXPECT_EQ(std::vector<float>(shadowData, shadowData + 4), (std::vector<float> {0.25f, 0.5f, 0.0f, 0.0f}));
}

TEST(LegacyDeferredStencil, TheBasePassReplacesEverythingButTheVolumeBit)
{
    StateRecordingGfxDevice device;
    SetLegacyBaseStencilState(device, 128 | 64 | 2);
    const RecordedPassStates states = device.CurrentStates();
    EXPECT_EQ(states.stencilRef, 128 | 64 | 2);
    EXPECT_TRUE(states.stencil.stencilEnable);
    EXPECT_EQ(states.stencil.readMask, 0xFF);
    // 0xEF is every bit but 16, so a 16 already in the buffer outlives the base pass's draws.
    EXPECT_EQ(states.stencil.writeMask, 0xEF);
    for (const GfxStencilFaceState* face : {&states.stencil.front, &states.stencil.back})
    {
        EXPECT_EQ(face->compareFunction, 8);
        EXPECT_EQ(face->passOperation, 2);
        EXPECT_EQ(face->failOperation, 0);
        EXPECT_EQ(face->depthFailOperation, 0);
    }
}
