/*
 * Wraps SDL2 for windows, OpenGL contexts, displays, input events and game controllers, so callers
 * work with plain values and opaque pointers. Most functions forward one call and turn SDL's
 * result codes into bool, zero or an empty string. The OpenGL part keeps the requested version in
 * SDL's own attributes: the setters write it, and context creation reads it back and lowers it
 * until the driver accepts one. Attributes therefore have to be set before the window and context
 * that use them. The icon decoder and the test limit are the state kept here.
 */
#include "Platform/Linux/Display/WindowSystem.h"

#include <SDL2/SDL.h>
// The X11 headers would come with the window-manager query and clash with engine names in a
// batched build (KeyCode, None, Status): the query's X11 half is read by its fixed layout instead.
#undef SDL_VIDEO_DRIVER_X11
#include <SDL2/SDL_syswm.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"

// Code that stores events by this size would read or write past its buffer if the record grew, so
// a different SDL layout stops the build.
static_assert(sizeof(SDL_Event) == 56, "the event record size is part of the glue's contract");
// The engine's flag constants are passed to SDL unchanged, so they must have the same bits.
static_assert(uint32_t(kPlatformWindowFlagsWindowed) == uint32_t(SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS));
static_assert(uint32_t(kPlatformWindowFlagsResizable) == uint32_t(SDL_WINDOW_RESIZABLE));
static_assert(uint32_t(kPlatformWindowFlagsFullscreenDesktop) == uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));

#if defined(__SANITIZE_ADDRESS__)
// The message-bus library that SDL2 connects through keeps a read buffer for the life of the
// process and SDL2 never shuts that library down: the leak check of a sanitized build passes over it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its exact name, hence the C linkage, and reads one
    // suppression per line.
    return "leak:libdbus-1.so\n";
}
#endif

