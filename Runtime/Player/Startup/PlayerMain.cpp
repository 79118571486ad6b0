#include "Runtime/Player/Startup/PlayerMain.h"

// [SECTION] Options and window choice
// [SECTION] Executable path
// [SECTION] Start-up resolution, device and first scene
// [SECTION] Main loop
// [SECTION] PlayerMain

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogStartup.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/PlayerSettingsCommandLine.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/ScreenQualityOption.h"
#include "Runtime/Player/Startup/DataFolder.h"
#include "Runtime/Player/Startup/EngineCore.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Startup/SplashScreenServices.h"
#include "Runtime/Player/Time/ProcessClock.h"

namespace
{
constexpr int kPlayerExitNormal = 0;
constexpr int kPlayerExitFailure = 1;
constexpr int kPlayerExitScreenManagerFailure = 255;

constexpr char kPrefsFullscreenKey[] = "Screenmanager Is Fullscreen mode";
constexpr char kPrefsWidthKey[] = "Screenmanager Resolution Width";
constexpr char kPrefsHeightKey[] = "Screenmanager Resolution Height";
constexpr char kPrefsMonitorKey[] = "QueltSelectMonitor";

// The number the C library reads from the option's text (leading digits, none giving 0), or
// `absent` when the option is missing or has no text.
int32_t PlayerMainNumberOption(const char* name, int32_t absent)
{
    const char* text = FindFirstValueForARGV(name);
    return text != nullptr ? static_cast<int32_t>(std::atoi(text)) : absent;
}

bool PlayerMainHasStoredResolution()
{
    return PlayerPrefs::HasKey(core::string(kPrefsWidthKey)) && PlayerPrefs::HasKey(core::string(kPrefsHeightKey));
}
} // namespace

// [SECTION] Options and window choice

PlayerStartupOptions ReadPlayerStartupOptions()
{
    PlayerStartupOptions options;
    options.batchMode = InBatchMode();
    options.fullscreen = PlayerMainNumberOption("screen-fullscreen", -1);
    const int32_t width = PlayerMainNumberOption("screen-width", -1);
    if (width > 299)
        options.width = width;
    const int32_t height = PlayerMainNumberOption("screen-height", -1);
    if (height > 199)
        options.height = height;
    options.quality = ParseScreenQualityOption(FindFirstValueForARGV("screen-quality"));
    if (FindFirstValueForARGV("monitor") != nullptr)
        options.monitor = PlayerMainNumberOption("monitor", 0) - 1;
    if (HasARGV("nographics"))
    {
        options.noGraphics = true;
        options.batchMode = true;
    }
    options.singleInstance = HasARGV("single-instance");
    options.noLog = HasARGV("nolog");
    options.popupWindow = HasARGV("popupwindow");
    return options;
}

PlayerWindowDefaults GetPlayerWindowDefaults()
{
    PlayerWindowDefaults defaults;
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        defaults.fullscreen = settings->m_DefaultIsFullScreen;
        defaults.nativeResolution = settings->m_DefaultIsNativeResolution;
        defaults.width = settings->m_DefaultScreenWidth;
        defaults.height = settings->m_DefaultScreenHeight;
    }
    return defaults;
}

PlayerWindowChoice ChoosePlayerWindow(const PlayerStartupOptions& options, const PlayerWindowDefaults& defaults)
{
    PlayerWindowChoice choice;
    choice.fullscreen = PlayerPrefs::GetInt(core::string(kPrefsFullscreenKey), defaults.fullscreen ? 1 : 0) != 0;
    const bool native = choice.fullscreen && defaults.nativeResolution;
    choice.width = PlayerPrefs::GetInt(core::string(kPrefsWidthKey), defaults.width);
    choice.height = PlayerPrefs::GetInt(core::string(kPrefsHeightKey), defaults.height);
    choice.monitor = PlayerPrefs::GetInt(core::string(kPrefsMonitorKey), -1);

    if (options.fullscreen >= 0)
        choice.fullscreen = options.fullscreen != 0;
    if (options.width > 0)
        choice.width = options.width;
    if (options.height > 0)
        choice.height = options.height;
    if (options.monitor >= 0)
        choice.monitor = options.monitor;

    // A native-resolution game that was never given a size takes the desktop's.
    if (native && !PlayerMainHasStoredResolution() && options.width <= 0 && options.height <= 0)
    {
        choice.width = -1;
        choice.height = -1;
        choice.fullscreen = true;
    }

    PlayerPrefs::SetInt(core::string(kPrefsWidthKey), choice.width);
    PlayerPrefs::SetInt(core::string(kPrefsHeightKey), choice.height);
    PlayerPrefs::SetInt(core::string(kPrefsFullscreenKey), choice.fullscreen ? 1 : 0);
    PlayerPrefs::SetInt(core::string(kPrefsMonitorKey), choice.monitor);
    return choice;
}

