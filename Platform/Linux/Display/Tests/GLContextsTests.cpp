/*
 * Tests the global state behind the screen's OpenGL contexts: the master and current context, the
 * table of displays, and the extra windows that show a display. Each test gets a fresh 128 x 128
 * window, makes contexts on it and reads the result back through the same free functions the
 * player uses. As that state outlives a test, the fixture's TearDown undoes whatever a test may
 * have installed, contexts before the window they draw to. Two small device fakes stand in for the
 * graphics device, one with the null renderer and one that records the notices it gets.
 */
#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "Platform/Linux/Display/GLContexts.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/GfxRenderer.h"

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
        // A failed ASSERT in the base SetUp returns from that function only, so this one has to
        // stop by itself before it uses a window system that did not start.
        if (HasFatalFailure())
            return;
        // The attributes go first because SDL applies GL attributes when a window is created; set
        // later, they would not change this window.
        SetGLAttributes(false);
        SetGLCoreProfileVersion(12);
        m_Window = CreatePlatformWindow("contexts", nullptr, 0, 0, 128, 128, false, false);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // The master goes while its window still exists. The remaining resets cover tests that set
        // a current context, batch mode, a device or a display table.
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        SetGLContextBatchMode(false);
        // A test's device is a local object that is already gone here, so the pointer to it must
        // not survive into the next test.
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
    // The fixture's window is valid, so the null context can come from batch mode alone, not from
    // a missing window.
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
    // Starts as true, so the false expected below must have been written by the call.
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
    // The pointer is passed by reference: the call destroys the context, clears the variable and,
    // as this context was current, makes the master current in its place.
    DestroyGraphicsContext(extra);
    EXPECT_EQ(extra, nullptr) << "the caller's pointer is cleared";
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_EQ(GetCurrentPlatformGLContext(), master->context);

    // The capture starts after the first destruction, so the message found in it belongs to the
    // refused one. The copy of the pointer shows that a refusal leaves the caller's variable as it
    // was, unlike the success above.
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
    // Display 0 answers as active even with an empty table, which lets callers ask before
    // InitializeDisplays has run.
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
    // The value -1 is no real size, so it shows whether the call wrote anything for an index past
    // the end.
    int32_t width = -1, height = -1;
    GetDisplaySystemSize(3, width, height);
    EXPECT_EQ(width, -1) << "outputs untouched past the count";
    EXPECT_FALSE(ActivateDisplay(1)) << "one monitor: there is no display 1";
    EXPECT_FALSE(IsDisplayActive(1));
}

TEST_F(GLContextsTest, TheNullDeviceHasNoDisplays)
{
    // A local device is enough: the fixture's TearDown removes it from the global slot.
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
    // Compares the platform contexts inside the two records, since two different records could
    // still share one.
    EXPECT_NE(output.context->context, GetMasterGraphicsContext()->context);
    EXPECT_TRUE(OpenDisplayWindow(output, 0)) << "a second open keeps the window";
    EXPECT_TRUE(PresentDisplayWindow(output));
    // The ID is taken before the close because the window pointer is cleared by it; SDL then finds
    // no window under that ID.
    const uint32_t windowId = SDL_GetWindowID(output.window);
    CloseDisplayWindow(output);
    EXPECT_EQ(output.context, nullptr);
    EXPECT_EQ(output.window, nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(windowId), nullptr) << "closing destroys the window with its context";
}

TEST_F(GLContextsTest, AnExtraDisplayWindowWhoseContextFailsIsDestroyedAgain)
{
    InitializeMasterGraphicsContext(12, m_Window);
    // The test display has one monitor, so a second display is written into the table by hand. The
    // records leave the active flag alone, and the table still reports display 0 as active and
    // display 1 as inactive.
    DisplayRecord records[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        records[i].displayIndex = records[i].deviceDisplayIndex = i;
        records[i].systemWidth = records[i].renderingWidth = 64;
        records[i].systemHeight = records[i].renderingHeight = 48;
        records[i].connected = true;
        records[i].primary = i == 0;
    }
    SetDisplayTableForTesting(records, 2);
    ASSERT_EQ(GetDisplayCount(), 2);
    EXPECT_TRUE(GetDisplayInfo(0)->active);
    EXPECT_FALSE(GetDisplayInfo(1)->active);

    DisplayOutput output;
    // With this limit the window's context cannot be made, and the open must take back the window
    // as well. A limit of 0 lets creation succeed again, as the second open shows.
    SetGLContextCreationLimitForTesting(1);
    EXPECT_FALSE(OpenDisplayWindow(output, 1));
    SetGLContextCreationLimitForTesting(0);
    EXPECT_EQ(output.window, nullptr) << "no window without its context";
    EXPECT_EQ(output.context, nullptr);
    EXPECT_FALSE(PresentDisplayWindow(output));

    ASSERT_TRUE(OpenDisplayWindow(output, 1)) << "the next open makes both";
    EXPECT_NE(output.window, nullptr);
    EXPECT_NE(output.context, nullptr);
    // The size comes from record 1 of the table, 64 x 48, not from the fixture's window.
    EXPECT_EQ(output.width, 64);
    EXPECT_EQ(output.height, 48);
    CloseDisplayWindow(output);
    EXPECT_EQ(output.window, nullptr);
}

namespace
{
// The player's device seam with an OpenGL core device on a threaded set-up, noting what reaches it.
class NoticeRecordingGfxDeviceServices final : public GfxDeviceServices
{
public:
    bool HasDevice() const override { return true; }
    int32_t GetRenderer() const override { return kGfxRendererOpenGLCore; }
    // A threading mode other than 0 is what makes the release at the end of the test give up the
    // context.
    int32_t GetThreadingMode() const override { return 1; }
    void SetActiveContext(void* context) override { m_Contexts.push_back(context); }
    bool ActivateDisplay(int32_t displayIndex) override
    {
        m_Displays.push_back(displayIndex);
        return true;
    }
    std::vector<void*> m_Contexts;
    std::vector<int32_t> m_Displays;
};
} // namespace

TEST_F(GLContextsTest, TheContextNoticeThreadingModeAndDisplayActivationReachThePlayersDeviceSeam)
{
    InitializeMasterGraphicsContext(12, m_Window);
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    NoticeRecordingGfxDeviceServices device;
    // Installed after the master exists, so the recorded list holds just the activations made
    // below.
    SetGfxDeviceServices(&device);
    ScreenDeviceServices& screen = GetScreenDeviceServices();
    EXPECT_EQ(screen.GetThreadingMode(), 1);
    EXPECT_TRUE(ActivateGLContext(master, false));
    EXPECT_TRUE(ActivateGLContext(master, true));
    // The device receives the GLContext record itself, not the platform context inside it. Of the
    // two activations, the one with false as its second argument is the one recorded.
    EXPECT_EQ(device.m_Contexts, std::vector<void*> {master}) << "only the activation that is not silent tells the device";
    EXPECT_TRUE(screen.ActivateDisplay(3));
    EXPECT_EQ(device.m_Displays, std::vector<int32_t> {3});
    // A threaded device's context leaves the thread that gives it up.
    ReleaseCurrentContextIfThreaded();
    EXPECT_EQ(GetCurrentPlatformGLContext(), nullptr);
    // The device is local to this test and must be removed before it goes out of scope. Without a
    // device the seam answers with threading mode 0.
    SetGfxDeviceServices(nullptr);
    EXPECT_EQ(screen.GetThreadingMode(), 0);
}