namespace
{
// Empty until a decoder is installed; windows are then created without an icon.
constinit SeamSlot<WindowIconDecoderHook> s_WindowIconDecoderHook{nullptr};

// Index 0 is "no version"; 1..4 the OpenGL ES levels, 5..12 the core versions.
constexpr GLContextVersion kGLContextVersions[] = {
    {0, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5},
};
// 13 entries for indices 0 to 12: a version added to the table without moving the last index fails
// here.
static_assert(sizeof(kGLContextVersions) / sizeof(kGLContextVersions[0]) == kGLCoreVersionLast + 1);

// Highest table index that context creation may use, or 0 for no limit.
int32_t s_GLContextCreationLimit = 0;

void WindowSystemSetMinimizeHint()
{
    // A fullscreen window stays up when it loses focus.
    SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
}

// Sets the icon if it can; every failure just leaves the window without one, so window creation
// does not depend on it.
void WindowSystemSetIcon(SDL_Window* window, const char* iconPath)
{
    // Read once into a local, so the pointer that is checked is also the one that is called.
    const WindowIconDecoderHook decode = s_WindowIconDecoderHook.Get();
    if (decode == nullptr || iconPath == nullptr || iconPath[0] == '\0')
        return;
    // Opened only to see that the file can be read: a missing icon ends here and never reaches the
    // decoder.
    std::FILE* file = std::fopen(iconPath, "rb");
    if (file == nullptr)
        return;
    std::fclose(file);
    PlatformIconImage image;
    if (!decode(iconPath, image) || image.pixels == nullptr)
        return;
    // Four bytes per pixel, with red in the lowest byte, which is R, G, B, A in memory on a
    // little-endian machine. A 64-pixel row is 256 bytes. The surface points into the decoder's
    // pixels and does not copy them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(image.pixels, image.width, image.height, 32, image.width * 4,
        0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (surface != nullptr)
    {
        // SDL keeps its own converted copy of the icon, so the surface can go right after.
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    // Comes after the surface is freed, since that refers to this memory, and outside the check,
    // so the pixels are released even when no surface was made. The label must match the one the
    // decoder allocated with.
    FreeMemory(image.pixels, kMemTempAlloc);
}

// The test limit stands in for a driver that lacks the versions above it.
SDL_GLContext WindowSystemTryCreateContext(SDL_Window* window)
{
    if (s_GLContextCreationLimit > 0)
    {
        int major = 0;
        int minor = 0;
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
        // With a limit of 7, a request for 4.1 has index 8 and is refused, while 4.0 has index 7
        // and goes to the driver. A version outside the core table gives 0 and is refused as well.
        const int32_t index = FindGLCoreVersionIndex(major, minor);
        if (index == 0 || index > s_GLContextCreationLimit)
            return nullptr;
    }
    return SDL_GL_CreateContext(window);
}
} // namespace

// [SECTION] Start and stop

bool InitializePlatformWindowSystem()
{
    // Tells SDL that the program has its own main function; it has to come before SDL_Init.
    SDL_SetMainReady();
    return SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0;
}

void ShutdownPlatformWindowSystem()
{
    // Closes all SDL subsystems at once, however often they were started, so windows and contexts
    // must be destroyed before.
    SDL_Quit();
}

void ReleasePlatformWindowSystemThreadData()
{
    // Frees SDL's thread-local data of the calling thread only, so the thread that is ending must
    // make the call itself.
    SDL_TLSCleanup();
}

// [SECTION] Windows

uint32_t GetPlatformWindowFlags(bool fullscreen, bool resizable)
{
    // Fullscreen is the desktop variant: the window covers the screen and the display keeps its
    // mode.
    uint32_t flags = kPlatformWindowFlagsWindowed;
    if (resizable)
        flags |= kPlatformWindowFlagsResizable;
    if (fullscreen)
        flags |= kPlatformWindowFlagsFullscreenDesktop;
    return flags;
}

void SetWindowIconDecoderHook(WindowIconDecoderHook hook)
{
    // Affects windows that CreatePlatformWindow makes from now on; existing ones keep their icon.
    s_WindowIconDecoderHook.Set(hook);
}

// Returns null when SDL cannot create the window. The caller owns the result and ends it with
// DestroyPlatformWindow.
PlatformWindow* CreatePlatformWindow(const char* title, const char* iconPath, int32_t x, int32_t y,
    int32_t width, int32_t height, bool fullscreen, bool resizable)
{
    WindowSystemSetMinimizeHint();
    // (0, 0) stands for "no position" and centres the window, whereas (0, 10) is used as given.
    const bool placed = x != 0 || y != 0;
    SDL_Window* window = SDL_CreateWindow(title, placed ? x : SDL_WINDOWPOS_CENTERED, placed ? y : SDL_WINDOWPOS_CENTERED,
        width, height, GetPlatformWindowFlags(fullscreen, resizable));
    if (window != nullptr)
        WindowSystemSetIcon(window, iconPath);
    return window;
}

PlatformWindow* CreateSimpleWindow(const char* title, int32_t width, int32_t height)
{
    WindowSystemSetMinimizeHint();
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        kPlatformWindowFlagsWindowed);
}

PlatformWindow* CreateVulkanWindow(const char* title, int32_t width, int32_t height)
{
    WindowSystemSetMinimizeHint();
    // SDL refuses a window with both the OpenGL and the Vulkan flag, so the first is masked out of
    // the shared set. The typed constant makes the complement a 32-bit unsigned value.
    constexpr uint32_t kOpenGLFlag = SDL_WINDOW_OPENGL;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        (kPlatformWindowFlagsWindowed & ~kOpenGLFlag) | kPlatformWindowFlagVulkan);
    if (window == nullptr)
        PrintConsole("Unable to create a Vulkan window: %s\n", SDL_GetError());
    return window;
}

PlatformWindow* CreateWindowOnDisplay(const char* title, int32_t width, int32_t height, int32_t displayIndex,
    bool fullscreen)
{
    WindowSystemSetMinimizeHint();
    // The macro packs the display index into the low bits of a special position value, for
    // instance 0x2FFF0001 for display 1. Both axes take the same value.
    const int position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex));
    return SDL_CreateWindow(title, position, position, width, height, GetPlatformWindowFlags(fullscreen, false));
}

void DestroyPlatformWindow(PlatformWindow* window)
{
    if (window != nullptr)
        SDL_DestroyWindow(window);
}

void SetWindowSize(PlatformWindow* window, int32_t width, int32_t height)
{
    SDL_SetWindowSize(window, width, height);
}

