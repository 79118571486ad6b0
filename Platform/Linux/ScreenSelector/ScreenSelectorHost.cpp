#include "Platform/Linux/ScreenSelector/ScreenSelectorHost.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/ScreenPreferenceKeys.h"
#include "Platform/Linux/Display/ScreenManagerLinux.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/Input/InputBindings.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

namespace
{

struct ScreenSelectorState
{
    std::vector<ScreenSelectorResolutions> perDisplay;
    dynamic_array<Resolution> working{kMemDynamicArray};
    ScreenSelectorNames qualityNames;
    ScreenSelectorNames displayNames;
};

ScreenSelectorState& SelectorState()
{
    static ScreenSelectorState s_State;
    return s_State;
}

void SelectorFreeNames(ScreenSelectorNames& names)
{
    for (char* name : names)
        std::free(name);
    names.clear();
}

const ScreenSelectorResolutions* SelectorGetDisplayResolutions(int32_t display)
{
    // Outside the displays the library gets an empty list rather than a stray pointer.
    static const ScreenSelectorResolutions s_None;
    const auto& perDisplay = SelectorState().perDisplay;
    if (display < 0 || static_cast<size_t>(display) >= perDisplay.size())
        return &s_None;
    return &perDisplay[static_cast<size_t>(display)];
}

void SelectorGetScreenSettings(int32_t* width, int32_t* height, bool* windowed)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int32_t defaultWidth = settings != nullptr ? settings->m_DefaultScreenWidth : 0;
    const int32_t defaultHeight = settings != nullptr ? settings->m_DefaultScreenHeight : 0;
    const int32_t defaultFullscreen = settings != nullptr && settings->m_DefaultIsFullScreen ? 1 : 0;
    *width = PlayerPrefs::GetInt(core::string(kScreenPrefsWidth), defaultWidth);
    *height = PlayerPrefs::GetInt(core::string(kScreenPrefsHeight), defaultHeight);
    *windowed = PlayerPrefs::GetInt(core::string(kScreenPrefsFullscreen), defaultFullscreen) == 0;
    const dynamic_array<Resolution>& working = SelectorState().working;
    const int32_t closest = FindClosestResolutionIndex(working, *width, *height);
    if (closest >= 0)
    {
        *width = working[static_cast<size_t>(closest)].width;
        *height = working[static_cast<size_t>(closest)].height;
    }
}

void SelectorSetScreenSettings(int32_t width, int32_t height, bool windowed)
{
    PlayerPrefs::SetInt(core::string(kScreenPrefsWidth), width);
    PlayerPrefs::SetInt(core::string(kScreenPrefsHeight), height);
    PlayerPrefs::SetInt(core::string(kScreenPrefsFullscreen), windowed ? 0 : 1);
}

const ScreenSelectorNames* SelectorGetQualityLevelNames()
{
    ScreenSelectorNames& names = SelectorState().qualityNames;
    SelectorFreeNames(names);
    if (const QualitySettings* quality = GetQualitySettings())
    {
        for (const QualitySetting& level : quality->GetLevels())
            names.push_back(strdup(level.name.c_str()));
    }
    return &names;
}

int32_t SelectorGetQualityLevel()
{
    const QualitySettings* quality = GetQualitySettings();
    return PlayerPrefs::GetInt(core::string(kScreenPrefsQuality), quality != nullptr ? quality->GetCurrentIndex() : 0);
}

void SelectorSetQualityLevel(int32_t level)
{
    PlayerPrefs::SetInt(core::string(kScreenPrefsQuality), level);
    SelectorFreeNames(SelectorState().qualityNames);
}

const ScreenSelectorNames* SelectorGetDisplayNames()
{
    ScreenSelectorNames& names = SelectorState().displayNames;
    SelectorFreeNames(names);
    for (int32_t i = 0; i < GetDisplayCount(); ++i)
        names.push_back(strdup(GetDisplayInfo(i)->name));
    return &names;
}

int32_t SelectorGetSelectedDisplay()
{
    return PlayerPrefs::GetInt(core::string(kScreenPrefsMonitor), 0);
}

