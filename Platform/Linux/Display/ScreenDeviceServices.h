#pragma once
// What the screen manager and the GL context layer need of the graphics device, which sits above
// the platform layer: its renderer, the thread-ownership bracket, the back-buffer surfaces of the
// downscaled viewport, the blit and clears of the present step, the swap-interval limit and the
// screen-size record. The device layer installs its object when it creates a device; the default
// answers for the device services the player knows (the null device): no surfaces, nothing drawn;
// the threading mode, the context notice and display activation go to the player's device seam.
// Main thread.
#include <cstdint>

struct GLContext;
struct SDL_Window;

/// A device render surface; null for none.
using ScreenRenderSurface = void*;

class ScreenDeviceServices
{
public:
    constexpr ScreenDeviceServices() = default;
    constexpr virtual ~ScreenDeviceServices() = default;

    /// The player's device services: whether a device exists and its renderer (-1 none).
    virtual bool HasDevice();
    virtual int32_t GetRenderer();
    /// 0 when the device is not threaded.
    virtual int32_t GetThreadingMode();
    virtual bool IsGfxExecutionThread();
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    /// A colour surface of one sample (sRGB when asked) and a depth surface of that size.
    virtual ScreenRenderSurface CreateRenderColorSurface(int32_t width, int32_t height, bool srgb)
    {
        (void)width, (void)height, (void)srgb;
        return nullptr;
    }
    virtual ScreenRenderSurface CreateRenderDepthSurface(int32_t width, int32_t height)
    {
        (void)width, (void)height;
        return nullptr;
    }
    virtual void DestroyRenderSurface(ScreenRenderSurface surface) { (void)surface; }
    virtual ScreenRenderSurface GetBackBufferColorSurface() { return nullptr; }
    virtual ScreenRenderSurface GetBackBufferDepthSurface() { return nullptr; }
    virtual void SetBackBufferColorDepthSurface(ScreenRenderSurface color, ScreenRenderSurface depth)
    {
        (void)color, (void)depth;
    }
    /// Makes the back buffer the render target.
    virtual void ActivateBackBuffer() {}
    /// Releases the device surfaces of every render texture.
    virtual void ReleaseAllRenderTextures() {}
    /// Binds the window's own framebuffer for reading and drawing.
    virtual void BindDefaultFramebuffer() {}
    /// Blits the current back buffer's (0, 0, width, height) onto (0, 0, realWidth, realHeight) of
    /// the window's framebuffer.
    virtual void BlitBackBufferToWindow(int32_t width, int32_t height, int32_t realWidth, int32_t realHeight)
    {
        (void)width, (void)height, (void)realWidth, (void)realHeight;
    }
    /// Finishes the device's GL work and clears colour to (0, 0, 0, 1), depth and stencil to 0.
    virtual void FinishAndClear() {}
    /// Clears colour to (0, 0, 0, 1), depth and stencil to 0.
    virtual void Clear() {}
    /// The after-present bookkeeping.
    virtual void AfterPresent() {}
    /// The device follows the context the display layer made current.
    virtual void SetActiveContext(GLContext* context);
    virtual int32_t GetMaxSwapInterval() { return 4; }
    /// The device's screen-size record.
    virtual void SetScreenSize(int32_t width, int32_t height) { (void)width, (void)height; }
    /// Every camera recomputes its implicit aspect ratio.
    virtual void ResetCameraAspects() {}
    /// Switches the device's output for a secondary display on; false when it cannot.
    virtual bool ActivateDisplay(int32_t deviceDisplayIndex);
    /// Deletes the device texture of the lower-resolution blit texture, when there is one.
    virtual void DeleteLowerResBlitTexture() {}
    /// A Vulkan device makes its swap chain for the window at its new size; called while the
    /// screen manager owns the device. Nothing here (the program installs the Vulkan one).
    virtual void ResetSwapChain(SDL_Window* window, int32_t width, int32_t height, bool fullscreen,
        int32_t refreshRate, int32_t vSyncCount)
    {
        (void)window, (void)width, (void)height, (void)fullscreen, (void)refreshRate, (void)vSyncCount;
    }
};

/// Installs the services (kept, not copied); null restores the default.
void SetScreenDeviceServices(ScreenDeviceServices* services);
ScreenDeviceServices& GetScreenDeviceServices();

/// Takes the device's thread ownership for its lifetime unless there is no device or the caller
/// already is the graphics execution thread.
class ScreenDeviceOwnership
{
public:
    ScreenDeviceOwnership();
    ~ScreenDeviceOwnership();
    ScreenDeviceOwnership(const ScreenDeviceOwnership&) = delete;
    ScreenDeviceOwnership& operator=(const ScreenDeviceOwnership&) = delete;

private:
    bool m_Taken;
};
