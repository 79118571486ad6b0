// A light's command buffers: the shadow pass masks by light type, which entries each shadow event
// runs, the refusals (null buffer, event outside 0 to 5), and the copy-on-write of shared light
// data that keeps the script's buffer with the light that changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/CommandBuffers/Tests/CommandBufferTestLight.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
std::vector<int32_t> s_LightEventBuffersHeard;

void LightEventBuffersHear(int32_t eventID)
{
    s_LightEventBuffersHeard.push_back(eventID);
}

/// A script-held buffer whose execution reports `id` to the test.
RenderingCommandBuffer* MakeLightEventProbeBuffer(int32_t id)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->IssuePluginEventInternal(&LightEventBuffersHear, id);
    return buffer;
}

class LightEventCommandBuffersTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        s_LightEventBuffersHeard.clear();
    }
    void TearDown() override
    {
        s_LightEventBuffersHeard.clear();
        RenderTextureTest::TearDown();
    }
};
} // namespace

TEST_F(LightEventCommandBuffersTest, ShadowPassMasksNameTheFacesCascadesAndSpotPassOfEachLightType)
{
    struct Case
    {
        int32_t lightType;
        int32_t pass;
        int32_t bit;
    };
    const Case cases[] = {
        {kLightEventPointLight, 0, 1},
        {kLightEventPointLight, 5, 32},
        {kLightEventPointLight, 6, 0},
        {kLightEventDirectionalLight, 0, 64},
        {kLightEventDirectionalLight, 3, 512},
        {kLightEventDirectionalLight, 4, 0},
        {kLightEventSpotLight, 0, 1024},
        {kLightEventSpotLight, 1, 0},
        {kLightEventPointLight, -1, 0},
        {3, 0, 0},
    };
    for (const Case& row : cases)
        EXPECT_EQ(GetShadowPassMask(row.lightType, row.pass), row.bit) << row.lightType << " pass " << row.pass;

    EXPECT_EQ(GetAllShadowPassesMask(kLightEventPointLight, 6), kShadowPassMaskPointFaces);
    EXPECT_EQ(GetAllShadowPassesMask(kLightEventDirectionalLight, 4), kShadowPassMaskDirectionalCascades);
    EXPECT_EQ(GetAllShadowPassesMask(kLightEventDirectionalLight, 2), 64 | 128);
    EXPECT_EQ(GetAllShadowPassesMask(kLightEventSpotLight, 1), kShadowPassMaskSpot);
    EXPECT_EQ(GetAllShadowPassesMask(kLightEventPointLight, 9), kShadowPassMaskPointFaces) << "clamped to six faces";
    EXPECT_EQ(GetAllShadowPassesMask(kLightEventPointLight, -2), 0);
}

TEST_F(LightEventCommandBuffersTest, EachShadowEventRunsTheEntriesWhoseMaskSharesABitWithItsPasses)
{
    struct Case
    {
        const char* what;
        int32_t lightType;
        int32_t passCount;
        int32_t event;
        int32_t mask;
        size_t runs;
    };
    const Case cases[] = {
        {"the first face of a point light", kLightEventPointLight, 6, 4, 1, 1},
        {"the first face after its pass", kLightEventPointLight, 6, 5, 1, 1},
        {"every face", kLightEventPointLight, 6, 4, kShadowPassMaskPointFaces, 6},
        {"the point map, whose mask holds every face", kLightEventPointLight, 6, 0, 1, 1},
        {"the spot bit on a point light", kLightEventPointLight, 6, 4, kShadowPassMaskSpot, 0},
        {"a face bit on a spot light", kLightEventSpotLight, 1, 4, 1, 0},
        {"the spot bit before the map", kLightEventSpotLight, 1, 0, kShadowPassMaskSpot, 1},
        {"the spot bit after the map", kLightEventSpotLight, 1, 1, kShadowPassMaskSpot, 1},
        {"the spot bit before its pass", kLightEventSpotLight, 1, 4, kShadowPassMaskSpot, 1},
        {"the spot bit after its pass", kLightEventSpotLight, 1, 5, kShadowPassMaskSpot, 1},
        {"the spot bit on a directional light", kLightEventDirectionalLight, 4, 0, kShadowPassMaskSpot, 0},
        {"every cascade", kLightEventDirectionalLight, 4, 4, kShadowPassMaskDirectionalCascades, 4},
        {"a fourth cascade of a two-cascade map", kLightEventDirectionalLight, 2, 0, 512, 0},
        {"the screen-space mask runs any mask", kLightEventDirectionalLight, 4, 2, kShadowPassMaskSpot, 1},
        {"after the screen-space mask too", kLightEventDirectionalLight, 4, 3, 1, 1},
        {"no bit at all", kLightEventDirectionalLight, 4, 2, 0, 0},
    };
    GlobalShaderState& context = GetGlobalShaderState();
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        s_LightEventBuffersHeard.clear();
        CommandBufferTestLight light(row.lightType, row.passCount);
        RenderingCommandBuffer* buffer = MakeLightEventProbeBuffer(7);
        ASSERT_TRUE(light.AddCommandBuffer(row.event, buffer, row.mask));
        light.RenderShadows(context);
        EXPECT_EQ(s_LightEventBuffersHeard, std::vector<int32_t>(row.runs, 7));
        buffer->Release();
    }
}

