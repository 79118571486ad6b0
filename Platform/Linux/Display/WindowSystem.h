#pragma once
// The one layer through which the engine talks to the window system (SDL2): starting it, windows
// with their fixed flags and icon, OpenGL framebuffer attributes and core-profile contexts with a
// fallback over versions, native X11 handles, displays, cursor and mouse modes, the clipboard, a
// minimal 2D renderer and event access. Nothing else calls SDL2, so another window system could
// take its place behind these functions.
//
// Handles are the window system's own opaque pointers, passed through unchanged. Failures come
// back as false or null; only the messages named at each function are printed (console print).
// Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

struct SDL_Window;
struct SDL_Cursor;
struct SDL_Surface;
struct SDL_Renderer;
struct _SDL_GameController;
union SDL_Event;

using PlatformWindow = SDL_Window;
using PlatformGLContext = void;
using PlatformGameController = _SDL_GameController;

// [SECTION] Start and stop

/// Declares the main entry ready and starts the timer, video and game-controller services only.
bool InitializePlatformWindowSystem();
void ShutdownPlatformWindowSystem();
/// Frees what the window system keeps for the calling thread (its error text and the like). A
/// thread the window system did not start calls it before it ends, or that memory is lost.
void ReleasePlatformWindowSystemThreadData();

// [SECTION] Windows

/// Window flags: OpenGL + shown + input focus + mouse focus; resizable adds 32, fullscreen adds
/// fullscreen desktop (4097).
enum PlatformWindowFlags : uint32_t
{
    kPlatformWindowFlagsWindowed = 1542,
    kPlatformWindowFlagsResizable = 32,
    kPlatformWindowFlagsFullscreenDesktop = 4097,
};
/// The flags CreatePlatformWindow uses: 1542, 1574, 5639 or 5671.
uint32_t GetPlatformWindowFlags(bool fullscreen, bool resizable);

/// The decoded icon image: 8-bit RGBA rows of width x 4 bytes, owned by the decoder's caller.
struct PlatformIconImage
{
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
};
/// Decodes the PNG file at path into image (pixels allocated under kMemTempAlloc); false when the
/// file cannot be decoded. Installed by the images subsystem, which owns the PNG reader.
using WindowIconDecoderHook = bool (*)(const char* path, PlatformIconImage& image);
/// Installs the decoder; null restores the default (no icon is decoded, the window has none).
void SetWindowIconDecoderHook(WindowIconDecoderHook hook);

/// The main window: at (x, y) when either is non-zero, else centred; with the icon at iconPath
/// when given, readable and decodable (silently none otherwise).
PlatformWindow* CreatePlatformWindow(const char* title, const char* iconPath, int32_t x, int32_t y,
    int32_t width, int32_t height, bool fullscreen, bool resizable);
/// A centred windowed window (flags 1542).
PlatformWindow* CreateSimpleWindow(const char* title, int32_t width, int32_t height);
/// The window flag of windows a Vulkan surface is made for (in place of the OpenGL flag).
constexpr uint32_t kPlatformWindowFlagVulkan = 0x10000000;
/// A centred windowed window for the Vulkan renderer: shown, input and mouse focus, the Vulkan
/// flag and no OpenGL flag (0x10000604). Null, with the window system's reason printed as
/// "Unable to create a Vulkan window: %s\n", when it cannot be made (the offscreen video driver
/// makes none).
PlatformWindow* CreateVulkanWindow(const char* title, int32_t width, int32_t height);
/// A window centred on that display, fullscreen desktop when asked.
PlatformWindow* CreateWindowOnDisplay(const char* title, int32_t width, int32_t height, int32_t displayIndex,
    bool fullscreen);
void DestroyPlatformWindow(PlatformWindow* window);
void SetWindowSize(PlatformWindow* window, int32_t width, int32_t height);
/// Fullscreen desktop or windowed.
void SetWindowFullscreen(PlatformWindow* window, bool fullscreen);
void RaiseWindow(PlatformWindow* window);
void SetScreenSaverEnabled(bool enabled);
int32_t GetWindowDisplayIndex(PlatformWindow* window);
/// The window's size in pixels; 0 x 0 for null.
void GetWindowSize(PlatformWindow* window, int32_t& width, int32_t& height);

/// The X11 connection and window of a window; all zero and not valid for another window system.
struct NativeWindowInfo
{
    bool valid = false;
    void* display = nullptr;
    unsigned long window = 0;
};
/// Prints "Unsupported backend %d\n" for a window system other than X11 and "Error getting
/// system window info: %s\n" when the query fails.
NativeWindowInfo GetNativeWindowInfo(PlatformWindow* window);

// [SECTION] OpenGL

/// The OpenGL context versions by index: 1..4 the OpenGL ES levels, 5..12 the core versions 3.2,
/// 3.3, 4.0, 4.1, 4.2, 4.3, 4.4 and 4.5.
struct GLContextVersion
{
    int32_t major;
    int32_t minor;
};
constexpr int32_t kGLCoreVersionFirst = 5;
constexpr int32_t kGLCoreVersionLast = 12;
/// The version of an index 1..12; {0, 0} outside.
GLContextVersion GetGLContextVersion(int32_t index);
/// The core index (5..12) of a version, 0 when it is not a core version of the table.
int32_t FindGLCoreVersionIndex(int32_t major, int32_t minor);