void SetWindowFullscreen(PlatformWindow* window, bool fullscreen)
{
    // 0 clears the fullscreen state and brings the window back to its windowed form.
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void RaiseWindow(PlatformWindow* window)
{
    SDL_RaiseWindow(window);
}

void SetScreenSaverEnabled(bool enabled)
{
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

int32_t GetWindowDisplayIndex(PlatformWindow* window)
{
    // A negative value means failure and is passed on, so check it before using it as an index.
    return SDL_GetWindowDisplayIndex(window);
}

void GetWindowSize(PlatformWindow* window, int32_t& width, int32_t& height)
{
    // Starting from zero makes a null window report 0 x 0.
    int w = 0;
    int h = 0;
    if (window != nullptr)
        SDL_GetWindowSize(window, &w, &h);
    width = w;
    height = h;
}

// Looks up the X11 display and window handles behind an SDL window. On failure it prints the
// reason and returns the default result, so callers have to test valid before using the handles.
NativeWindowInfo GetNativeWindowInfo(PlatformWindow* window)
{
    NativeWindowInfo result;
    SDL_SysWMinfo info = {};
    // SDL reads this version to learn which structure layout the caller expects, so it must be
    // filled in before the query.
    info.version.major = 2;
    info.version.minor = 0;
    info.version.patch = 4;
    if (!SDL_GetWindowWMInfo(window, &info))
    {
        PrintConsole("Error getting system window info: %s\n", SDL_GetError());
        return result;
    }
    // Under another video backend the union holds different data, and reading it as X11 handles
    // would give meaningless pointers.
    if (info.subsystem != SDL_SYSWM_X11)
    {
        PrintConsole("Unsupported backend %d\n", static_cast<int>(info.subsystem));
        return result;
    }
    // The X11 member: the display connection, then the window.
    struct X11WindowInfo
    {
        void* display;
        unsigned long window;
    };
    // Keeps the copy below from reading past the union's raw bytes.
    static_assert(sizeof(X11WindowInfo) <= sizeof(info.info.dummy));
    X11WindowInfo x11;
    // The X11 member of the union is not declared here, so its leading bytes are copied into a
    // structure of the same layout.
    std::memcpy(&x11, info.info.dummy, sizeof(x11));
    result.valid = true;
    result.display = x11.display;
    result.window = x11.window;
    return result;
}

// [SECTION] OpenGL

GLContextVersion GetGLContextVersion(int32_t index)
{
    // Index 0 and anything out of range give {0, 0}, so the result can be read without checking
    // the index first.
    if (index < 1 || index > kGLCoreVersionLast)
        return kGLContextVersions[0];
    return kGLContextVersions[index];
}

int32_t FindGLCoreVersionIndex(int32_t major, int32_t minor)
{
    // Starts at the core entries because 3.2 is in the table twice: index 4 is the ES level and 5
    // the core version. A search from 1 would return the ES one.
    for (int32_t index = kGLCoreVersionFirst; index <= kGLCoreVersionLast; ++index)
    {
        if (kGLContextVersions[index].major == major && kGLContextVersions[index].minor == minor)
            return index;
    }
    return 0;
}

// Fills in the framebuffer request: 8 bits per colour channel, 24 depth, 8 stencil, double
// buffered, no multisampling. Call it before creating the window, whose pixel format is picked
// from these values.
void SetGLAttributes(bool stereo)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A context created while another is current shares its textures and buffers, so which context
    // is current at creation matters.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, stereo ? 1 : 0);
}

void SetGLCoreProfileVersion(int32_t index)
{
    // Any index outside 5 to 12 asks for the newest version: both 3 and 13 become 12, which is
    // 4.5.
    if (index < kGLCoreVersionFirst || index > kGLCoreVersionLast)
        index = kGLCoreVersionLast;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGLContextVersions[index].major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGLContextVersions[index].minor);
}

void SetGLESProfileVersion(int32_t index)
{
    // Any index outside 1 to 4 becomes 4, which is ES 3.2.
    if (index < 1 || index >= kGLCoreVersionFirst)
        index = kGLCoreVersionFirst - 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGLContextVersions[index].major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGLContextVersions[index].minor);
}

void SetGLDebugContextForTesting(bool debug)
{
    // Replaces the whole flags attribute, so other context flags set earlier are lost.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
}