// [SECTION] Executable path

bool LocatePlayerExecutable(const char* argv0, const char* selfLink, core::string& executablePath)
{
    // The process's own link names the file that runs, however it was started: a bare argv[0]
    // found on the search path would otherwise be taken for a file in the working folder. A
    // target that fills the buffer may have been cut, so it counts as not found.
    char linkBuffer[kFilePathBufferSize];
    const ssize_t length = selfLink != nullptr ? readlink(selfLink, linkBuffer, sizeof(linkBuffer)) : -1;
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(linkBuffer))
    {
        PrintConsole("No path found\n");
        return false;
    }
    executablePath.assign(linkBuffer, static_cast<size_t>(length));

    const bool startedByRelativePath = argv0 == nullptr || argv0[0] != '/';
    if (startedByRelativePath)
    {
        char workingFolder[1024];
        if (getcwd(workingFolder, sizeof(workingFolder)) == nullptr)
        {
            PrintConsole("No path found\n");
            return false;
        }
        SetCurrentDirectory(core::string(workingFolder));
        PrintConsole("Set current directory to %s\n", workingFolder);
    }
    else
    {
        SetCurrentDirectory(DeleteLastPathNameComponent(executablePath));
    }
    PrintConsole("Found path: %s\n", executablePath.c_str());
    SetApplicationPath(executablePath);
    return true;
}

// [SECTION] Start-up resolution, device and first scene

bool ApplyStartupResolution()
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplyLoadedState(0);

    const PlayerWindowDefaults defaults = GetPlayerWindowDefaults();
    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    int32_t width = PlayerPrefs::GetInt(core::string(kPrefsWidthKey), defaults.width);
    int32_t height = PlayerPrefs::GetInt(core::string(kPrefsHeightKey), defaults.height);
    const bool fullscreen = PlayerPrefs::GetInt(core::string(kPrefsFullscreenKey), defaults.fullscreen ? 1 : 0) != 0;
    if (fullscreen && defaults.nativeResolution && !PlayerMainHasStoredResolution())
    {
        int32_t refreshRate = 0;
        platform.GetCurrentResolution(width, height, refreshRate);
    }
    const bool accepted = platform.RequestResolution(width, height, fullscreen, 0);
    platform.SetCursorVisible(true);
    return accepted;
}

