/*
 * Checks the window layer against a real X server, apart from the flag and version-table tests,
 * which need no running window system. The fixture starts and stops SDL around each of the other
 * tests, and these then compare what the layer reports with what SDL or the driver says. The
 * expected positions and sizes assume a single 1920 x 1080 screen. Console output is captured
 * where a message is part of the behaviour.
 */
#include "Platform/Linux/Display/Tests/WindowSystemTestFixture.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Counts matches that do not overlap, since the search resumes after the end of each one. The part
// must not be empty: the position would then never advance.
size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

TEST(WindowSystemFlagsTest, MainWindowFlagsCombineResizableAndFullscreenDesktop)
{
    struct Row
    {
        bool fullscreen;
        bool resizable;
        uint32_t flags;
    };
    // The base 1542 is OpenGL 2 + shown 4 + input focus 512 + mouse focus 1024. Resizable adds 32
    // and fullscreen desktop adds 4097, so both together give 5671.
    const Row rows[] = {
        {false, false, 1542},
        {false, true, 1574},
        {true, false, 5639},
        {true, true, 5671},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "fullscreen " << row.fullscreen << " resizable " << row.resizable);
        EXPECT_EQ(GetPlatformWindowFlags(row.fullscreen, row.resizable), row.flags);
    }
}

TEST(WindowSystemFlagsTest, CoreVersionIndicesRunFrom32To45AndOthersAreNotInTheTable)
{
    EXPECT_EQ(FindGLCoreVersionIndex(3, 2), 5);
    EXPECT_EQ(FindGLCoreVersionIndex(3, 3), 6);
    EXPECT_EQ(FindGLCoreVersionIndex(4, 0), 7);
    EXPECT_EQ(FindGLCoreVersionIndex(4, 5), 12);
    // 3.1 is in the table only as an ES level, and 4.6 is past its end; the core search reports
    // both as 0.
    EXPECT_EQ(FindGLCoreVersionIndex(3, 1), 0);
    EXPECT_EQ(FindGLCoreVersionIndex(4, 6), 0);
    // 13 is one past the last index and gets the "no version" entry.
    EXPECT_EQ(GetGLContextVersion(13).major, 0);
}

TEST_F(WindowSystemTest, CoreProfileVersionOutsideTheCoreRangeAsksFor45)
{
    // Index 3 is an ES entry, so the core setter replaces it with the newest core version, index
    // 12.
    SetGLCoreProfileVersion(3);
    EXPECT_EQ(GetGLContextVersionIndex(), 12);
    SetGLCoreProfileVersion(6);
    EXPECT_EQ(GetGLContextVersionIndex(), 6);
    int profile = 0;
    // SDL hands back the requested attribute here; no context exists yet.
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
}

