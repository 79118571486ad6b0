/*
 * Connects the player to the Linux window system, input, displays and OpenGL context, mostly by
 * forwarding calls to the modules that do the work. InitializeWindowSystem records in
 * m_WindowSystemStarted whether a window system runs; event pumping, waiting, the screen selector,
 * windowed start-up and shutdown branch on that flag. Requests about the screen go to the current
 * screen manager and have a fixed or base-class answer when there is none. A termination signal
 * only sets an atomic flag, which PumpEvents later turns into a quit request.
 */
#include "Platform/Linux/LinuxPlayerPlatformServices.h"

#include <atomic>
#include <csignal>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/HardwareCursor.h"
#include "Platform/Linux/Display/LinuxFrameScreenServices.h"
#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/Input/EventPump.h"
#include "Platform/Linux/Input/GameControllers.h"
#include "Platform/Linux/NativePluginPreload.h"
#include "Platform/Linux/ScreenSelector/ScreenSelectorHost.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Settings/DefaultCursorServices.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"

namespace
{
// Written by the signal handler, read by the event pump: lock-free, so safe in a handler.
std::atomic<bool> g_TerminationSignalPending{false};
// Stops the build where the atomic would need a lock: a handler that interrupted the lock's holder
// on the same thread would wait for it forever.
static_assert(std::atomic<bool>::is_always_lock_free);

bool LinuxHasGfxDevice()
{
    return GetGfxDeviceServices().HasDevice();
}

void LinuxSetDefaultCursor(Object* texture, const Vector2f& hotSpot)
{
    SetDefaultCursor(texture, hotSpot);
}

// The player settings hand their default cursor to the hardware cursor.
const DefaultCursorServices g_LinuxDefaultCursorServices = {&LinuxHasGfxDevice, &LinuxSetDefaultCursor};

void OnLinuxTerminationSignal(int)
{
    // Relaxed order is enough because no other data is published with the flag. A second signal
    // before the next pump stores true again, so both end in one quit request.
    g_TerminationSignalPending.store(true, std::memory_order_relaxed);
}

// Sets the same action for SIGTERM and SIGINT, so a later call with SIG_DFL undoes both.
void SetLinuxTerminationHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // The signal may land on any thread, often one blocked in a file read: the call resumes
    // instead of failing with EINTR, which its caller would take for a broken file.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

bool IsTerminationSignalPending()
{
    return g_TerminationSignalPending.load(std::memory_order_relaxed);
}

void LinuxPlayerPlatformServices::InitializeWindowSystem(double startTime)
{
    (void)startTime;
    // Installed whether or not the window system then starts, so a signal that lands during the
    // rest of start-up is kept for a later pump.
    SetLinuxTerminationHandler(&OnLinuxTerminationSignal);
    // A headless player has a screen too (the batch-mode one), so the frame asks it either way.
    SetFrameScreenServices(&GetLinuxFrameScreenServices());
    m_WindowSystemStarted = InitializePlatformWindowSystem();
    if (m_WindowSystemStarted)
        SetDefaultCursorServices(&g_LinuxDefaultCursorServices);
    // A headless player needs no display; one with a window says why it will have none.
    if (!m_WindowSystemStarted && !HasARGV("batchmode") && !HasARGV("nographics"))
        PrintConsole("Unable to start the window system (is DISPLAY set?)\n");
}

void LinuxPlayerPlatformServices::ShutdownWindowSystem()
{
    // The service pointers are cleared before the teardown below, so that nobody reaches the
    // cursor or screen code through them while it is being released.
    SetDefaultCursorServices(nullptr);
    SetFrameScreenServices(nullptr);
    ShutdownCursors();
    CloseAllControllers();
    ::ReleaseScreenManager();
    DestroyMasterGraphicsContext();
    ClearDisplays();
    // Stopped after the cursors, controllers, screen manager and context that were released above,
    // and skipped when it never started. Clearing the flag makes a second call skip it too.
    if (m_WindowSystemStarted)
        ShutdownPlatformWindowSystem();
    m_WindowSystemStarted = false;
    // No pump follows to turn a signal into a quit request, so from here SIGTERM and SIGINT end
    // the process directly again.
    SetLinuxTerminationHandler(SIG_DFL);
}

void LinuxPlayerPlatformServices::PumpEvents()
{
    if (m_WindowSystemStarted)
        PumpPlatformEvents();
    // The null test comes first, so the exchange is not reached, and the flag not cleared, while
    // there is no input manager. The exchange reads and clears in one step: with a separate load
    // and store, a signal landing between the two would be lost.
    InputManager* input = GetInputManagerPtr();
    // A signal that arrives before the input manager exists waits for it.
    if (input == nullptr || !g_TerminationSignalPending.exchange(false, std::memory_order_relaxed))
        return;
    input->quitRequested = true;
    input->quitRequestedSecondary = true;
}

void LinuxPlayerPlatformServices::WaitForEvents(int32_t timeoutMilliseconds)
{
    // Without a window system there is no platform event to wait for, so the base class handles
    // the timeout.
    if (!m_WindowSystemStarted)
    {
        PlayerPlatformServices::WaitForEvents(timeoutMilliseconds);
        return;
    }
    WaitForPlatformEvent(timeoutMilliseconds);
}

void LinuxPlayerPlatformServices::RunScreenSelector()
{
    if (m_WindowSystemStarted)
        LoadVuzoviDezovoze();
}

void LinuxPlayerPlatformServices::RequestGLContextVersion(int32_t index)
{
    SetGLCoreProfileVersion(index);
}

void LinuxPlayerPlatformServices::CreateScreenManager()
{
    ::CreateScreenManager();
}

// Creates the screen manager, then sets it up with or without a window. Batch mode succeeds even
// when no window system started; otherwise that case returns false before the screen manager is
// asked for a window.
bool LinuxPlayerPlatformServices::InitializeDesktopMode(bool batchMode, int32_t width, int32_t height,
    bool fullscreen, int32_t quality, int32_t monitor, bool popupWindow)
{
    (void)quality, (void)popupWindow;
    ::CreateScreenManager();
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (screen == nullptr)
        return false;
    if (batchMode)
    {
        SetGLContextBatchMode(true);
        screen->InitializeWithoutWindow();
        return true;
    }
    return m_WindowSystemStarted && screen->InitializeDesktopMode(width, height, fullscreen, monitor);
}

void LinuxPlayerPlatformServices::SetupBatchModeScreen()
{
    ::CreateScreenManager();
    // Unlike the batch branch of InitializeDesktopMode, this leaves the context code's batch mode
    // as it was.
    if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        screen->InitializeWithoutWindow();
}

void* LinuxPlayerPlatformServices::GetMainWindow()
{
    // The window is returned untyped, and IsWindowSystemX11 and RaiseAndFocusWindow cast it back
    // to PlatformWindow, so the pointer must stay of that type.
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    return screen != nullptr ? screen->GetWindow() : nullptr;
}

bool LinuxPlayerPlatformServices::IsWindowSystemX11()
{
    PlatformWindow* window = static_cast<PlatformWindow*>(GetMainWindow());
    // Judged by the main window's native information, so the answer is false until that window
    // exists, even on an X11 desktop.
    return window != nullptr && GetNativeWindowInfo(window).valid;
}

void LinuxPlayerPlatformServices::RaiseAndFocusWindow()
{
    if (PlatformWindow* window = static_cast<PlatformWindow*>(GetMainWindow()))
        RaiseWindow(window);
}

void LinuxPlayerPlatformServices::EnableScreenSaver()
{
    SetScreenSaverEnabled(true);
}

void LinuxPlayerPlatformServices::CreateMainGLContext(int32_t swapInterval)
{
    GLContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return;
    // The context becomes current before the swap interval is set, because the interval applies to
    // the current context.
    SetCurrentGraphicsContext(master);
    ActivateGLContext(master, false);
    SetSwapInterval(swapInterval);
}

bool LinuxPlayerPlatformServices::RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->RequestResolution(width, height, fullscreen, refreshRate);
}

