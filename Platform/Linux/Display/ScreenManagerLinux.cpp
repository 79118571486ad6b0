/*
 * Keeps two sizes in step: the render size (m_Width x m_Height) and the window's real size
 * (m_RealWidth x m_RealHeight), which differ when a fullscreen game renders smaller than the
 * desktop. InitializeDesktopMode reads the desktop mode that later decisions depend on. After
 * that, mode changes enter through RequestResolution or through OnWindowResized, and both finish
 * in SaveAndNotify, which stores the mode, updates the device and tells the listeners. On OpenGL
 * core the smaller fullscreen case swaps the device's back buffer for an off-screen pair, and the
 * saved originals must go back before that pair is destroyed.
 */
#include "Platform/Linux/Display/ScreenManagerLinux.h"

#include <algorithm>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/ScreenPreferenceKeys.h"
#include "Platform/Linux/Input/EventPump.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Startup/GfxRenderer.h"

namespace
{
struct ScreenSize
{
    int32_t width;
    int32_t height;
};

// The sizes the resolution list offers, in order; those that fit the desktop are taken.
constexpr ScreenSize kScreenManagerResolutions[] = {
    {640, 480}, {720, 480}, {768, 480}, {800, 480}, {854, 480}, {960, 540}, {1024, 576}, {800, 600},
    {1024, 600}, {960, 640}, {1024, 640}, {1136, 640}, {960, 720}, {1152, 720}, {1280, 720}, {1024, 768},
    {1152, 768}, {1280, 768}, {1366, 768}, {1280, 800}, {1152, 864}, {1280, 864}, {1440, 900}, {1600, 900},
    {1280, 960}, {1440, 960}, {1280, 1024}, {1600, 1024}, {1400, 1050}, {1680, 1050}, {1920, 1080},
    {2560, 1080}, {2048, 1152}, {1600, 1200}, {1920, 1200}, {1792, 1344}, {1856, 1392}, {1920, 1440},
    {2160, 1440}, {2304, 1440}, {2560, 1440}, {3440, 1440}, {2048, 1536}, {2560, 1600}, {2880, 1800},
    {3200, 1800}, {2560, 1920}, {2560, 2048}, {3200, 2048}, {3840, 2160}, {4096, 2160}, {5120, 2160},
    {3200, 2400}, {3840, 2400}, {3200, 2560}, {4096, 2560}, {5120, 2880}, {4096, 3072}, {5120, 3200},
    {5760, 3240}, {5120, 4096}, {6400, 4096}, {7680, 4320}, {10080, 4320}, {6400, 4800}, {7680, 4800},
    {8192, 5120}, {15360, 8640}, {30720, 17280}, {61440, 34560}, {122880, 69120},
};
// Catches an entry dropped or added by accident; a deliberate change to the table must change this
// count too.
static_assert(sizeof(kScreenManagerResolutions) / sizeof(kScreenManagerResolutions[0]) == 71);


bool ScreenManagerIsBatchMode()
{
    return HasARGV("batchmode");
}

bool ScreenManagerIsGLCore()
{
    return GetScreenDeviceServices().GetRenderer() == kGfxRendererOpenGLCore;
}
} // namespace

void AppendDesktopResolutions(dynamic_array<Resolution>& resolutions, int32_t desktopWidth, int32_t desktopHeight)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    for (const ScreenSize& size : kScreenManagerResolutions)
    {
        // Both directions must fit, and an exact fit stays: a 1920 x 1080 desktop offers 1920 x
        // 1080 but not 1600 x 1200, whose height is too large.
        if (size.width > desktopWidth || size.height > desktopHeight)
            continue;
        if (settings != nullptr && !settings->IsAspectRatioSupported(size.width, size.height))
            continue;
        Resolution resolution;
        resolution.width = size.width;
        resolution.height = size.height;
        resolution.refreshRate = 60;
        resolutions.push_back(resolution);
    }
}

ScreenManagerLinux* GetScreenManagerLinux()
{
    return dynamic_cast<ScreenManagerLinux*>(GetScreenManager());
}

