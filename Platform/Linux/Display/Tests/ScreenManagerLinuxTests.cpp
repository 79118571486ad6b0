/*
 * Tests the Linux screen manager on a real 1920 x 1080 test desktop, from its first window through
 * mode changes, resizes and the stereo fallback. Two sizes run through the tests: the size the
 * game renders at (GetWidth, GetHeight) and the size of the window (GetRealWidth, GetRealHeight).
 * They differ when a small fullscreen mode is rendered into a viewport and scaled up. A change is
 * checked in up to four places: the manager's getters, the saved preferences, the
 * resolution-changed callback and the console text. InitializeDesktopMode has to come before the
 * GL device, which needs the window.
 */
#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

namespace
{
int32_t ScreenTestPref(const char* key)
{
    // The default is a number no test expects, so a preference that was never written fails the
    // comparison instead of passing as 0.
    return PlayerPrefs::GetInt(core::string(key), -12345);
}

// The arguments of the last resolution-changed callback and how often it came, so a test can also
// prove that it did not come.
struct ResolutionChange
{
    int32_t width = 0, height = 0;
    bool fullscreen = false;
    int32_t count = 0;
};
// The registered callback is a plain function with no user data, so its result has to live in a
// global; SetUp clears it for each test.
ResolutionChange s_LastResolutionChange;

void ScreenTestOnResolutionChanged(int32_t width, int32_t height, bool fullscreen)
{
    s_LastResolutionChange.width = width;
    s_LastResolutionChange.height = height;
    s_LastResolutionChange.fullscreen = fullscreen;
    ++s_LastResolutionChange.count;
}

// A Linux screen manager as the single instance, with the preferences and the resolution-changed
// list put back afterwards.
class ScreenManagerLinuxTest : public WindowSystemTest
{
protected:
    void SetUp() override
    {
        WindowSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        // The preferences are global to the process. Each test starts with an empty map and the
        // saved one is put back in TearDown.
        m_SavedPrefs = *PlayerPrefs::GetMap();
        *PlayerPrefs::GetMap() = PlayerPrefsMap();
        SetScreenManager(&m_Screen);
        s_LastResolutionChange = ResolutionChange();
        GetCallbackRegistry().resolutionChanged.Register(&ScreenTestOnResolutionChanged);
    }
    void TearDown() override
    {
        // Unregistered first, so nothing that the clean-up below does reaches the recorder.
        GetCallbackRegistry().resolutionChanged.Unregister(&ScreenTestOnResolutionChanged);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        SetScreenDeviceServices(nullptr);
        SetScreenManager(nullptr);
        // The manager does not destroy its window here by itself; the test does it, after the
        // context that draws to it is gone.
        DestroyPlatformWindow(m_Screen.GetWindow());
        *PlayerPrefs::GetMap() = m_SavedPrefs;
        WindowSystemTest::TearDown();
    }

    // The OpenGL core device over the master context of the screen's window.
    void UseGLDevice()
    {
        SetGLCoreProfileVersion(12);
        InitializeMasterGraphicsContext(12, m_Screen.GetWindow());
        GLContext* master = GetMasterGraphicsContext();
        ASSERT_NE(master, nullptr);
        // The context must be current before the device loads, since GL functions act on the
        // current context of the calling thread.
        ASSERT_TRUE(MakeGLContextCurrent(master->window, master->context));
        ASSERT_TRUE(m_Device.Load());
        SetScreenDeviceServices(&m_Device);
        SetCurrentGraphicsContext(master);
    }

    // The window manager applies a mode change asynchronously: wait until it reports the size.
    bool WaitForWindowSize(int32_t width, int32_t height)
    {
        // Polls up to 300 times with a 10 ms pause, so it gives up after about 3 seconds. Events
        // that do not match are taken from the queue and dropped.
        SDL_Event event;
        for (int i = 0; i < 300; ++i)
        {
            while (SDL_PollEvent(&event))
            {
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                    event.window.data1 == width && event.window.data2 == height)
                    return true;
            }
            SDL_Delay(10);
        }
        return false;
    }

    ScreenManagerLinux m_Screen;
    GLTestScreenDevice m_Device;
    PlayerPrefsMap m_SavedPrefs;
};
} // namespace