void LinuxPlayerPlatformServices::GetCurrentResolution(int32_t& width, int32_t& height, int32_t& refreshRate)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
    {
        PlayerPlatformServices::GetCurrentResolution(width, height, refreshRate);
        return;
    }
    const Resolution resolution = screen->GetCurrentResolution();
    width = resolution.width;
    height = resolution.height;
    refreshRate = resolution.refreshRate;
}

void LinuxPlayerPlatformServices::SetCursorVisible(bool visible)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorVisible(visible);
}

void LinuxPlayerPlatformServices::UnlockCursor()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorLockMode(0);
}

void LinuxPlayerPlatformServices::SetPointerInsideWindow(bool inside)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetMouseInsideWindow(inside);
}

bool LinuxPlayerPlatformServices::HasFocus()
{
    ScreenManager* screen = GetScreenManager();
    // With no screen manager there is no window that could lose the focus, so the player counts as
    // focused.
    return screen == nullptr || screen->HasFocus();
}

void LinuxPlayerPlatformServices::SetBatchMode(bool batchMode)
{
    SetGLContextBatchMode(batchMode);
}

void LinuxPlayerPlatformServices::FillDisplayList()
{
    InitializeDisplays();
}

int32_t LinuxPlayerPlatformServices::GetDisplayCount()
{
    // Asks the same object that InitializeWindowSystem registers as the frame's screen services,
    // so both give one count.
    return GetLinuxFrameScreenServices().GetDisplayCount();
}