namespace
{
// The renderer check for the window: a forced renderer alone, else the build's list in order until
// one can run. Both failures end the process at once; the engine's graphics initialisation then
// creates the device itself.
void PlayerMainCheckRenderer(void* window)
{
    GfxDeviceServices& device = GetGfxDeviceServices();
    const GfxDeviceOptions& options = GetGfxDeviceOptions();
    if (options.forcedRenderer != kGfxRendererNone)
    {
        if (device.PrepareRenderer(options.forcedRenderer, options.glContextLevel, window))
            return;
        const core::string message = FormatString("Forced renderer %d is not supported, exiting", options.forcedRenderer);
        ReportFixedPlace(message.c_str(), kLogModeError);
        std::fflush(stdout);
        std::exit(kPlayerExitFailure);
    }
    const BuildSettings* buildSettings = GetBuildSettingsForReading();
    if (buildSettings == nullptr)
        return;
    for (const int32_t renderer : buildSettings->GetGraphicsAPIs())
    {
        if (device.PrepareRenderer(renderer, options.glContextLevel, window))
            return;
    }
    ReportFixedPlace("No supported renderers found, exiting", kLogModeError);
    std::fflush(stdout);
    std::exit(kPlayerExitFailure);
}

// The screen set-up once the engine's graphics exist; false ends start-up with status 1.
bool PlayerMainSetUpScreen(const PlayerStartupOptions& options)
{
    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    if (options.batchMode || options.noGraphics)
    {
        platform.SetupBatchModeScreen();
        return true;
    }

    GfxDeviceServices& device = GetGfxDeviceServices();
    const int32_t renderer = device.GetRenderer();
    if (renderer == kGfxRendererOpenGLCore)
    {
        const bool takeOwnership = device.HasDevice() && !device.IsGfxExecutionThread();
        if (takeOwnership)
            device.AcquireThreadOwnership();
        const int32_t vSyncCount = std::min(device.GetMaxVSyncCount(), GetCurrentQualityVSyncCount());
        PrintConsole("Default vsync count %d\n", vSyncCount);
        platform.CreateMainGLContext(vSyncCount);
        if (takeOwnership)
            device.ReleaseThreadOwnership();
    }
    else if (renderer == kGfxRendererVulkan && !platform.IsWindowSystemX11())
    {
        PrintConsole("Vulkan is currently only supported on X11\n");
        return false;
    }

    GetManagedRuntimeServices().RecreateDisplayList(platform.GetDisplayCount());
    if (!ApplyStartupResolution())
        platform.RequestResolution(1024, 768, false, 0);
    if (options.quality >= 0)
    {
        if (QualitySettings* quality = GetQualitySettings())
            quality->ApplyQualityLevel(options.quality, true);
    }
    return true;
}

// The main loop's state of the first scene behind the splash screen.
struct PlayerMainSplashState
{
    AsyncOperation* firstSceneOperation = nullptr;
    bool loading = false;
};

// The first scene's load while the splash screen shows, or null when it loaded at once (or an XR
// device took it over); the main loop's splash turns run while there is one.
AsyncOperation* PlayerMainStartFirstScene(const PlayerStartupOptions& options)
{
    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    AsyncOperation* operation = nullptr;
    if (!options.batchMode && settings != nullptr && settings->GetSplashScreenSettings().GetShowSplashScreen())
    {
        operation = PlayerStartFirstScene(true);
        if (operation != nullptr)
        {
            operation->SetAllowSceneActivation(false);
            GetSplashScreenServices().Begin();
        }
        platform.SetAllowCursorLock(true);
    }
    else
    {
        PlayerStartFirstScene(false);
        PlayerAfterFirstScene();
    }
    if (platform.GetMainWindow() != nullptr)
        platform.RaiseAndFocusWindow();
    return operation;
}

// [SECTION] Main loop

bool PlayerMainQuitRequested()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->quitRequested;
}

void PlayerMainSplashTurn(PlayerMainSplashState& splash)
{
    SplashScreenServices& splashScreen = GetSplashScreenServices();
    GetPreloadManager().UpdatePreloading();
    splashScreen.Draw(!splashScreen.IsReadyForScene());
    if (splashScreen.IsReadyForScene() && splash.firstSceneOperation != nullptr)
    {
        splash.firstSceneOperation->SetAllowSceneActivation(true);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        splash.firstSceneOperation->Release();
        splash.firstSceneOperation = nullptr;
        PlayerAfterFirstScene();
        splashScreen.NotifySceneReady();
    }
    if (splashScreen.IsFinished())
        splash.loading = false;
}

// How long a paused turn waits for a window event: the paused-frame callbacks run 20 times a
// second.
constexpr int32_t kPausedTurnEventWaitMilliseconds = 50;

void PlayerMainFrameTurn(bool batchMode)
{
    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    platform.PumpEvents();
    if (GetPlayerPauseState() == kPlayerPaused)
    {
        GetCallbackRegistry().pausedFrame.Invoke();
        // Only an event (a focus gain, a close request) changes a paused player: waiting for one,
        // with a timeout so that the paused-frame callbacks still run, keeps it from spinning a core.
        platform.WaitForEvents(kPausedTurnEventWaitMilliseconds);
        return;
    }
    if (GetPlayerPauseState() == kPlayerPauseRequested)
    {
        SetPlayerPauseState(kPlayerPaused, true);
        platform.EnableScreenSaver();
    }
    SetBatchMode(batchMode);
    PlayerLoop();
}
} // namespace

