#pragma once
// What start-up, pause, focus and quit need of the platform layer (window system, screen manager,
// displays, the single-instance lock, the managed runtime's paths), which sits above the player.
// The platform layer installs its object before start-up; until then the neutral answers are
// those of a headless player: no window, the batch-mode screen, focus always held, one display.
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

template<typename T>
class dynamic_array;

class PlayerPlatformServices
{
public:
    constexpr PlayerPlatformServices() = default;
    constexpr virtual ~PlayerPlatformServices() = default;

    // Window system.
    /// Starts the window system's timer, video and game-controller services.
    virtual void InitializeWindowSystem(double startTime) { (void)startTime; }
    virtual void ShutdownWindowSystem() {}
    /// Drains window, input and joystick events once.
    virtual void PumpEvents() {}
    /// Returns once a window event came (and was handled) or after the timeout: the paused
    /// player's turns wait here instead of spinning. Headless, the timeout is slept.
    virtual void WaitForEvents(int32_t timeoutMilliseconds);
    /// The start-up screen-selector dialog, which may change the window preferences.
    virtual void RunScreenSelector() {}
    /// Asks for a core-profile OpenGL context of the version of index 5..12.
    virtual void RequestGLContextVersion(int32_t index) { (void)index; }

    // Screen manager.
    virtual void CreateScreenManager() {}
    /// Prepares the desktop window; false when the screen manager cannot initialise.
    virtual bool InitializeDesktopMode(bool batchMode, int32_t width, int32_t height, bool fullscreen,
        int32_t quality, int32_t monitor, bool popupWindow)
    {
        (void)batchMode, (void)width, (void)height, (void)fullscreen, (void)quality, (void)monitor, (void)popupWindow;
        return true;
    }
    /// The windowless 640 x 480 screen of batch mode.
    virtual void SetupBatchModeScreen() {}
    /// The main window, or null when there is none.
    virtual void* GetMainWindow() { return nullptr; }
    /// True when the main window's native window system is X11.
    virtual bool IsWindowSystemX11() { return true; }
    virtual void RaiseAndFocusWindow() {}
    virtual void EnableScreenSaver() {}
    /// Creates the main OpenGL context for the window, makes it current and sets its swap interval.
    virtual void CreateMainGLContext(int32_t swapInterval) { (void)swapInterval; }
    virtual bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
    {
        (void)width, (void)height, (void)fullscreen, (void)refreshRate;
        return true;
    }
    virtual void GetCurrentResolution(int32_t& width, int32_t& height, int32_t& refreshRate)
    {
        width = 640, height = 480, refreshRate = 0;
    }
    virtual void SetCursorVisible(bool visible) { (void)visible; }
    virtual void SetAllowCursorLock(bool allow) { (void)allow; }
    /// Unlocks the cursor (lock mode none).
    virtual void UnlockCursor() {}
    virtual void SetPointerInsideWindow(bool inside) { (void)inside; }
    /// The screen manager's has-focus answer.
    virtual bool HasFocus() { return true; }
    /// Hands the batch flag to the platform layer.
    virtual void SetBatchMode(bool batchMode) { (void)batchMode; }

    // Displays and input.
    /// Fills the display list (at most 8 displays).
    virtual void FillDisplayList() {}
    virtual int32_t GetDisplayCount() { return 1; }
    virtual void ResetMouseAccumulators() {}
    /// Clears the two pending input counters.
    virtual void ClearPendingInputCounters() {}
    /// Clears the accumulated input, then resets the input manager's state when it exists.
    virtual void ResetAllInputState();

    // Processes and files.
    /// Takes the exclusive, non-blocking lock on `lockFilePath`; true when another process holds
    /// it (or locking failed with a message), false when this process took it or the file could
    /// not be opened. The lock is kept until the process ends.
    virtual bool AcquireSingleInstanceLock(const char* lockFilePath) { (void)lockFilePath; return false; }
    /// The managed runtime library and its folder for the selected runtime version.
    virtual void GetMonoRuntimePaths(core::string& libraryPath, core::string& runtimeFolder);
    /// Loads every shared library of the data folder's plug-in folder.
    virtual void PreloadNativePlugins() {}

    // Input devices.
    /// Appends the names of the joysticks the platform layer knows, in joystick order (the list
    /// arrives empty); none while headless.
    virtual void GetJoystickNames(dynamic_array<core::string>& names) { (void)names; }
};

/// Installs the platform services (kept, not copied); null restores the headless ones.
void SetPlayerPlatformServices(PlayerPlatformServices* services);
/// The installed services, or the headless ones.
PlayerPlatformServices& GetPlayerPlatformServices();