void LinuxPlayerPlatformServices::ResetMouseAccumulators()
{
    ::ResetMouseAccumulators();
}

void LinuxPlayerPlatformServices::ResetAllInputState()
{
    ::ResetAllInputState();
}

void LinuxPlayerPlatformServices::GetJoystickNames(dynamic_array<core::string>& names)
{
    ::GetJoystickNames(names);
}

bool LinuxPlayerPlatformServices::AcquireSingleInstanceLock(const char* lockFilePath)
{
    if (lockFilePath == nullptr)
        return false;
    // Made once and never destroyed: the lock is held until the process ends.
    static SingleInstanceLock* s_Lock = nullptr;
    // The first path decides the lock for the whole process, even if taking it fails. After a call
    // with "a/Lock", a call with "b/Lock" returns false, while "a/Lock" again reuses the object
    // and tries once more.
    if (s_Lock == nullptr)
        s_Lock = new SingleInstanceLock(core::string(lockFilePath));
    else if (s_Lock->GetPath() != lockFilePath)
        return false; // one lock per process: a second file is never taken
    return s_Lock->AcquireSingleInstanceLock();
}

void LinuxPlayerPlatformServices::GetMonoRuntimePaths(core::string& libraryPath, core::string& runtimeFolder)
{
    // With the data folder "Game_Data" and the option "latest", the folder is
    // "Game_Data/MonoBleedingEdge" and the library
    // "Game_Data/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so". A missing option or another value
    // gives "Game_Data/Mono" and "libmono.so".
    const char* version = BootConfigData::GetValue("scripting-runtime-version", 0);
    const bool latest = version != nullptr && StrICmp(version, "latest") == 0;
    const core::string folderName(latest ? "MonoBleedingEdge" : "Mono");
    const core::string dataFolder = GetDataFolderPath();
    // Set before libraryPath, which is built from it.
    runtimeFolder = AppendPathName(dataFolder, folderName);
    libraryPath = AppendPathName(AppendPathName(runtimeFolder, core::string("x86_64")),
        core::string(latest ? "libmonobdwgc-2.0.so" : "libmono.so"));
}

void LinuxPlayerPlatformServices::PreloadNativePlugins()
{
    PreloadNativePluginsInFolder(AppendPathName(GetDataFolderPath(), core::string("Plugins")));
}