TEST_F(ScreenManagerLinuxTest, InitialSizeTakesTheDesktopOrForcesTooSmallSizesTo100)
{
    struct Row
    {
        int32_t width, height;
        bool fullscreen;
        int32_t expectedWidth, expectedHeight;
        bool forced;
    };
    // A size of -1 takes the desktop's size in fullscreen but counts as too small in a window. In
    // the third row only the width is below 100, yet both sides are replaced, so the valid 600 is
    // lost as well.
    const Row rows[] = {
        {-1, -1, true, 1920, 1080, false},
        {-1, -1, false, 100, 100, true},
        {99, 600, false, 100, 100, true},
        {640, 480, false, 640, 480, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " fullscreen " << row.fullscreen);
        // A manager of its own for each row, not the fixture's, so the row has to destroy the
        // window itself.
        ScreenManagerLinux screen;
        ConsoleCapture console;
        ASSERT_TRUE(screen.InitializeDesktopMode(row.width, row.height, row.fullscreen, 0));
        EXPECT_EQ(screen.GetWidth(), row.expectedWidth);
        EXPECT_EQ(screen.GetHeight(), row.expectedHeight);
        EXPECT_NE(console.Text().find("Desktop is 1920 x 1080 @ "), std::string::npos);
        const std::string forced = "Invalid initial resolution " + std::to_string(row.width) + " x " +
                                   std::to_string(row.height) + " - forcing to 100 x 100\n";
        // Checked in both directions: the message must appear for a forced size and must be absent
        // for an accepted one.
        EXPECT_EQ(console.Text().find(forced) != std::string::npos, row.forced) << console.Text();
        DestroyPlatformWindow(screen.GetWindow());
    }
}

TEST_F(ScreenManagerLinuxTest, ResolutionListOffersTheTableSizesThatFitTheDesktop)
{
    // The 640 x 480 window does not limit the list; the desktop does, and a size equal to the
    // desktop's still fits.
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
    dynamic_array<Resolution> list;
    m_Screen.GetResolutions(list);
    ASSERT_EQ(list.size(), 31u) << "640x480 through 1920x1080 of the table";
    EXPECT_EQ(list[0].width, 640);
    EXPECT_EQ(list[0].height, 480);
    EXPECT_EQ(list[30].width, 1920);
    EXPECT_EQ(list[30].height, 1080);
    for (const Resolution& resolution : list)
    {
        EXPECT_LE(resolution.width, 1920);
        EXPECT_LE(resolution.height, 1080);
        EXPECT_EQ(resolution.refreshRate, 60);
    }
}

TEST_F(ScreenManagerLinuxTest, SmallFullscreenRendersIntoADownscaledViewportScaledUpOnPresent)
{
    // As the player starts with "-screen-fullscreen 1 -screen-width 800 -screen-height 600": the
    // window opens fullscreen over the desktop, then the start-up resolution is requested.
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(800, 600, true, 0));
    UseGLDevice();
    // An ASSERT inside UseGLDevice leaves only that helper, so the test has to stop here itself.
    if (HasFatalFailure())
        return;

    ConsoleCapture console;
    // The render size stays at the requested 800 x 600 while the window covers the 1920 x 1080
    // desktop. The difference between the two is what calls for the downscaled viewport.
    ASSERT_TRUE(m_Screen.RequestResolution(800, 600, true, 60));
    EXPECT_EQ(m_Screen.GetWidth(), 800);
    EXPECT_EQ(m_Screen.GetHeight(), 600);
    EXPECT_EQ(m_Screen.GetRealWidth(), 1920);
    EXPECT_EQ(m_Screen.GetRealHeight(), 1080);
    EXPECT_TRUE(m_Screen.IsFullscreen());
    EXPECT_FALSE(m_Screen.IsNativeDesktop());
    EXPECT_TRUE(m_Screen.HasDownscaledViewport());
    EXPECT_NE(console.Text().find("requesting fullscreen 800 x 600 at 60 Hz\n"), std::string::npos);
    EXPECT_NE(console.Text().find("Setting up downscaled viewport at 800 x 600\n"), std::string::npos);
    EXPECT_EQ(ScreenTestPref("Screenmanager Resolution Width"), 800);
    EXPECT_EQ(ScreenTestPref("Screenmanager Resolution Height"), 600);
    EXPECT_EQ(ScreenTestPref("Screenmanager Is Fullscreen mode"), 1);
    EXPECT_EQ(ScreenTestPref("QueltSelectMonitor"), 0);
    // The device is told the render size, not the window's, so the game lays out its picture for
    // 800 x 600.
    EXPECT_EQ(m_Device.screenWidth, 800);
    EXPECT_EQ(m_Device.screenHeight, 600);
    EXPECT_EQ(s_LastResolutionChange.width, 800);
    EXPECT_EQ(s_LastResolutionChange.height, 600);
    EXPECT_TRUE(s_LastResolutionChange.fullscreen);
    // The back buffer must have its full size before the blit, or the pixels read below would lie
    // outside the window.
    ASSERT_TRUE(WaitForWindowSize(1920, 1080)) << "the window covers the desktop";

    // The game draws 800 x 600: its left half red, its right half blue.
    m_Device.FillColumns(0, 400, 600, 1.0f, 0.0f, 0.0f);
    m_Device.FillColumns(400, 800, 600, 0.0f, 0.0f, 1.0f);
    // What the present step swaps onto the screen: the blit has scaled the viewport up into the
    // window's back buffer.
    m_Screen.BlitDownscaledViewport();
    glFinish();

    struct Probe
    {
        int32_t x, y;
        bool red;
    };
    // The width grows by 1920 / 800 = 2.4, which moves the colour border from column 400 to 960.
    // The probes at 958 and 962 keep clear of the columns next to the border, where a filtered
    // blit may mix red and blue. The corner probes show that the picture fills the whole window
    // with no bars, although 800 x 600 has another aspect ratio.
    const Probe probes[] = {{0, 0, true}, {958, 540, true}, {962, 540, false}, {1919, 1079, false}, {100, 1079, true}};
    for (const Probe& probe : probes)
    {
        SCOPED_TRACE(testing::Message() << "window pixel " << probe.x << ", " << probe.y);
        const std::vector<uint8_t> pixel = m_Device.ReadWindowPixel(probe.x, probe.y);
        // Channel 0 is red and channel 2 is blue, and both are compared, so a black or white pixel
        // fails.
        EXPECT_EQ(pixel[0], probe.red ? 255 : 0);
        EXPECT_EQ(pixel[2], probe.red ? 0 : 255);
    }

    // Back to a window: the viewport's two surfaces go and the window takes the size itself.
    ASSERT_TRUE(m_Screen.RequestResolution(640, 480, false, 60));
    EXPECT_FALSE(m_Screen.HasDownscaledViewport());
    EXPECT_EQ(m_Device.destroyedSurfaces, 2);
    EXPECT_FALSE(m_Screen.IsFullscreen());
    EXPECT_EQ(m_Screen.GetRealWidth(), 640);
    EXPECT_EQ(ScreenTestPref("Screenmanager Is Fullscreen mode"), 0);
}

