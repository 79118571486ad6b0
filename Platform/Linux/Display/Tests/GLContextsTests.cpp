#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"

#include <string>

#include "Platform/Linux/Display/GLContexts.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// A null device: it exists, its renderer is 4.
class NullScreenDevice : public ScreenDeviceServices
{
public:
    bool HasDevice() override { return true; }
    int32_t GetRenderer() override { return kGfxRendererNull; }
    bool IsGfxExecutionThread() override { return true; }
};

class GLContextsTest : public WindowSystemTest
{
protected:
    void SetUp() override
    {
        WindowSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        SetGLAttributes(false);
        SetGLCoreProfileVersion(12);
        m_Window = CreatePlatformWindow("contexts", nullptr, 0, 0, 128, 128, false, false);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        SetGLContextBatchMode(false);
        SetScreenDeviceServices(nullptr);
        ClearDisplays();
        DestroyPlatformWindow(m_Window);
        WindowSystemTest::TearDown();
    }
    PlatformWindow* m_Window = nullptr;
};
} // namespace

TEST_F(GLContextsTest, InBatchModeNoContextIsCreated)
{
    SetGLContextBatchMode(true);
    EXPECT_EQ(CreateGraphicsContext(12, m_Window), nullptr);
    InitializeMasterGraphicsContext(12, m_Window);
    EXPECT_FALSE(HasMasterGraphicsContext());
}

TEST_F(GLContextsTest, MasterContextKeepsTheVersionItGotAndActivates)
{
    InitializeMasterGraphicsContext(12, m_Window);
    ASSERT_TRUE(HasMasterGraphicsContext());
    GLContext* master = GetMasterGraphicsContext();
    EXPECT_TRUE(master->IsValid());
    EXPECT_EQ(master->window, m_Window);
    EXPECT_EQ(GetContextVersionIndex(), 12);
    EXPECT_TRUE(ActivateGLContext(master, true));
    EXPECT_EQ(GetCurrentPlatformGLContext(), master->context);
    bool mustRestore = true;
    EXPECT_TRUE(QueryContextState(mustRestore));
    EXPECT_FALSE(mustRestore);
}

TEST_F(GLContextsTest, DestroyingTheCurrentContextMakesTheMasterCurrentAndTheMasterItselfIsKept)
{
    InitializeMasterGraphicsContext(12, m_Window);
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    GLContext* extra = CreateGraphicsContext(12, m_Window);
    ASSERT_NE(extra, nullptr);
    SetCurrentGraphicsContext(extra);
    ASSERT_TRUE(ActivateCurrentGraphicsContext());
    DestroyGraphicsContext(extra);
    EXPECT_EQ(extra, nullptr) << "the caller's pointer is cleared";
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_EQ(GetCurrentPlatformGLContext(), master->context);

    LogCapture log;
    GLContext* masterPointer = master;
    DestroyGraphicsContext(masterPointer);
    EXPECT_TRUE(log.Contains("GetMasterGraphicsContext() == contextHandle"));
    EXPECT_EQ(masterPointer, master);
    EXPECT_TRUE(HasMasterGraphicsContext());
    EXPECT_TRUE(GetMasterGraphicsContext()->IsValid());
}

TEST_F(GLContextsTest, DisplaysListTheScreenAndDisplayZeroIsAlwaysActive)
{
    EXPECT_TRUE(IsDisplayActive(0)) << "before the list exists";
    EXPECT_FALSE(IsDisplayActive(1));
    ASSERT_TRUE(InitializeDisplays());
    ASSERT_EQ(GetDisplayCount(), 1);
    const DisplayRecord* display = GetDisplayInfo(0);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->systemWidth, 1920);
    EXPECT_EQ(display->systemHeight, 1080);
    EXPECT_EQ(display->renderingWidth, 1920);
    EXPECT_TRUE(display->connected);
    EXPECT_TRUE(display->active);
    EXPECT_TRUE(display->primary);
    EXPECT_EQ(GetDisplayInfo(1), nullptr);
    int32_t width = -1, height = -1;
    GetDisplaySystemSize(3, width, height);
    EXPECT_EQ(width, -1) << "outputs untouched past the count";
    EXPECT_FALSE(ActivateDisplay(1)) << "one monitor: there is no display 1";
    EXPECT_FALSE(IsDisplayActive(1));
}

TEST_F(GLContextsTest, TheNullDeviceHasNoDisplays)
{
    NullScreenDevice device;
    SetScreenDeviceServices(&device);
    EXPECT_FALSE(InitializeDisplays());
    EXPECT_EQ(GetDisplayCount(), 0);
}

TEST_F(GLContextsTest, AnExtraDisplayWindowGetsItsOwnContext)
{
    InitializeMasterGraphicsContext(12, m_Window);
    ASSERT_TRUE(InitializeDisplays());
    DisplayOutput output;
    ASSERT_TRUE(OpenDisplayWindow(output, 0));
    EXPECT_NE(output.window, nullptr);
    ASSERT_NE(output.context, nullptr);
    EXPECT_NE(output.context->context, GetMasterGraphicsContext()->context);
    EXPECT_TRUE(OpenDisplayWindow(output, 0)) << "a second open keeps the window";
    EXPECT_TRUE(PresentDisplayWindow(output));
    CloseDisplayWindow(output);
    EXPECT_EQ(output.context, nullptr);
    DestroyPlatformWindow(output.window);
}
