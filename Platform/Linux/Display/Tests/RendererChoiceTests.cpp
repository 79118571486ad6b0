/*
 * Tests the step that turns a renderer number into a usable graphics device. Renderer 17 needs a
 * window and makes the master OpenGL context on it, 4 needs nothing, 21 depends on an installed
 * detection hook, and the two other numbers tried are refused with a logged message.
 */
#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"

#include <string>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/RendererChoice.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
int32_t RendererChoiceVulkanPresent()
{
    // A result that the renderer choice accepts as a present Vulkan.
    return 2;
}

class RendererChoiceTest : public WindowSystemTest
{
protected:
    void TearDown() override
    {
        DestroyMasterGraphicsContext();
        SetGLContextBatchMode(false);
        SetVulkanDetectionHook(nullptr);
        DestroyPlatformWindow(m_Window);
        WindowSystemTest::TearDown();
    }
    // Makes a window with the GL attributes set beforehand and keeps it in m_Window for TearDown.
    // It overwrites the old pointer, so a test that calls it again must destroy the previous
    // window first.
    PlatformWindow* Window()
    {
        SetGLAttributes(false);
        m_Window = CreatePlatformWindow("renderer", nullptr, 0, 0, 64, 64, false, false);
        return m_Window;
    }
    PlatformWindow* m_Window = nullptr;
};
} // namespace

TEST_F(RendererChoiceTest, OpenGLCoreMakesTheMasterContextOfTheRequestedVersion)
{
    struct Row
    {
        int32_t index;
        int32_t expected;
    };
    // Index 0 names no version and ends up at 12; 5 and 12 are kept as asked.
    const Row rows[] = {{0, 12}, {5, 5}, {12, 12}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "index " << row.index);
        PlatformWindow* window = Window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(CreateGfxDeviceForRenderer(17, row.index, window));
        ASSERT_TRUE(HasMasterGraphicsContext());
        EXPECT_EQ(GetContextVersionIndex(), row.expected);
        EXPECT_EQ(GetMasterGraphicsContext()->window, window);
        DestroyMasterGraphicsContext();
        DestroyPlatformWindow(window);
        // The window is already destroyed; clearing the pointer keeps TearDown from destroying it
        // again if a later row stops early.
        m_Window = nullptr;
    }
}

TEST_F(RendererChoiceTest, WithoutAContextOpenGLCoreFailsWithTheRequirements)
{
    PlatformWindow* window = Window();
    // Batch mode makes context creation fail although the window itself is good.
    SetGLContextBatchMode(true);
    ConsoleCapture console;
    EXPECT_FALSE(CreateGfxDeviceForRenderer(17, 0, window));
    EXPECT_FALSE(HasMasterGraphicsContext()) << "batch mode makes no context";
    EXPECT_NE(console.Text().find("Failed to create valid graphics context: please ensure you meet the minimum "
                                  "requirements\nE.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n"),
        std::string::npos);
}

TEST_F(RendererChoiceTest, NullAlwaysWorksVulkanNeedsItsProbeAndOthersAreUnknown)
{
    EXPECT_TRUE(CreateGfxDeviceForRenderer(4, 0, nullptr));
    EXPECT_FALSE(CreateGfxDeviceForRenderer(21, 0, nullptr)) << "no Vulkan layer installed its probe";
    // The same call as above now succeeds, so the hook alone decides. TearDown removes it again.
    SetVulkanDetectionHook(&RendererChoiceVulkanPresent);
    EXPECT_TRUE(CreateGfxDeviceForRenderer(21, 0, nullptr));
    for (const int32_t renderer : {2, 11})
    {
        SCOPED_TRACE(testing::Message() << "renderer " << renderer);
        LogCapture log;
        EXPECT_FALSE(CreateGfxDeviceForRenderer(renderer, 0, nullptr));
        EXPECT_TRUE(log.Contains("Unknown renderer " + std::to_string(renderer)));
    }
}