TEST_F(ScreenManagerLinuxTest, FullscreenLargerThanTheDesktopUsesTheNativeDesktop)
{
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
    UseGLDevice();
    if (HasFatalFailure())
        return;
    ConsoleCapture console;
    // Wider and higher than the desktop, so the request falls back to 1920 x 1080. Render size and
    // window size are then equal and there is nothing to scale.
    ASSERT_TRUE(m_Screen.RequestResolution(2560, 1440, true, 60));
    EXPECT_NE(console.Text().find("Using native desktop resolution 1920 x 1080\n"), std::string::npos);
    EXPECT_EQ(m_Screen.GetWidth(), 1920);
    EXPECT_EQ(m_Screen.GetHeight(), 1080);
    EXPECT_TRUE(m_Screen.IsNativeDesktop());
    EXPECT_FALSE(m_Screen.HasDownscaledViewport());
}

TEST_F(ScreenManagerLinuxTest, WithoutAnOpenGLDeviceSmallFullscreenHasNoDownscaledViewport)
{
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
    // UseGLDevice was not called. The render size is still 800 against a window of 1920, but
    // without an OpenGL device no viewport is made for it.
    ASSERT_TRUE(m_Screen.RequestResolution(800, 600, true, 60));
    EXPECT_EQ(m_Screen.GetWidth(), 800);
    EXPECT_EQ(m_Screen.GetRealWidth(), 1920);
    EXPECT_FALSE(m_Screen.HasDownscaledViewport());
}

TEST_F(ScreenManagerLinuxTest, BatchModeRequestOnlyPrintsAndRefuses)
{
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
    // Set after the window exists, so it is the request that refuses, not the start-up.
    ScopedTestCommandLine commandLine({"-batchmode"});
    ConsoleCapture console;
    EXPECT_FALSE(m_Screen.RequestResolution(800, 600, false, 60));
    // The whole text is compared, so any further output would fail the test too.
    EXPECT_EQ(console.Text(), "requesting resize 800 x 600\n");
    EXPECT_EQ(m_Screen.GetWidth(), 640);
    // The count is 0 since SetUp, which also shows that InitializeDesktopMode alone does not send
    // the callback.
    EXPECT_EQ(s_LastResolutionChange.count, 0);
}

TEST_F(ScreenManagerLinuxTest, ResizeDuringAFullscreenSwitchToNoMoreThanTheRenderSizeIsIgnored)
{
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
    ASSERT_TRUE(m_Screen.RequestResolution(800, 600, true, 60));
    // The request above has already sent its own callback; clearing the record leaves just those
    // from the resizes.
    s_LastResolutionChange = ResolutionChange();
    ConsoleCapture console;
    // While the switch is pending, 700 x 500 is no larger than the awaited 800 x 600 and is taken
    // as a passing state: the window size is noted, but the render size stays and no callback is
    // sent.
    m_Screen.OnWindowResized(700, 500);
    EXPECT_NE(console.Text().find("Ignoring window size change to 700x500 : waiting for fullscreen at 800x600\n"),
        std::string::npos);
    EXPECT_EQ(m_Screen.GetRealWidth(), 700);
    EXPECT_EQ(m_Screen.GetWidth(), 800);
    EXPECT_EQ(s_LastResolutionChange.count, 0);

    // Larger than the render size, so this is the switch arriving: it is accepted and announced
    // once.
    m_Screen.OnWindowResized(1920, 1080);
    EXPECT_EQ(m_Screen.GetRealWidth(), 1920);
    EXPECT_EQ(s_LastResolutionChange.count, 1);
}