TEST_F(LightEventCommandBuffersTest, ANullBufferOrAnEventPastFiveIsRefusedWithItsMessage)
{
    CommandBufferTestLight light(kLightEventSpotLight, 1);
    RenderingCommandBuffer* buffer = MakeLightEventProbeBuffer(1);
    LogCapture capture;
    EXPECT_FALSE(light.AddCommandBuffer(0, nullptr, -1));
    EXPECT_FALSE(light.AddCommandBuffer(6, buffer, -1));
    EXPECT_FALSE(light.AddCommandBuffer(-1, buffer, -1));
    EXPECT_FALSE(light.RemoveCommandBuffer(6, buffer));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"null CommandBuffer passed to Light.AddCommandBuffer",
                                      "Invalid command buffer event 6 (the valid events are 0 to 5)",
                                      "Invalid command buffer event -1 (the valid events are 0 to 5)",
                                      "Invalid command buffer event 6 (the valid events are 0 to 5)"}));
    EXPECT_EQ(light.GetCommandBufferCount(), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // Events 0 to 5 are the light's; out of range they address nothing.
    EXPECT_EQ(light.GetData()->m_CommandBuffers->GetCommandBuffers(6), nullptr);
    EXPECT_TRUE(light.AddCommandBuffer(5, buffer, -1));
    EXPECT_EQ(light.GetCommandBufferCount(), 1);
    buffer->Release();
}

TEST_F(LightEventCommandBuffersTest, UnsharingKeepsTheScriptsBufferWithTheLightThatChangedAndCopiesItForTheOthers)
{
    CommandBufferTestLight changed(kLightEventSpotLight, 1);
    RenderingCommandBuffer* held = MakeLightEventProbeBuffer(1);
    ASSERT_TRUE(changed.AddCommandBuffer(0, held, kShadowPassMaskSpot));
    EXPECT_EQ(held->GetRefCount(), 2);

    // A second light shares the record; the first one's next change makes it its own.
    CommandBufferTestLight other(changed);
    SharedLightData* shared = changed.GetData();
    EXPECT_EQ(shared->GetReferenceCount(), 2);
    RenderingCommandBuffer* added = MakeLightEventProbeBuffer(2);
    ASSERT_TRUE(changed.AddCommandBuffer(1, added, -1));
    EXPECT_NE(changed.GetData(), shared);
    EXPECT_EQ(other.GetData(), shared);
    EXPECT_EQ(shared->GetReferenceCount(), 1);

    // The changed light holds the very buffer the script holds; the other light a copy of it with
    // a reference of its own, and nothing of the buffer added after the split.
    const dynamic_array<RenderingCommandBuffer*>& changedList = *changed.GetData()->m_CommandBuffers->GetCommandBuffers(0);
    const dynamic_array<RenderingCommandBuffer*>& otherList = *other.GetData()->m_CommandBuffers->GetCommandBuffers(0);
    ASSERT_EQ(changedList.size(), 1u);
    ASSERT_EQ(otherList.size(), 1u);
    EXPECT_EQ(changedList[0], held);
    EXPECT_NE(otherList[0], held);
    EXPECT_EQ(otherList[0]->GetRefCount(), 1);
    EXPECT_EQ(otherList[0]->GetSizeInBytes(), held->GetSizeInBytes());
    EXPECT_EQ(held->GetRefCount(), 2);
    const dynamic_array<int32_t>& otherMasks = *other.GetData()->m_CommandBuffers->GetCommandBufferMasks(0);
    ASSERT_EQ(otherMasks.size(), 1u);
    EXPECT_EQ(otherMasks[0], kShadowPassMaskSpot);
    EXPECT_EQ(other.GetCommandBufferCount(), 1);
    EXPECT_EQ(changed.GetCommandBufferCount(), 2);

    // Removing the script's buffer from the changed light finds it.
    EXPECT_TRUE(changed.RemoveCommandBuffer(0, held));
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(changed.GetCommandBufferCount(), 1);
    // The copy still runs for the other light.
    other.RenderShadows(GetGlobalShaderState());
    EXPECT_EQ(s_LightEventBuffersHeard, std::vector<int32_t>{1});
    held->Release();
    added->Release();
}

TEST_F(LightEventCommandBuffersTest, ALightHeldOnceChangesItsOwnRecordAndItsLastReleaseDropsTheEntries)
{
    RenderingCommandBuffer* buffer = MakeLightEventProbeBuffer(3);
    {
        CommandBufferTestLight light(kLightEventPointLight, 6);
        SharedLightData* data = light.GetData();
        ASSERT_TRUE(light.AddCommandBuffer(4, buffer, 1));
        ASSERT_TRUE(light.AddCommandBuffer(4, buffer, 2));
        EXPECT_EQ(light.GetData(), data) << "a record held once is not copied";
        EXPECT_EQ(buffer->GetRefCount(), 3);
    }
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}