// Maps the version now requested in SDL back to its table index. The profile decides which half is
// searched: 3.2 gives 4 under ES and 5 otherwise. 0 means the version is not in that half.
int32_t GetGLContextVersionIndex()
{
    int major = 0;
    int minor = 0;
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    if (profile == SDL_GL_CONTEXT_PROFILE_ES)
    {
        for (int32_t index = 1; index < kGLCoreVersionFirst; ++index)
        {
            if (kGLContextVersions[index].major == major && kGLContextVersions[index].minor == minor)
                return index;
        }
        return 0;
    }
    return FindGLCoreVersionIndex(major, minor);
}

// Creates a context with the requested version, or for core profiles the next lower one that
// works. Afterwards the attributes hold the version that was used, which GetGLContextVersionIndex
// reports. The caller owns the result; null means that no version worked.
PlatformGLContext* CreateGLContextForWindow(PlatformWindow* window)
{
    // Saved first, because a successful creation switches the current context.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = nullptr;
    for (;;)
    {
        context = WindowSystemTryCreateContext(window);
        if (context != nullptr)
            break;
        // The position in the search is not kept in a variable: each pass reads it from the SDL
        // attributes that the previous pass wrote.
        const int32_t index = GetGLContextVersionIndex();
        int profile = 0;
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
        // Tested before stepping down, since SetGLCoreProfileVersion would silently turn an ES
        // request into a core one.
        if (profile == SDL_GL_CONTEXT_PROFILE_ES)
        {
            // An ES version is asked for exactly: there is no lower one to step down to.
            PrintConsole("Unable to create an OpenGL ES %d.%d context\n", GetGLContextVersion(index).major,
                GetGLContextVersion(index).minor);
            return nullptr;
        }
        if (index == kGLCoreVersionFirst)
        {
            PrintConsole("Unable to find a supported OpenGL core profile\n");
            return nullptr;
        }
        // 12 becomes 11, and so on down to 5, where the check above ends the loop. An unknown
        // version has index 0, and as -1 is out of range it restarts at 12, so this can happen
        // once at most.
        const int32_t next = index - 1 >= kGLCoreVersionFirst && index - 1 <= kGLCoreVersionLast ? index - 1 : kGLCoreVersionLast;
        SetGLCoreProfileVersion(next);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The window system unloads the GL driver with the last GL window, before the leak check at
    // exit, which could then not tell the driver's own allocations (suppressed by its library's
    // name) from the engine's. With a context the driver is loaded: it stays.
    KeepGraphicsDriverLibrariesLoaded();
#endif
    PrintConsole("New context %p created with attributes:\n", context);
    // Creating made the new context current; the caller's stays in charge.
    SDL_GL_MakeCurrent(previousContext != nullptr ? previousWindow : window, previousContext);
    // If nothing was current before, the new context has been released again, so the caller must
    // make it current before any GL call.
    return context;
}

bool MakeGLContextCurrent(PlatformWindow* window, PlatformGLContext* context)
{
    // Passing null for both releases the calling thread's context.
    return SDL_GL_MakeCurrent(window, context) == 0;
}

PlatformGLContext* GetCurrentPlatformGLContext()
{
    return SDL_GL_GetCurrentContext();
}

PlatformWindow* GetCurrentGLWindow()
{
    return SDL_GL_GetCurrentWindow();
}

void DeleteGLContext(PlatformGLContext* context)
{
    if (context != nullptr)
        SDL_GL_DeleteContext(context);
}

void SwapGLWindow(PlatformWindow* window)
{
    // With vertical sync the swap sleeps until the display takes the frame.
    BlockingWaitScope blocking;
    // Shows the back buffer; its content is undefined afterwards, so the next frame has to draw it
    // anew.
    SDL_GL_SwapWindow(window);
}

bool SetSwapInterval(int32_t interval)
{
    // Applies to the current context, so one must be current. 0 swaps at once, 1 waits for
    // vertical sync, and false means that the driver refused the value.
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void* GetGLProcAddress(const char* name)
{
    // With GLX a non-null address does not prove that the driver supports the function; the
    // context version or extension list tells that.
    return SDL_GL_GetProcAddress(name);
}

void SetGLContextCreationLimitForTesting(int32_t maxIndex)
{
    // Stays in force for the whole process until it is set to 0 again.
    s_GLContextCreationLimit = maxIndex;
}

// [SECTION] Displays

int32_t GetVideoDisplayCount()
{
    const int count = SDL_GetNumVideoDisplays();
    // SDL reports an error as a negative number; 0 lets a loop over the displays simply do
    // nothing.
    return count > 0 ? count : 0;
}

bool GetDisplayBounds(int32_t index, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    SDL_Rect bounds;
    // On failure the outputs are left untouched, so callers must look at the result first.
    if (SDL_GetDisplayBounds(index, &bounds) != 0)
        return false;
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
    return true;
}

const char* GetDisplayName(int32_t index)
{
    const char* name = SDL_GetDisplayName(index);
    // Never null, so the name can be used directly as a string.
    return name != nullptr ? name : "";
}

bool GetDesktopDisplayMode(int32_t index, int32_t& width, int32_t& height, int32_t& refreshRate)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    // SDL gives 0 when the rate is unknown, so do not divide by it unchecked.
    refreshRate = mode.refresh_rate;
    return true;
}

bool GetDisplayOrigin(int32_t index, int32_t& x, int32_t& y)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0)
        return false;
    // The position is in the desktop space shared by all displays, so it can be negative for one
    // left of or above the primary.
    x = bounds.x;
    y = bounds.y;
    return true;
}

