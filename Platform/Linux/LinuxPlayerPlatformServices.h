#pragma once
// The player's platform services on Linux. Real here: the single-instance lock (flock on the
// "Lock" file), the termination signals, which become the input manager's quit request at the
// next event pump exactly as a window's close request does (so SIGTERM or Ctrl-C ends a headless
// player through the normal quit sequence), the managed runtime's paths and the preloading of the
// data folder's native plug-ins. The window, the screen manager and the OpenGL context keep the
// headless answers of the base class until the window system fills them in. Main thread.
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
    /// See: PlayerPlatformServices.
    bool AcquireSingleInstanceLock(const char* lockFilePath) override;
    /// The runtime folder "Mono" (legacy) or "MonoBleedingEdge" (boot option
    /// "scripting-runtime-version" "latest") in the data folder, and its library. See:
    /// PlayerPlatformServices.
    void GetMonoRuntimePaths(core::string& libraryPath, core::string& runtimeFolder) override;
    /// Preloads the libraries of the data folder's "Plugins" folder. See: PlayerPlatformServices.
    void PreloadNativePlugins() override;
};

/// Whether a termination signal arrived and has not been turned into a quit request yet. Any thread.
bool IsTerminationSignalPending();