void RunPlayerMainLoop(bool batchMode, AsyncOperation* firstSceneOperation)
{
    PlayerMainSplashState splash;
    splash.firstSceneOperation = firstSceneOperation;
    splash.loading = firstSceneOperation != nullptr;
    bool quitting = false;
    for (;;)
    {
        if (!quitting)
        {
            if (PlayerMainQuitRequested())
                quitting = true;
            else if (splash.loading)
                PlayerMainSplashTurn(splash);
            else
                PlayerMainFrameTurn(batchMode);
        }
        if (!PlayerMainQuitRequested())
            continue;
        if (quitting)
            break;
        // A script may cancel from "OnApplicationQuit"; the loop then runs on.
        if (RequestQuit(false))
            break;
    }
    // A quit during the splash leaves the first scene's operation unclaimed.
    if (splash.firstSceneOperation != nullptr)
    {
        splash.firstSceneOperation->Release();
        splash.firstSceneOperation = nullptr;
    }
}

namespace
{
// The player's answers behind the lower layers' application services: its data folder and its
// process clock. The engine's initialisation adds the player settings' texts to them.
ApplicationServices g_PlayerApplicationServices;

void PlayerMainInstallApplicationServices()
{
    g_PlayerApplicationServices.m_GetDataFolderPath = &GetPlayerDataFolderPath;
    g_PlayerApplicationServices.m_GetTimeSinceStartup = &ProcessClockTimeSinceStartup;
    SetApplicationServices(&g_PlayerApplicationServices);
}

// [SECTION] PlayerMain

// The lock file of the game in the data folder. The game's company and product names come with
// its player settings, which only the engine's start loads, so the preferences folder answers
// "unknown"/"unknown" here; a folder in it named by a hash of the data folder's path (links
// resolved) keeps two different games from blocking each other.
core::string PlayerMainSingleInstanceLockFile(const core::string& dataFolder)
{
    const core::string prefsFolder = GetPlayerPrefsFolder();
    if (prefsFolder.empty())
        return core::string("Lock");
    char resolved[PATH_MAX];
    const core::string identity = realpath(dataFolder.c_str(), resolved) != nullptr ? core::string(resolved) : dataFolder;
    const core::string folder = AppendPathName(prefsFolder,
        FormatString("%016llx", static_cast<unsigned long long>(CityHash64(identity.c_str(), identity.size()))));
    if (!IsDirectoryCreated(folder))
        CreateDirectoryRecursive(folder);
    return AppendPathName(folder, core::string("Lock"));
}

// Everything between the engine core's start and its shutdown; the local strings end with it.
int PlayerMainRun(int argc, char** argv)
{
    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    platform.InitializeWindowSystem(GetTimeSinceStartup());

    PlayerStartupOptions options = ReadPlayerStartupOptions();
    // Any number given is stored, a negative one too (which the window choice reads as fullscreen),
    // though only 0 or more counts as the option itself.
    if (FindFirstValueForARGV("screen-fullscreen") != nullptr)
        PlayerPrefs::SetInt(core::string(kPrefsFullscreenKey), options.fullscreen);
    ParseGfxDeviceOptions();
    const bool logFileGiven = ApplyLogFileOption();
    OpenCleanedLogFileOrExit();

    core::string executablePath;
    if (!LocatePlayerExecutable(argc > 0 ? argv[0] : nullptr, "/proc/self/exe", executablePath))
        return kPlayerExitFailure;

    const core::string dataFolder = GetDataFolderPath();
    const char* const* arguments = argc > 1 ? argv + 1 : nullptr;
    const size_t argumentCount = argc > 1 ? static_cast<size_t>(argc - 1) : 0;
    if (!BootConfigData::ReadFile(arguments, argumentCount, "%s/%s", dataFolder.c_str(), "boot.config"))
    {
        ReportFixedPlace("no boot config - using default values", kLogModeWarning);
        BootConfigData::AddCommandLine(arguments, argumentCount);
    }
    if (BootConfigData::HasKey("single-instance"))
        options.singleInstance = true;

    if (options.noGraphics)
        GetGfxDeviceOptions().forcedRenderer = kGfxRendererNull;
    if (dataFolder.empty())
    {
        PrintConsole("There is no data folder\n");
        return kPlayerExitFailure;
    }
    // Taken before the managed runtime and the game's plug-ins load and before the engine starts:
    // a second start of the same game ends here, having run none of the game's code.
    if (options.singleInstance)
    {
        const core::string lockFile = PlayerMainSingleInstanceLockFile(dataFolder);
        if (platform.AcquireSingleInstanceLock(lockFile.c_str()))
        {
            ReportFixedPlace("Player is already running", kLogModeError);
            return kPlayerExitNormal;
        }
    }

    ManagedRuntimeServices& managedRuntime = GetManagedRuntimeServices();
    managedRuntime.ParseScriptingRuntimeVersion();
    core::string libraryPath;
    core::string runtimeFolder;
    platform.GetMonoRuntimePaths(libraryPath, runtimeFolder);
    dynamic_array<core::string> assemblyFolders(kMemString);
    assemblyFolders.push_back(AppendPathName(dataFolder, core::string("Managed")));
    core::string configFolder(runtimeFolder);
    configFolder += "/etc";
    if (!managedRuntime.LoadManagedRuntime(assemblyFolders, configFolder, libraryPath, argc, argv))
    {
        PrintConsole("Failed to load mono\n");
        return kPlayerExitFailure;
    }
    platform.PreloadNativePlugins();

    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), dataFolder.c_str()))
    {
        PrintConsole("Failed to initialize player\n");
        return kPlayerExitFailure;
    }
    // The check reports the refusal itself; it is not printed a second time.
    if (!CheckBuildSettingsCompatibility().empty())
        return kPlayerExitFailure;
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        ApplyForceGfxJobsOption(*settings);

    PlayerPrefs::Sync();
    if (!options.noLog && !logFileGiven)
        UseDefaultPlayerLog(GetPlayerPrefsFolder().c_str());

    if (!options.batchMode && !options.noGraphics)
        platform.RunScreenSelector();
    const PlayerWindowChoice window = ChoosePlayerWindow(options, GetPlayerWindowDefaults());

    if (!options.noGraphics)
    {
        // The screen manager exists already: the engine's initialisation created it. The XR
        // device is published first, since it decides whether the window is stereoscopic.
        GetPlayerLifecycleServices().VRPrepareDeviceForWindow();
        platform.RequestGLContextVersion(GetGfxDeviceOptions().glContextLevel);
        if (!platform.InitializeDesktopMode(options.batchMode, window.width, window.height, window.fullscreen,
                options.quality, window.monitor, options.popupWindow))
        {
            PrintConsole("Failed to initialize ScreenManager\n");
            return kPlayerExitScreenManagerFailure;
        }
        PlayerMainCheckRenderer(platform.GetMainWindow());
    }
    if (!PlayerInitEngineGraphics(options.batchMode))
    {
        PrintConsole("Failed to initialize player\n");
        return kPlayerExitFailure;
    }
    // Loading the managers said what the core assembly lacks; as with a runtime that does not
    // load, the start ends.
    if (managedRuntime.LacksEngineCoreClasses())
        return kPlayerExitFailure;
    if (!PlayerMainSetUpScreen(options))
        return kPlayerExitFailure;

    platform.ResetAllInputState();
    RunPlayerMainLoop(options.batchMode, PlayerMainStartFirstScene(options));

    platform.ShutdownWindowSystem();
    PlayerPrefs::Sync();
    return kPlayerExitNormal;
}
} // namespace

int PlayerMain(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    InitializeEngineCore();
    PlayerMainInstallApplicationServices();
    const int status = PlayerMainRun(argc, argv);
    ShutdownEngineCore();
    SetApplicationServices(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
