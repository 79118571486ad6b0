// The legacy deferred stencil layout: the base pass's values, the lights' pass plans by bake type,
// how a light's culling record decides its shape, and the per-pass fade vectors.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredStencil.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilStateTestFixture.h"


// Checks the stencil helpers against literal numbers, so changing a bit in the layout fails here
// instead of moving the expectation along with it. The first four tests feed plain inputs to
// functions that return or fill in values. The last sets state on a recording device and reads it
// back. The tests share no state and can run in any order.
TEST(LegacyDeferredStencil, TheBaseValueIsDrawnNoBakedLightingBeyondShadowsAndLayerBitsWithTheReservedBits)
{
    // 128 is in every value, 64 is added only when baked is false, and 32 only when beyond is
    // true. Layer and reserved bits are merged in unchanged: baked with layer 8 and reserved 16
    // gives 128 + 16 + 8 = 152.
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
        // Without the cast the uint8_t would print as a character instead of a number.
        SCOPED_TRACE(int(row.reference));
        EXPECT_EQ(LegacyBaseStencilReference(row.baked, row.beyond, row.layerBits, row.reserved), row.reference);
    }
}

TEST(LegacyDeferredStencil, MixedLightsDrawTwiceAndRealtimeAndBakedLightsOnce)
{
    // A stencil test masks both sides, so reference 192 with mask 0xC0 needs bits 128 and 64 set,
    // while 128 with 0xE0 needs 64 and 32 clear. No pixel can match both passes of bake type 1, so
    // none is lit twice. With mask 0x80 only bit 128 counts, whatever else the reference holds.
    const struct
    {
        int32_t bakeType;
        int32_t count;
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
        // The count must match before the loop, which uses it to index the row's two passes.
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
    // Crossing both planes yields a quad and leaves the inside flag off, although the near plane
    // is crossed too. The inside flag needs the near plane alone, and the volume test needs a
    // real-time point or spot crossing neither.
    const struct
    {
        const char* name;
        int32_t type;
        int32_t bakeType;
        bool nearPlane;
        bool farPlane;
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
    // Vectors compare element by element, where bare arrays would compare addresses.
    EXPECT_EQ(std::vector<float>(lightmapFade, lightmapFade + 4), (std::vector<float> {0.25f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>(shadowData, shadowData + 4), (std::vector<float> {0.25f, 0.5f, 2.0f, 3.0f}));
    // The arrays still hold the first pass's results, so this call must overwrite all of their
    // last two components, zeros included.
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
    // 0xEF is every bit but 16, so whatever that bit held before the base pass survives it.
    EXPECT_EQ(states.stencil.writeMask, 0xEF);
    // Both faces must agree, or the stored value would depend on triangle winding.
    for (const GfxStencilFaceState* face : {&states.stencil.front, &states.stencil.back})
    {
        EXPECT_EQ(face->compareFunction, 8);
        EXPECT_EQ(face->passOperation, 2);
        EXPECT_EQ(face->failOperation, 0);
        EXPECT_EQ(face->depthFailOperation, 0);
    }
}