/// RGBA 8 bits each, depth 24, stencil 8, double buffered, shared with the current context, no
/// multisampling; stereo only when asked. Called before the first window is made.
void SetGLAttributes(bool stereo);
/// Core profile of the version of that index; an index outside 5..12 asks for 4.5.
void SetGLCoreProfileVersion(int32_t index);
/// OpenGL ES profile of the version of that index (1..4); an index outside asks for the last.
void SetGLESProfileVersion(int32_t index);
/// The index of the version attributes now set (an ES index for the ES profile), 0 when they are
/// not in the table.
int32_t GetGLContextVersionIndex();
/// Contexts created from now on are debug contexts (GL debug output reports every error); for the
/// GL device's tests.
void SetGLDebugContextForTesting(bool debug);
/// Creates a context for the window, stepping down from the attributes' version to 3.2 while
/// creation fails (a version outside the table starts again at 4.5): prints "New context %p
/// created with attributes:\n" on success, "Unable to find a supported OpenGL core profile\n"
/// and null when even 3.2 fails. The context current before is current again afterwards.
PlatformGLContext* CreateGLContextForWindow(PlatformWindow* window);
bool MakeGLContextCurrent(PlatformWindow* window, PlatformGLContext* context);
PlatformGLContext* GetCurrentPlatformGLContext();
PlatformWindow* GetCurrentGLWindow();
void DeleteGLContext(PlatformGLContext* context);
void SwapGLWindow(PlatformWindow* window);
bool SetSwapInterval(int32_t interval);
void* GetGLProcAddress(const char* name);

/// Makes context creation fail for versions above maxIndex (0 lets every version through), as a
/// driver without them would; for tests of the fallback.
void SetGLContextCreationLimitForTesting(int32_t maxIndex);

// [SECTION] Displays

int32_t GetVideoDisplayCount();
/// False when the display does not exist; the outputs are then untouched.
bool GetDisplayBounds(int32_t index, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
/// The display's name, empty when unknown.
const char* GetDisplayName(int32_t index);
bool GetDesktopDisplayMode(int32_t index, int32_t& width, int32_t& height, int32_t& refreshRate);
bool GetDisplayOrigin(int32_t index, int32_t& x, int32_t& y);

// [SECTION] Cursor and mouse

void ShowCursor(bool show);
bool SetRelativeMouseMode(bool enabled);
bool CaptureMouse(bool enabled);
SDL_Surface* CreateRGBSurfaceFrom(void* pixels, int32_t width, int32_t height, int32_t pitch);
void FreeSurface(SDL_Surface* surface);
SDL_Cursor* CreateColorCursor(SDL_Surface* surface, int32_t hotX, int32_t hotY);
SDL_Cursor* GetCursor();
void SetCursor(SDL_Cursor* cursor);
void FreeCursor(SDL_Cursor* cursor);

// [SECTION] Clipboard

/// The clipboard's text; empty when there is none.
core::string GetClipboardText();
void SetClipboardText(const core::string& text);

// [SECTION] Minimal 2D renderer

SDL_Renderer* CreateRenderer(PlatformWindow* window);
void SetRenderDrawColor(SDL_Renderer* renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void RenderClear(SDL_Renderer* renderer);
void RenderPresent(SDL_Renderer* renderer);
void DestroyRenderer(SDL_Renderer* renderer);

// [SECTION] Events

/// The byte size of one event record (56).
int32_t GetEventRecordSize();
bool PollEvent(SDL_Event* event);
/// Waits at most timeoutMilliseconds for the next event; false when none came.
bool WaitEvent(SDL_Event* event, int32_t timeoutMilliseconds);
void PumpEvents();
/// Takes at most one pending text-input event out of the queue.
bool PeekTextInputEvent(SDL_Event* event);
void FlushEvent(uint32_t type);

uint32_t GetEventType(const SDL_Event& event);
/// The window event's kind and its two data values.
uint8_t GetWindowEventKind(const SDL_Event& event);
int32_t GetWindowEventData1(const SDL_Event& event);
int32_t GetWindowEventData2(const SDL_Event& event);
int32_t GetKeySymbol(const SDL_Event& event);
uint16_t GetKeyModifiers(const SDL_Event& event);
int32_t GetMouseX(const SDL_Event& event);
int32_t GetMouseY(const SDL_Event& event);
int32_t GetMouseRelativeX(const SDL_Event& event);
int32_t GetMouseRelativeY(const SDL_Event& event);
uint32_t GetMouseButtonState(const SDL_Event& event);
uint8_t GetMouseButton(const SDL_Event& event);
float GetWheelX(const SDL_Event& event);
float GetWheelY(const SDL_Event& event);
uint32_t GetEventTimestamp(const SDL_Event& event);
/// The device index of an added event, the joystick instance number of the others.
int32_t GetControllerDevice(const SDL_Event& event);
uint8_t GetControllerAxis(const SDL_Event& event);
int16_t GetControllerAxisValue(const SDL_Event& event);
uint8_t GetControllerButton(const SDL_Event& event);
const char* GetTextInputText(const SDL_Event& event);

// [SECTION] Game controllers

bool IsGameController(int32_t deviceIndex);
PlatformGameController* OpenGameController(int32_t deviceIndex);
const char* GetGameControllerName(PlatformGameController* controller);
/// The instance number of the controller's joystick.
int32_t GetGameControllerInstanceId(PlatformGameController* controller);
void CloseGameController(PlatformGameController* controller);