// [SECTION] Cursor and mouse

void ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SetRelativeMouseMode(bool enabled)
{
    // In this mode the cursor is hidden and motion arrives as relative movement, which
    // GetMouseRelativeX and GetMouseRelativeY read.
    return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

bool CaptureMouse(bool enabled)
{
    // While captured, the mouse is still reported outside the window, for example during a drag.
    return SDL_CaptureMouse(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

SDL_Surface* CreateRGBSurfaceFrom(void* pixels, int32_t width, int32_t height, int32_t pitch)
{
    // The pitch is the row length in bytes, at least four times the width. The pixels are not
    // copied, so they must outlive the surface.
    return SDL_CreateRGBSurfaceFrom(pixels, width, height, 32, pitch, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
}

void FreeSurface(SDL_Surface* surface)
{
    SDL_FreeSurface(surface);
}

SDL_Cursor* CreateColorCursor(SDL_Surface* surface, int32_t hotX, int32_t hotY)
{
    // The hot spot must lie inside the surface, otherwise SDL returns null.
    return SDL_CreateColorCursor(surface, hotX, hotY);
}

SDL_Cursor* GetCursor()
{
    // The cursor still belongs to SDL or to whoever created it; asking for it gives no right to
    // free it.
    return SDL_GetCursor();
}

void SetCursor(SDL_Cursor* cursor)
{
    SDL_SetCursor(cursor);
}

void FreeCursor(SDL_Cursor* cursor)
{
    // If this cursor is the active one, SDL goes back to its default cursor first.
    if (cursor != nullptr)
        SDL_FreeCursor(cursor);
}

// [SECTION] Clipboard

core::string GetClipboardText()
{
    // SDL returns an allocated copy that has to be released with SDL_free, and only after the
    // string has been built from it.
    char* text = SDL_GetClipboardText();
    core::string result(text != nullptr ? text : "", kMemString);
    SDL_free(text);
    return result;
}

void SetClipboardText(const core::string& text)
{
    SDL_SetClipboardText(text.c_str());
}

// [SECTION] Minimal 2D renderer

SDL_Renderer* CreateRenderer(PlatformWindow* window)
{
    // -1 lets SDL take the first render driver that fits, and 0 asks for no special features.
    return SDL_CreateRenderer(window, -1, 0);
}

void SetRenderDrawColor(SDL_Renderer* renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    SDL_SetRenderDrawColor(renderer, r, g, b, a);
}

void RenderClear(SDL_Renderer* renderer)
{
    SDL_RenderClear(renderer);
}

void RenderPresent(SDL_Renderer* renderer)
{
    SDL_RenderPresent(renderer);
}

void DestroyRenderer(SDL_Renderer* renderer)
{
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
}

// [SECTION] Events

int32_t GetEventRecordSize()
{
    return static_cast<int32_t>(sizeof(SDL_Event));
}

bool PollEvent(SDL_Event* event)
{
    // Also collects new input from the system, so it belongs on the thread that started the video
    // system. Call it until it returns false to empty the queue.
    return SDL_PollEvent(event) != 0;
}

bool WaitEvent(SDL_Event* event, int32_t timeoutMilliseconds)
{
    BlockingWaitScope blocking;
    // False covers both a timeout and an error, and the event is then not to be read.
    return SDL_WaitEventTimeout(event, timeoutMilliseconds) != 0;
}

void PumpEvents()
{
    SDL_PumpEvents();
}

bool PeekTextInputEvent(SDL_Event* event)
{
    // Despite the name, this takes the event out of the queue. Both ends of the type range are
    // text input, so other events stay queued. It collects no new input, so PumpEvents has to run
    // first; an error of -1 counts as no event.
    return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) > 0;
}

void FlushEvent(uint32_t type)
{
    // Drops all queued events of this type; input not yet pumped can still bring more.
    SDL_FlushEvent(type);
}

// SDL_Event is a union, and the readers below do not check which member is in use. Callers must
// test the type first: on another kind of event they return unrelated bytes.
uint32_t GetEventType(const SDL_Event& event) { return event.type; }
uint8_t GetWindowEventKind(const SDL_Event& event) { return event.window.event; }
int32_t GetWindowEventData1(const SDL_Event& event) { return event.window.data1; }
int32_t GetWindowEventData2(const SDL_Event& event) { return event.window.data2; }
int32_t GetKeySymbol(const SDL_Event& event) { return event.key.keysym.sym; }
uint16_t GetKeyModifiers(const SDL_Event& event) { return event.key.keysym.mod; }

int32_t GetMouseX(const SDL_Event& event)
{
    // Anything but motion is read as a button event, so call it for these two kinds only.
    return event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
}

int32_t GetMouseY(const SDL_Event& event)
{
    return event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
}

int32_t GetMouseRelativeX(const SDL_Event& event) { return event.motion.xrel; }
int32_t GetMouseRelativeY(const SDL_Event& event) { return event.motion.yrel; }
// A bit mask of all buttons held during the motion, unlike GetMouseButton, which gives the number
// of the one button that changed.
uint32_t GetMouseButtonState(const SDL_Event& event) { return event.motion.state; }
uint8_t GetMouseButton(const SDL_Event& event) { return event.button.button; }
// The precise value keeps fractions of a wheel step, which smooth-scrolling devices send.
float GetWheelX(const SDL_Event& event) { return event.wheel.preciseX; }
float GetWheelY(const SDL_Event& event) { return event.wheel.preciseY; }
uint32_t GetEventTimestamp(const SDL_Event& event) { return event.common.timestamp; }

int32_t GetControllerDevice(const SDL_Event& event)
{
    switch (event.type)
    {
        case SDL_CONTROLLERAXISMOTION:
            return event.caxis.which;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return event.cbutton.which;
        default:
            // For an added device this is the device index that OpenGameController takes; for a
            // removed one it is the instance id. The two numberings must not be mixed.
            return event.cdevice.which;
    }
}

uint8_t GetControllerAxis(const SDL_Event& event) { return event.caxis.axis; }
int16_t GetControllerAxisValue(const SDL_Event& event) { return event.caxis.value; }
uint8_t GetControllerButton(const SDL_Event& event) { return event.cbutton.button; }
// Points into the event record itself, so copy the text before the record is reused.
const char* GetTextInputText(const SDL_Event& event) { return event.text.text; }

// [SECTION] Game controllers

bool IsGameController(int32_t deviceIndex)
{
    return SDL_IsGameController(deviceIndex) == SDL_TRUE;
}

PlatformGameController* OpenGameController(int32_t deviceIndex)
{
    // Takes a device index, which can shift when devices come and go. Returns null on failure. SDL
    // counts repeated opens of one device, so each needs its own close.
    return SDL_GameControllerOpen(deviceIndex);
}

const char* GetGameControllerName(PlatformGameController* controller)
{
    const char* name = SDL_GameControllerName(controller);
    return name != nullptr ? name : "";
}

int32_t GetGameControllerInstanceId(PlatformGameController* controller)
{
    // The id stays the same while the device is connected and matches the one in its axis and
    // button events, so it is the key for finding the controller again.
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

void CloseGameController(PlatformGameController* controller)
{
    if (controller != nullptr)
        SDL_GameControllerClose(controller);
}