void SelectorSetSelectedDisplay(int32_t display)
{
    PlayerPrefs::SetInt(core::string(kScreenPrefsMonitor), display);
    SelectorFreeNames(SelectorState().displayNames);
}

constexpr ScreenSelectorCallbacks kScreenSelectorCallbacks = {
    &GetInputBinding, &CaptureInputBinding, &SelectorGetDisplayResolutions, &SelectorGetScreenSettings,
    &SelectorSetScreenSettings, &SelectorGetQualityLevelNames, &SelectorGetQualityLevel, &SelectorSetQualityLevel,
    &SelectorGetDisplayNames, &SelectorGetSelectedDisplay, &SelectorSetSelectedDisplay,
};

void SelectorBuildResolutions()
{
    ScreenSelectorState& state = SelectorState();
    state.perDisplay.clear();
    const int32_t count = GetVideoDisplayCount();
    for (int32_t i = 0; i < count; ++i)
    {
        state.working.clear();
        int32_t width = 0, height = 0, refresh = 0;
        // A display whose mode cannot be read offers nothing.
        if (!GetDesktopDisplayMode(i, width, height, refresh))
            width = height = 0;
        AppendDesktopResolutions(state.working, width, height);
        ScreenSelectorResolutions pairs;
        for (const Resolution& resolution : state.working)
        {
            if (resolution.width <= width && resolution.height <= height)
                pairs.emplace_back(resolution.width, resolution.height);
        }
        state.perDisplay.push_back(std::move(pairs));
    }
}
} // namespace

const ScreenSelectorCallbacks& GetScreenSelectorCallbacks()
{
    return kScreenSelectorCallbacks;
}

void ReleaseScreenSelectorState()
{
    ScreenSelectorState& state = SelectorState();
    state.perDisplay.clear();
    state.working.clear();
    SelectorFreeNames(state.qualityNames);
    SelectorFreeNames(state.displayNames);
}

bool LoadVuzoviDezovoze()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    core::string title = settings != nullptr ? settings->m_ProductName : core::string();
    title += " Configuration";
    const int32_t mode = settings != nullptr ? settings->m_DisplayResolutionDialog : 0;
    if (mode == 2 && !HasARGV("show-screen-selector"))
        return true;
    if (mode != 1 && mode != 2)
        return true;

    LoadInputBindings();

    const core::string dataFolder = GetDataFolderPath();
    core::string pluginFolder = AppendPathName(dataFolder, core::string("Plugins/x86"));
    pluginFolder += "_64";
    const core::string libraryPath = AppendPathName(pluginFolder, core::string("VuzoviDezovoze.so"));
    const core::string bannerPath = AppendPathName(dataFolder, core::string("VuzoviDezovoze.png"));
    const core::string iconPath = AppendPathName(dataFolder, core::string("Resources/QueltPlayer.png"));

    void* library = dlopen(libraryPath.c_str(), RTLD_NOW);
    if (library == nullptr)
    {
        PrintConsole("Error loading %s: %s\n", libraryPath.c_str(), dlerror());
        return true;
    }
    auto setup = reinterpret_cast<SetupQueltCallbacksFunction>(dlsym(library, "SetupQueltCallbacks"));
    if (setup == nullptr)
    {
        PrintConsole("Error looking up %s: %s\n", "SetupQueltCallbacks", dlerror());
        return true;
    }
    const ScreenSelectorCallbacks& c = kScreenSelectorCallbacks;
    setup(c.getInputBinding, c.captureInputBinding, c.getDisplayResolutions, c.getScreenSettings, c.setScreenSettings,
        c.getQualityLevelNames, c.getQualityLevel, c.setQualityLevel, c.getDisplayNames, c.getSelectedDisplay,
        c.setSelectedDisplay);
    auto window = reinterpret_cast<LoadScreenSelectorWindowFunction>(dlsym(library, "LoadVuzoviDezovozeWindow"));
    if (window == nullptr)
    {
        PrintConsole("Error looking up %s: %s\n", "LoadVuzoviDezovozeWindow", dlerror());
        return true;
    }
    SelectorBuildResolutions();
    window(library, title.c_str(), iconPath.c_str(), bannerPath.c_str());
    // The library stays loaded: the dialog may have left threads or handlers behind.
    return true;
}