TEST_F(ScreenManagerLinuxTest, WindowedResizeFollowsTheWindowAndIsSaved)
{
    ASSERT_TRUE(m_Screen.InitializeDesktopMode(640, 480, false, 0));
    // Called directly, as the event handling would do it; the SDL window itself is not resized.
    // With no fullscreen switch pending, the render size follows the window at once.
    m_Screen.OnWindowResized(1000, 700);
    EXPECT_EQ(m_Screen.GetWidth(), 1000);
    EXPECT_EQ(m_Screen.GetRealHeight(), 700);
    EXPECT_EQ(ScreenTestPref("Screenmanager Resolution Width"), 1000);
    EXPECT_EQ(s_LastResolutionChange.height, 700);
}

TEST_F(ScreenManagerLinuxTest, BatchScreenIs640By480WithoutAWindow)
{
    m_Screen.InitializeWithoutWindow();
    EXPECT_EQ(m_Screen.GetWindow(), nullptr);
    EXPECT_EQ(m_Screen.GetWidth(), 640);
    EXPECT_EQ(m_Screen.GetHeight(), 480);
    // The callback is sent here even though there is no window, so listeners learn the 640 x 480
    // size.
    EXPECT_EQ(s_LastResolutionChange.width, 640);
    EXPECT_FALSE(s_LastResolutionChange.fullscreen);
}

namespace
{
// An XR device that asks for a stereoscopic window, or not.
class StereoAskingVRDevice : public VRDeviceInterface
{
public:
    explicit StereoAskingVRDevice(bool asks)
        : m_Asks(asks)
    {
    }
    // Reported as present, so that the answer about the stereo window is the one thing that varies
    // between the rows.
    bool IsModulePresent() const override { return true; }
    bool RequiresStereoscopicWindow() const override { return m_Asks; }

private:
    bool m_Asks;
};
} // namespace

// The window is stereoscopic when the XR device asks for it, else when the option does; the test
// display has no stereo visual, so the window that asks is made mono, with one message, instead
// of failing the start-up.
TEST_F(ScreenManagerLinuxTest, AStereoscopicWindowTheDeviceOrTheOptionAsksForFallsBackToMonoWithOneMessage)
{
    const std::string kMessage = "No stereoscopic window is available on this display: the window is mono\n";
    struct Row
    {
        const char* what;
        bool option;
        bool deviceAsks;
        bool published;
    };
    // The option and the device are tried one at a time. The third row shows that a published
    // device that does not ask for stereo causes no message by itself.
    const Row rows[] = {
        {"the option", true, false, false},
        {"the XR device", false, true, true},
        {"a device that asks for none", false, false, true},
        {"neither", false, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ScopedTestCommandLine commandLine(row.option ? std::vector<std::string> {"-enable-stereoscopic3d"} : std::vector<std::string> {});
        StereoAskingVRDevice device(row.deviceAsks);
        if (row.published)
            SetVRDeviceInterface(&device);
        ScreenManagerLinux screen;
        ConsoleCapture console;
        const bool made = screen.InitializeDesktopMode(320, 240, false, 0);
        // Removed before the ASSERT, which may leave the test: the device is local to the loop,
        // and the global pointer would otherwise outlive it.
        SetVRDeviceInterface(nullptr);
        ASSERT_TRUE(made) << console.Text();
        EXPECT_NE(screen.GetWindow(), nullptr);
        EXPECT_FALSE(screen.IsStereoscopic());
        const std::string text = console.Text();
        const size_t first = text.find(kMessage);
        // The message must appear when stereo was asked for and be absent when it was not.
        EXPECT_EQ(first != std::string::npos, row.option || row.deviceAsks) << text;
        // The second search starts one character after the first hit, so it can find only a
        // repeated message.
        if (first != std::string::npos)
            EXPECT_EQ(text.find(kMessage, first + 1), std::string::npos) << "one message: " << text;
        DestroyPlatformWindow(screen.GetWindow());
    }
    // The next window's attributes ask for no stereo visual again.
    int stereo = -1;
    // The attribute is global to SDL and would carry over to the next window. The variable starts
    // at -1, so a 0 must come from SDL.
    SDL_GL_GetAttribute(SDL_GL_STEREO, &stereo);
    EXPECT_EQ(stereo, 0);
}