// The cell itself exists for the manager's whole life; only its content is null while there is no
// window, so GetWindow can be called at any time.
ScreenManagerLinux::ScreenManagerLinux() : m_WindowCell(new PlatformWindow*(nullptr)), m_Resolutions(kMemDynamicArray)
{
}

ScreenManagerLinux::~ScreenManagerLinux()
{
    ScreenDeviceServices& device = GetScreenDeviceServices();
    const InputManager* input = GetInputManagerPtr();
    // HasDevice comes first, so the renderer is asked for only when there is a device. If any
    // condition fails, the window is left alone and just the cell is freed.
    if (device.HasDevice() && device.GetRenderer() != kGfxRendererNull && input != nullptr && !input->quitRequested)
    {
        // The off-screen surfaces go while the window they are shown on still exists.
        ReleaseDownscaledViewport();
        DestroyPlatformWindow(*m_WindowCell);
        *m_WindowCell = nullptr;
    }
    delete m_WindowCell;
}

void ScreenManagerLinux::ReadDesktopMode(int32_t monitor)
{
    // A monitor of -1 reads display 0, while m_Monitor itself keeps the -1.
    GetDesktopDisplayMode(std::max(monitor, 0), m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
    PrintConsole("Desktop is %d x %d @ %d Hz\n", m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
}

void ScreenManagerLinux::BuildResolutionList()
{
    AppendDesktopResolutions(m_Resolutions, m_DesktopWidth, m_DesktopHeight);
}

bool ScreenManagerLinux::InitializeDesktopMode(int32_t width, int32_t height, bool fullscreen, int32_t monitor)
{
    m_Monitor = monitor;
    // An XR device that shows its eyes on a stereoscopic window asks for one whatever the option
    // says; the device is published before the window is made.
    m_Stereoscopic = GetVRDeviceInterface().RequiresStereoscopicWindow() || HasARGV("enable-stereoscopic3d");
    ScreenDeviceServices& device = GetScreenDeviceServices();
    // Without a device the renderer is not known yet, so the attributes are set in that case too.
    // This has to precede CreateMainWindow, since an OpenGL window gets its pixel format when it
    // is created.
    const bool setsGLAttributes = !device.HasDevice() || device.GetRenderer() == kGfxRendererOpenGLCore;
    if (setsGLAttributes)
        SetGLAttributes(m_Stereoscopic);

    ReadDesktopMode(monitor);
    if (width == -1 && height == -1 && fullscreen)
    {
        width = m_DesktopWidth;
        height = m_DesktopHeight;
    }
    else if (height < 100 || width < 100)
    {
        // One short side replaces both: 1920 x 80 becomes 100 x 100, not 1920 x 100. A windowed
        // request of -1 x -1 ends here as well.
        PrintConsole("Invalid initial resolution %d x %d - forcing to %d x %d\n", width, height, 100, 100);
        width = 100;
        height = 100;
    }
    m_Width = m_RealWidth = width;
    m_Height = m_RealHeight = height;
    m_Fullscreen = fullscreen;
    // The window covers the desktop while the render size stays as asked: 1280 x 720 on a 1920 x
    // 1080 desktop gives a real size of 1920 x 1080.
    if (fullscreen)
    {
        m_RealWidth = m_DesktopWidth;
        m_RealHeight = m_DesktopHeight;
    }
    // Without a chosen monitor the window position keeps its value, initially 0, 0.
    if (monitor >= 0)
        GetDisplayOrigin(monitor, m_WindowX, m_WindowY);
    CreateMainWindow(fullscreen);
    if (*m_WindowCell == nullptr && m_Stereoscopic && setsGLAttributes)
    {
        // Without a stereo visual the display gives no window at all: the game runs on a mono
        // one, and nothing draws to a right back buffer that does not exist.
        PrintConsole("No stereoscopic window is available on this display: the window is mono\n");
        m_Stereoscopic = false;
        SetGLAttributes(false);
        CreateMainWindow(fullscreen);
    }
    // The resolution list is built only after a window exists, so a failed start adds nothing to
    // it.
    if (*m_WindowCell == nullptr)
        return false;
    BuildResolutionList();
    return true;
}

void ScreenManagerLinux::CreateMainWindow(bool fullscreen)
{
    const core::string iconPath = AppendPathName(GetDataFolderPath(), core::string("Resources/QueltPlayer.png"));
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const char* title = settings != nullptr ? settings->m_ProductName.c_str() : "";
    const bool resizable = !fullscreen && settings != nullptr && settings->m_ResizableWindow;
    SetWindow(CreatePlatformWindow(title, iconPath.c_str(), m_WindowX, m_WindowY, m_Width, m_Height, fullscreen, resizable));
}

void ScreenManagerLinux::SetWindow(PlatformWindow* window)
{
    {
        // The inner scope ends the ownership as soon as the cell is written, before the master
        // context is looked up.
        ScreenDeviceOwnership ownership;
        *m_WindowCell = window;
    }
    GLContext* master = GetMasterGraphicsContext();
    // The master context holds a window pointer of its own, which must name the same window as the
    // cell.
    if (GetScreenDeviceServices().HasDevice() && ScreenManagerIsGLCore() && master != nullptr)
        master->window = window;
}

void ScreenManagerLinux::InitializeWithoutWindow()
{
    m_Fullscreen = false;
    m_Width = m_RealWidth = 640;
    m_Height = m_RealHeight = 480;
    ScreenDeviceServices& device = GetScreenDeviceServices();
    // Device and listeners get the same news as in SaveAndNotify, but nothing is written to the
    // preferences, so a batch run leaves the player's stored mode untouched.
    device.ResetCameraAspects();
    device.SetScreenSize(640, 480);
    GetCallbackRegistry().resolutionChanged.Invoke(640, 480, false);
}

bool ScreenManagerLinux::RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    PrintConsole("requesting resize %d x %d\n", width, height);
    if (ScreenManagerIsBatchMode())
        return false;
    // Kept for SaveAndNotify, which passes it on when it resets the Vulkan swap chain.
    m_RefreshRate = refreshRate;
    const bool glCore = ScreenManagerIsGLCore();
    ScreenDeviceServices& device = GetScreenDeviceServices();
    PlatformWindow* window = *m_WindowCell;
    if (!fullscreen)
    {
        m_NativeDesktop = false;
        device.ReleaseAllRenderTextures();
        ReleaseDownscaledViewport();
        // With a device, ReleaseDownscaledViewport has already put back any saved surfaces and
        // cleared them, so this second call reaches the other branch and binds the default
        // framebuffer on OpenGL core.
        RestoreBackbuffer();
        PrintConsole("resizing window to %d x %d\n", width, height);
        // m_Fullscreen still describes the old mode here. The window leaves fullscreen first and
        // then takes its new size.
        if (m_Fullscreen)
            SetWindowFullscreen(window, false);
        SetWindowSize(window, width, height);
        m_Width = m_RealWidth = width;
        m_Height = m_RealHeight = height;
        m_Fullscreen = false;
    }
    else
    {
        // Reaching the desktop in one direction is enough: on 1920 x 1080, a request for 1920 x
        // 600 becomes the full 1920 x 1080. Two negative values also mean the desktop size.
        if ((width < 0 && height < 0) || height >= m_DesktopHeight || width >= m_DesktopWidth)
        {
            PrintConsole("Using native desktop resolution %d x %d\n", m_DesktopWidth, m_DesktopHeight);
            m_NativeDesktop = true;
            width = m_DesktopWidth;
            height = m_DesktopHeight;
        }
        else
        {
            m_NativeDesktop = false;
        }
        device.ReleaseAllRenderTextures();
        ReleaseDownscaledViewport();
        // Set before the switch, so a later report of exactly this window size is dropped at the
        // top of OnWindowResized.
        m_RealWidth = m_DesktopWidth;
        m_RealHeight = m_DesktopHeight;
        if (m_DesktopWidth < width || m_DesktopHeight < height)
            PrintConsole("Clamping fullscreen resolution to %d x %d\n", m_DesktopWidth, m_DesktopHeight);
        width = std::min(width, m_DesktopWidth);
        height = std::min(height, m_DesktopHeight);
        RestoreBackbuffer();
        PrintConsole("requesting fullscreen %d x %d at %d Hz\n", width, height, refreshRate);
        m_Width = width;
        m_Height = height;
        m_Fullscreen = true;
        SetWindowFullscreen(window, true);
        // Vulkan and a native-size request render into the window itself.
        if (glCore && (m_RealWidth > width || m_RealHeight > height))
            SetupDownscaledViewport(width, height);
    }
    // Read again after the switch; the decisions above used the desktop mode from the previous
    // read.
    ReadDesktopMode(m_Monitor);
    SaveAndNotify();
    return true;
}

void ScreenManagerLinux::OnWindowResized(int32_t width, int32_t height)
{
    // Once multi-display is active, size reports no longer change the mode. An unchanged size is
    // dropped too, which avoids a needless round of saving and notifying.
    if (m_DisplaysActivated || (width == m_RealWidth && height == m_RealHeight))
        return;
    bool needsDownscaledViewport = false;
    if (m_Fullscreen)
    {
        PrintConsole("Changing real window size to %d x %d\n", width, height);
        m_RealWidth = width;
        m_RealHeight = height;
        // In native mode the render size follows the window, so no scaling is needed.
        if (m_NativeDesktop)
        {
            m_Width = width;
            m_Height = height;
        }
        else if (m_Width >= width && m_Height >= height)
        {
            // The window is still no larger than the render size, for example 1024 x 576 reported
            // while rendering 1280 x 720. The real size is recorded, but nobody is notified until
            // a report exceeds the render size in some direction.
            PrintConsole("Ignoring window size change to %dx%d : waiting for fullscreen at %dx%d\n", width, height,
                m_Width, m_Height);
            return;
        }
        else
        {
            // The window is now larger than the render size in at least one direction, so the
            // picture has to be scaled. The render size itself stays the same.
            needsDownscaledViewport = true;
        }
    }
    else
    {
        m_Width = m_RealWidth = width;
        m_Height = m_RealHeight = height;
    }
    const bool glCore = ScreenManagerIsGLCore();
    // The old surfaces are released before the listeners run, and the replacement is made only
    // after SaveAndNotify has activated a context.
    if (glCore && m_Fullscreen)
        ReleaseDownscaledViewport();
    SaveAndNotify();
    if (glCore && needsDownscaledViewport)
        SetupDownscaledViewport(m_Width, m_Height);
}

void ScreenManagerLinux::SetupDownscaledViewport(int32_t width, int32_t height)
{
    PrintConsole("Setting up downscaled viewport at %d x %d\n", width, height);
    ScreenDeviceServices& device = GetScreenDeviceServices();
    ScreenDeviceOwnership ownership;
    const bool srgb = GetActiveColorSpace() == 1;
    m_DownscaledColor = device.CreateRenderColorSurface(width, height, srgb);
    m_DownscaledDepth = device.CreateRenderDepthSurface(width, height);
    // These must be the real back buffer surfaces. Calling this with a viewport still in place
    // would save the off-screen pair instead, so both callers release the old one first.
    m_SavedBackBufferColor = device.GetBackBufferColorSurface();
    m_SavedBackBufferDepth = device.GetBackBufferDepthSurface();
    // From here on, whatever is drawn to the back buffer lands in the off-screen pair until
    // RestoreBackbuffer undoes it.
    device.SetBackBufferColorDepthSurface(m_DownscaledColor, m_DownscaledDepth);
    device.ActivateBackBuffer();
}

void ScreenManagerLinux::RestoreBackbuffer()
{
    ScreenDeviceServices& device = GetScreenDeviceServices();
    if (m_SavedBackBufferColor != nullptr || m_SavedBackBufferDepth != nullptr)
    {
        device.SetBackBufferColorDepthSurface(m_SavedBackBufferColor, m_SavedBackBufferDepth);
        // Clearing the saved pair marks the swap as undone, so a repeated call does not set the
        // same surfaces again.
        m_SavedBackBufferColor = m_SavedBackBufferDepth = nullptr;
    }
    else if (ScreenManagerIsGLCore())
    {
        device.BindDefaultFramebuffer();
    }
}

void ScreenManagerLinux::ReleaseDownscaledViewport()
{
    ScreenDeviceServices& device = GetScreenDeviceServices();
    if (!device.HasDevice())
        return;
    ScreenDeviceOwnership ownership;
    // The device must stop using the off-screen pair as its back buffer before the pair is
    // destroyed below.
    RestoreBackbuffer();
    device.ActivateBackBuffer();
    if (m_DownscaledColor != nullptr)
        device.DestroyRenderSurface(m_DownscaledColor);
    if (m_DownscaledDepth != nullptr)
        device.DestroyRenderSurface(m_DownscaledDepth);
    // Nulls make a repeated release harmless to the surfaces and turn BlitDownscaledViewport into
    // a no-op.
    m_DownscaledColor = m_DownscaledDepth = nullptr;
    device.DeleteLowerResBlitTexture();
}

void ScreenManagerLinux::BlitDownscaledViewport()
{
    // Without an off-screen colour surface the game already renders into the window, so there is
    // nothing to scale.
    if (m_DownscaledColor == nullptr)
        return;
    ScreenDeviceServices& device = GetScreenDeviceServices();
    device.BlitBackBufferToWindow(m_Width, m_Height, m_RealWidth, m_RealHeight);
    device.Clear();
}

void ScreenManagerLinux::SaveAndNotify()
{
    PlayerPrefs::SetInt(core::string(kScreenPrefsWidth), m_Width);
    PlayerPrefs::SetInt(core::string(kScreenPrefsHeight), m_Height);
    PlayerPrefs::SetInt(core::string(kScreenPrefsFullscreen), m_Fullscreen ? 1 : 0);
    PlayerPrefs::SetInt(core::string(kScreenPrefsMonitor), m_Monitor);
    ScreenDeviceServices& device = GetScreenDeviceServices();
    const bool glCore = ScreenManagerIsGLCore();
    if (glCore)
        SetSwapInterval(std::min(GetCurrentQualityVSyncCount(), device.GetMaxSwapInterval()));
    {
        // Held through the context switch, the swap chain reset and the callbacks, so the
        // resolution listeners run while this ownership is in force.
        ScreenDeviceOwnership ownership;
        if (glCore)
        {
            // Prefers the context already current on this side and falls back to the master one;
            // with neither, activation is skipped.
            GLContext* context = GetCurrentGraphicsContext() != nullptr ? GetCurrentGraphicsContext() : GetMasterGraphicsContext();
            if (context != nullptr)
            {
                ActivateGLContext(context, false);
                SetCurrentGraphicsContext(context);
            }
        }
        // Vulkan has no downscaled viewport here; its swap chain is reset with the render size
        // instead.
        if (device.HasDevice() && device.GetRenderer() == kGfxRendererVulkan)
            device.ResetSwapChain(*m_WindowCell, m_Width, m_Height, m_Fullscreen, m_RefreshRate,
                GetCurrentQualityVSyncCount());
        device.ResetCameraAspects();
        device.SetScreenSize(m_Width, m_Height);
        // Called after the camera aspects and the screen size are updated, so a listener that
        // reads them sees the new mode.
        GetCallbackRegistry().resolutionChanged.Invoke(m_Width, m_Height, m_Fullscreen);
    }
    ResetMouseAccumulators();
    ResetAllInputState();
    // Fullscreen is part of the hiding rule, so a mode change can alter the result even though the
    // wish stayed the same.
    ApplyCursorVisibility();
    // Applies the stored lock again to the changed window; without focus this turns into an
    // unlock.
    SetCursorLockMode(m_CursorLockMode);
}

void ScreenManagerLinux::GetResolutions(dynamic_array<Resolution>& resolutions)
{
    resolutions.clear();
    for (const Resolution& resolution : m_Resolutions)
        resolutions.push_back(resolution);
}

Resolution ScreenManagerLinux::GetCurrentResolution()
{
    Resolution resolution;
    resolution.width = m_DesktopWidth;
    resolution.height = m_DesktopHeight;
    resolution.refreshRate = m_DesktopRefreshRate;
    return resolution;
}

void ScreenManagerLinux::SetCurrentMonitor(int32_t displayIndex)
{
    // With multi-display active the game stays tied to its monitor, whatever the window system
    // reports.
    if (m_DisplaysActivated || displayIndex == m_Monitor)
        return;
    m_Monitor = displayIndex;
    ReadDesktopMode(displayIndex);
    // BuildResolutionList appends, so without this the old monitor's sizes would remain in the
    // list. The render size and fullscreen state are not touched by the move.
    m_Resolutions.clear();
    BuildResolutionList();
    PlayerPrefs::SetInt(core::string(kScreenPrefsMonitor), m_Monitor);
}

void ScreenManagerLinux::SetCursorVisible(bool visible)
{
    m_CursorVisibleWanted = visible;
    ApplyCursorVisibility();
}

void ScreenManagerLinux::ApplyCursorVisibility()
{
    // A hidden cursor still shows in windowed mode while the pointer is outside the window, so the
    // player can use the desktop. SetMouseInsideWindow stores its flag before it gets here, so the
    // rule sees the new value.
    const bool hidden = !m_CursorVisibleWanted && (m_Fullscreen || m_MouseInsideWindow);
    const bool visible = !hidden;
    // The window system is called only when the outcome changes, so this can run after every mode
    // change at no cost.
    if (visible == m_CursorVisibleApplied)
        return;
    m_CursorVisibleApplied = visible;
    if (visible != m_ShownByWindowSystem)
    {
        ShowCursor(visible);
        m_ShownByWindowSystem = visible;
    }
}

void ScreenManagerLinux::SetCursorLockMode(int32_t mode)
{
    // Without focus any requested mode is replaced by 0 and the mouse is released. The earlier
    // mode is not remembered, so it must be set again once focus returns. SetFocus relies on this
    // and clears m_Focused before calling.
    if (!m_Focused)
    {
        m_CursorLockMode = 0;
        SetRelativeMouseMode(false);
        CaptureMouse(false);
        return;
    }
    m_CursorLockMode = mode;
    switch (mode)
    {
        case 0:
            SetRelativeMouseMode(false);
            CaptureMouse(false);
            break;
        case 1:
            SetRelativeMouseMode(true);
            break;
        case 2:
            // Confining needs a normal pointer that moves inside the window, so relative mode ends
            // before the capture starts.
            SetRelativeMouseMode(false);
            CaptureMouse(true);
            break;
        default:
            break;
    }
}

bool ScreenManagerLinux::EnableMultiDisplay()
{
    if (m_MultiDisplayRequested)
        return m_DisplaysActivated;
    // Set before the attempt, so a refusal is final too: in batch mode the first call and all
    // later ones return false.
    m_MultiDisplayRequested = true;
    int32_t width = 0;
    int32_t height = 0;
    GetDisplaySystemSize(0, width, height);
    // The flag is assigned only after the request returns, so the switch itself still runs under
    // the ordinary single-display rules.
    m_DisplaysActivated = RequestResolution(width, height, true, 0);
    return m_DisplaysActivated;
}

void ScreenManagerLinux::WindowToScreenPosition(float x, float y, float& screenX, float& screenY) const
{
    // Scales by render size over window size: rendering 1280 wide in a 1920 wide window turns x =
    // 960 into 640. A real size of 0, as before initialization, passes the value through and
    // avoids dividing by zero.
    screenX = m_RealWidth != 0 ? x * static_cast<float>(m_Width) / static_cast<float>(m_RealWidth) : x;
    screenY = m_RealHeight != 0 ? y * static_cast<float>(m_Height) / static_cast<float>(m_RealHeight) : y;
}