TEST_F(WindowSystemTest, WindowAtTheOriginIsCentredAndOneElsewhereKeepsItsPosition)
{
    PlatformWindow* centred = CreatePlatformWindow("centred", nullptr, 0, 0, 200, 100, false, false);
    // One coordinate other than zero is enough to count as a position, so x stays 0 instead of
    // being centred.
    PlatformWindow* placed = CreatePlatformWindow("placed", nullptr, 0, 10, 200, 100, false, true);
    ASSERT_NE(centred, nullptr);
    ASSERT_NE(placed, nullptr);
    int x = 0, y = 0;
    SDL_GetWindowPosition(centred, &x, &y);
    // Centring gives (860, 490) on the 1920 x 1080 screen.
    EXPECT_EQ(x, (1920 - 200) / 2);
    EXPECT_EQ(y, (1080 - 100) / 2);
    SDL_GetWindowPosition(placed, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(SDL_GetWindowFlags(placed) & SDL_WINDOW_RESIZABLE, uint32_t(SDL_WINDOW_RESIZABLE));
    EXPECT_EQ(SDL_GetWindowFlags(centred) & SDL_WINDOW_RESIZABLE, 0u);
    const NativeWindowInfo native = GetNativeWindowInfo(placed);
    EXPECT_TRUE(native.valid);
    EXPECT_NE(native.display, nullptr);
    EXPECT_NE(native.window, 0u);
    DestroyPlatformWindow(placed);
    DestroyPlatformWindow(centred);
}

TEST_F(WindowSystemTest, AVulkanWindowHasTheVulkanFlagInPlaceOfOpenGLAndX11Handles)
{
    PlatformWindow* window = CreateVulkanWindow("vulkan", 160, 120);
    ASSERT_NE(window, nullptr);
    const uint32_t flags = SDL_GetWindowFlags(window);
    // SDL does not accept the OpenGL and Vulkan flags on one window, so the first must be gone and
    // not merely joined by the second.
    EXPECT_EQ(flags & SDL_WINDOW_VULKAN, uint32_t(SDL_WINDOW_VULKAN));
    EXPECT_EQ(flags & SDL_WINDOW_OPENGL, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_SHOWN, uint32_t(SDL_WINDOW_SHOWN));
    int32_t width = 0, height = 0;
    GetWindowSize(window, width, height);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    const NativeWindowInfo native = GetNativeWindowInfo(window);
    EXPECT_TRUE(native.valid);
    EXPECT_NE(native.display, nullptr);
    EXPECT_NE(native.window, 0u);
    DestroyPlatformWindow(window);
}

TEST_F(WindowSystemTest, CoreContext45OpensAndTheCallersContextStaysCurrent)
{
    // The attributes come before the window because its pixel format is chosen from them at
    // creation.
    SetGLAttributes(false);
    SetGLCoreProfileVersion(12);
    PlatformWindow* window = CreatePlatformWindow("gl", nullptr, 0, 0, 320, 200, false, false);
    ASSERT_NE(window, nullptr);
    ConsoleCapture console;
    PlatformGLContext* context = CreateGLContextForWindow(window);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(console.Text().find("New context "), std::string::npos);
    EXPECT_EQ(GetCurrentPlatformGLContext(), nullptr) << "nothing was current before, so nothing is after";

    ASSERT_TRUE(MakeGLContextCurrent(window, context));
    int major = 0, minor = 0, profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    // The version string comes from the driver, while the SDL attributes above describe the
    // context from SDL's side; both must agree on 4.5 core.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("4.5", 0), 0u) << version;
    EXPECT_NE(std::string(version).find("Core Profile"), std::string::npos) << version;
    EXPECT_EQ(major * 10 + minor, 45);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_NE(GetGLProcAddress("glBlitFramebuffer"), nullptr);

    // Releases the context before it and its window are destroyed.
    MakeGLContextCurrent(nullptr, nullptr);
    DeleteGLContext(context);
    DestroyPlatformWindow(window);
}

TEST_F(WindowSystemTest, ContextCreationStepsDownToTheNewestVersionTheDriverOffers)
{
    SetGLAttributes(false);
    SetGLCoreProfileVersion(12);
    PlatformWindow* window = CreatePlatformWindow("fallback", nullptr, 0, 0, 64, 64, false, false);
    ASSERT_NE(window, nullptr);
    // Index 7 is 4.0, so the attempts at 12 down to 8 are refused before they reach the driver.
    SetGLContextCreationLimitForTesting(7);
    ConsoleCapture console;
    PlatformGLContext* context = CreateGLContextForWindow(window);
    // The limit is global to the process. It is reset before the assertion, because a failed
    // ASSERT leaves the test at once and would hand the limit to later tests.
    SetGLContextCreationLimitForTesting(0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetGLContextVersionIndex(), 7) << "4.5, 4.4, 4.3, 4.2 and 4.1 failed; 4.0 is taken";
    EXPECT_EQ(console.Text().find("Unable to find"), std::string::npos);
    DeleteGLContext(context);
    DestroyPlatformWindow(window);
}

TEST_F(WindowSystemTest, WithNoCoreVersionAvailableCreationEndsAt32WithOneMessage)
{
    SetGLAttributes(false);
    // An attribute version outside the table starts again at 4.5.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    // 2.1 is no core version, so its index is 0 and the search restarts at 12.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    PlatformWindow* window = CreatePlatformWindow("none", nullptr, 0, 0, 64, 64, false, false);
    ASSERT_NE(window, nullptr);
    // 4 lies below the first core index 5, so every core version is refused and the loop runs to
    // its end.
    SetGLContextCreationLimitForTesting(4);
    ConsoleCapture console;
    PlatformGLContext* context = CreateGLContextForWindow(window);
    SetGLContextCreationLimitForTesting(0);
    EXPECT_EQ(context, nullptr);
    // The message belongs to the end of the search, not to each of the eight refused versions.
    EXPECT_EQ(CountOccurrences(console.Text(), "Unable to find a supported OpenGL core profile\n"), 1u);
    EXPECT_EQ(GetGLContextVersionIndex(), 5) << "the last version tried is 3.2";
    DestroyPlatformWindow(window);
}

TEST_F(WindowSystemTest, ClipboardKeepsTextAndIsEmptyWithoutIt)
{
    // Empties the clipboard first, as its content belongs to the X server and may come from
    // elsewhere.
    SetClipboardText(core::string(""));
    EXPECT_TRUE(GetClipboardText().empty());
    SetClipboardText(core::string("copied text"));
    EXPECT_STREQ(GetClipboardText().c_str(), "copied text");
}

TEST_F(WindowSystemTest, DisplaysReportTheServersScreen)
{
    ASSERT_EQ(GetVideoDisplayCount(), 1);
    int32_t x = -1, y = -1, width = 0, height = 0, refresh = -1;
    ASSERT_TRUE(GetDisplayBounds(0, x, y, width, height));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    ASSERT_TRUE(GetDesktopDisplayMode(0, width, height, refresh));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // Index 3 does not exist on a server with one display, so the call must report failure.
    EXPECT_FALSE(GetDisplayBounds(3, x, y, width, height));
}
