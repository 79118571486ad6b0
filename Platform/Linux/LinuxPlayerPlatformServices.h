#pragma once
// The player's platform services on Linux: the single-instance lock (flock on the "Lock" file),
// the termination signals, which become the input manager's quit request at the next event pump
// exactly as a window's close request does (so SIGTERM or Ctrl-C ends a headless player through
// the normal quit sequence), the managed runtime's paths, the preloading of the data folder's
// native plug-ins, and the window system: the screen manager and its window, the main OpenGL
// context, displays, the event pump and game controllers. Main thread.
#include "Runtime/Player/Startup/PlayerPlatformServices.h"

class LinuxPlayerPlatformServices : public PlayerPlatformServices
{
public:
    /// Installs the SIGTERM and SIGINT handlers. See: PlayerPlatformServices.
    void InitializeWindowSystem(double startTime) override;
    /// Restores the default signal actions. See: PlayerPlatformServices.
    void ShutdownWindowSystem() override;
    /// Turns a termination signal received since the last pump into the input manager's quit
    /// request. See: PlayerPlatformServices.
    void PumpEvents() override;
    void WaitForEvents(int32_t timeoutMilliseconds) override;
    /// See: PlayerPlatformServices.
    bool AcquireSingleInstanceLock(const char* lockFilePath) override;
    /// The runtime folder "Mono" (legacy) or "MonoBleedingEdge" (boot option
    /// "scripting-runtime-version" "latest") in the data folder, and its library. See:
    /// PlayerPlatformServices.
    void GetMonoRuntimePaths(core::string& libraryPath, core::string& runtimeFolder) override;
    /// Preloads the libraries of the data folder's "Plugins" folder. See: PlayerPlatformServices.
    void PreloadNativePlugins() override;

    // The window system; see: PlayerPlatformServices.
    /// The screen-selector dialog, when the player settings ask for it.
    void RunScreenSelector() override;
    void RequestGLContextVersion(int32_t index) override;
    void CreateScreenManager() override;
    bool InitializeDesktopMode(bool batchMode, int32_t width, int32_t height, bool fullscreen, int32_t quality,
        int32_t monitor, bool popupWindow) override;
    void SetupBatchModeScreen() override;
    void* GetMainWindow() override;
    bool IsWindowSystemX11() override;
    void RaiseAndFocusWindow() override;
    void EnableScreenSaver() override;
    /// Makes the master context current for the window, shows one cleared frame and sets the
    /// swap interval.
    void CreateMainGLContext(int32_t swapInterval) override;
    bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override;
    void GetCurrentResolution(int32_t& width, int32_t& height, int32_t& refreshRate) override;
    void SetCursorVisible(bool visible) override;
    void UnlockCursor() override;
    void SetPointerInsideWindow(bool inside) override;
    bool HasFocus() override;
    void SetBatchMode(bool batchMode) override;
    void FillDisplayList() override;
    int32_t GetDisplayCount() override;
    void ResetMouseAccumulators() override;
    void ResetAllInputState() override;
    void GetJoystickNames(dynamic_array<core::string>& names) override;

private:
    bool m_WindowSystemStarted = false;
};

/// Whether a termination signal arrived and has not been turned into a quit request yet. Any thread.
bool IsTerminationSignalPending();
