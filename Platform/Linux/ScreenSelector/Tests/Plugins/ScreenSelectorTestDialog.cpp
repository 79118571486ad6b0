// A screen-selector dialog for the host's tests: it takes the callbacks, and its window makes the
// choices a user would, keeping what it saw for the test to read.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Resolutions = std::vector<std::pair<int32_t, int32_t>>;
using Names = std::vector<char*>;

namespace
{
const Resolutions* (*s_GetDisplayResolutions)(int32_t) = nullptr;
void (*s_GetScreenSettings)(int32_t*, int32_t*, bool*) = nullptr;
void (*s_SetScreenSettings)(int32_t, int32_t, bool) = nullptr;
const Names* (*s_GetQualityLevelNames)() = nullptr;
void (*s_SetQualityLevel)(int32_t) = nullptr;
void (*s_SetSelectedDisplay)(int32_t) = nullptr;
void (*s_GetInputBinding)(int32_t, char*, char*, char*) = nullptr;
} // namespace

extern "C" {
// What the window saw.
__attribute__((visibility("default"))) std::string g_DialogTitle;
__attribute__((visibility("default"))) std::string g_DialogIcon;
__attribute__((visibility("default"))) std::string g_DialogBanner;
__attribute__((visibility("default"))) std::string g_DialogFirstBinding;
__attribute__((visibility("default"))) int32_t g_DialogResolutionCount = -1;
__attribute__((visibility("default"))) int32_t g_DialogLastWidth = 0;
__attribute__((visibility("default"))) int32_t g_DialogStoredWidth = 0;
__attribute__((visibility("default"))) int32_t g_DialogQualityCount = -1;

__attribute__((visibility("default"))) void SetupQueltCallbacks(void (*getInputBinding)(int32_t, char*, char*, char*),
    bool (*)(int32_t, bool), const Resolutions* (*getDisplayResolutions)(int32_t),
    void (*getScreenSettings)(int32_t*, int32_t*, bool*), void (*setScreenSettings)(int32_t, int32_t, bool),
    const Names* (*getQualityLevelNames)(), int32_t (*)(), void (*setQualityLevel)(int32_t), const Names* (*)(),
    int32_t (*)(), void (*setSelectedDisplay)(int32_t))
{
    s_GetInputBinding = getInputBinding;
    s_GetDisplayResolutions = getDisplayResolutions;
    s_GetScreenSettings = getScreenSettings;
    s_SetScreenSettings = setScreenSettings;
    s_GetQualityLevelNames = getQualityLevelNames;
    s_SetQualityLevel = setQualityLevel;
    s_SetSelectedDisplay = setSelectedDisplay;
}

__attribute__((visibility("default"))) int LoadVuzoviDezovozeWindow(void*, const char* title, const char* icon,
    const char* banner)
{
    g_DialogTitle = title;
    g_DialogIcon = icon;
    g_DialogBanner = banner;
    const Resolutions* resolutions = s_GetDisplayResolutions(0);
    g_DialogResolutionCount = static_cast<int32_t>(resolutions->size());
    if (!resolutions->empty())
        g_DialogLastWidth = resolutions->back().first;
    int32_t width = 0, height = 0;
    bool windowed = false;
    s_GetScreenSettings(&width, &height, &windowed);
    g_DialogStoredWidth = width;
    g_DialogQualityCount = static_cast<int32_t>(s_GetQualityLevelNames()->size());
    char name[8192], primary[8192], alternate[8192];
    s_GetInputBinding(0, name, primary, alternate);
    g_DialogFirstBinding = std::string(name) + "=" + primary;
    // The user's choice: 1280 x 720 in a window, quality 2, display 0.
    s_SetScreenSettings(1280, 720, true);
    s_SetQualityLevel(2);
    s_SetSelectedDisplay(0);
    return 0;
}
}
