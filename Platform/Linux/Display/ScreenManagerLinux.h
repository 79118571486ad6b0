#pragma once
// The Linux screen manager: owns the game window, knows the desktop mode of its monitor, decides
// size and fullscreen from the player's wishes, offers a resolution list, hides and locks the
// cursor, stores the chosen mode in the player preferences and announces every change through the
// registry's resolution-changed list.
//
// Fullscreen is always fullscreen desktop: the window covers the monitor at the desktop's own
// mode. A smaller fullscreen request on OpenGL core renders into an off-screen "downscaled
// viewport" of the requested size, which BlitDownscaledViewport scales up onto the window before
// each swap. Main thread only.
#include "Platform/Linux/Display/ScreenDeviceServices.h"
#include "Platform/Linux/Display/ScreenManager.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    /// With a non-null device, an input manager and no quit request: releases the downscaled
    /// viewport and destroys the window.
    ~ScreenManagerLinux() override;

    /// Reads the desktop mode, decides the initial size, creates the main window and builds the
    /// resolution list. Width and height -1 with fullscreen take the desktop size; anything
    /// smaller than 100 in either direction becomes 100 x 100.
    bool InitializeDesktopMode(int32_t width, int32_t height, bool fullscreen, int32_t monitor);
    /// Batch mode: a windowless 640 x 480 screen.
    void InitializeWithoutWindow();

    /// See: ScreenManager. False (after printing the request) in batch mode.
    bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override;
    void GetResolutions(dynamic_array<Resolution>& resolutions) override;
    /// The desktop mode.
    Resolution GetCurrentResolution() override;
    bool GetCursorVisible() override { return m_CursorVisibleWanted; }
    void SetCursorVisible(bool visible) override;
    int32_t GetCursorLockMode() override { return m_CursorLockMode; }
    void SetCursorLockMode(int32_t mode) override;
    int32_t GetWidth() override { return m_Width; }
    int32_t GetHeight() override { return m_Height; }
    bool IsStereoscopic() override { return m_Stereoscopic; }
    bool AreDisplaysActivated() override { return m_DisplaysActivated; }

    /// Restores the real back buffer and destroys the downscaled surfaces; only with a device.
    void ReleaseDownscaledViewport();
    /// The window moved to another monitor.
    void SetCurrentMonitor(int32_t displayIndex);
    /// The window system resized the window.
    void OnWindowResized(int32_t width, int32_t height);
    /// The first call switches to fullscreen at display 0's size; later ones repeat its answer.
    bool EnableMultiDisplay();
    /// Before each swap of the main window: scales the downscaled viewport up onto the window.
    void BlitDownscaledViewport();
    PlatformWindow* GetWindow() const { return *m_WindowCell; }
    /// Window pixels to render pixels.
    void WindowToScreenPosition(float x, float y, float& screenX, float& screenY) const;

    int32_t GetRealWidth() const { return m_RealWidth; }
    int32_t GetRealHeight() const { return m_RealHeight; }
    int32_t GetMonitor() const { return m_Monitor; }
    bool IsNativeDesktop() const { return m_NativeDesktop; }
    bool HasDownscaledViewport() const { return m_DownscaledColor != nullptr; }

private:
    void ReadDesktopMode(int32_t monitor);
    void BuildResolutionList();
    void CreateMainWindow(bool fullscreen);
    void SetWindow(PlatformWindow* window);
    void SetupDownscaledViewport(int32_t width, int32_t height);
    void RestoreBackbuffer();
    void SaveAndNotify();
    void ApplyCursorVisibility();

    PlatformWindow** m_WindowCell;
    bool m_CursorVisibleWanted = true;
    int32_t m_CursorLockMode = 0;
    bool m_CursorVisibleApplied = true;
    bool m_ShownByWindowSystem = true;
    int32_t m_DesktopWidth = 0;
    int32_t m_DesktopHeight = 0;
    int32_t m_DesktopRefreshRate = 0;
    dynamic_array<Resolution> m_Resolutions;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RealWidth = 0;
    int32_t m_RealHeight = 0;
    int32_t m_WindowX = 0;
    int32_t m_WindowY = 0;
    int32_t m_RefreshRate = 60;
    int32_t m_Monitor = -1;
    bool m_NativeDesktop = false;
    ScreenRenderSurface m_DownscaledColor = nullptr;
    ScreenRenderSurface m_DownscaledDepth = nullptr;
    ScreenRenderSurface m_SavedBackBufferColor = nullptr;
    ScreenRenderSurface m_SavedBackBufferDepth = nullptr;
    bool m_Stereoscopic = false;
    bool m_DisplaysActivated = false;
    bool m_MultiDisplayRequested = false;
};

/// The screen manager as the Linux one, or null when there is none (or another kind).
ScreenManagerLinux* GetScreenManagerLinux();

/// Appends {width, height, 60} for each size of the fixed table that fits the desktop and whose
/// aspect ratio the player settings accept (every one without player settings).
void AppendDesktopResolutions(dynamic_array<Resolution>& resolutions, int32_t desktopWidth, int32_t desktopHeight);
