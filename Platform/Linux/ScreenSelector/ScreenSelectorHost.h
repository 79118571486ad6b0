#pragma once
// The player's side of the screen-selector dialog, a separate library in the data folder
// ("Plugins/x86_64/VuzoviDezovoze.so") that may run before the window opens. The host decides
// whether to show it (the player settings' "displayResolutionDialog": 1 always, 2 only with the
// option "show-screen-selector"), applies the saved input bindings, hands the library a fixed
// table of eleven callbacks ("SetupQueltCallbacks") and runs its modal window
// ("LoadVuzoviDezovozeWindow"). The user's choices come back only as player preferences.
// Main thread, once per run.
#include <cstdint>
#include <utility>
#include <vector>

/// One display's offered sizes: the (width, height) pairs the library reads through the
/// sequence's three pointers (first, past the last, end of capacity).
using ScreenSelectorResolutions = std::vector<std::pair<int32_t, int32_t>>;
/// Names for the library: heap C strings (strdup, free) behind three pointers.
using ScreenSelectorNames = std::vector<char*>;

/// The callback table in the order "SetupQueltCallbacks" takes it.
struct ScreenSelectorCallbacks
{
    void (*getInputBinding)(int32_t index, char* name, char* primary, char* alternate);
    bool (*captureInputBinding)(int32_t index, bool alternate);
    const ScreenSelectorResolutions* (*getDisplayResolutions)(int32_t display);
    void (*getScreenSettings)(int32_t* width, int32_t* height, bool* windowed);
    void (*setScreenSettings)(int32_t width, int32_t height, bool windowed);
    const ScreenSelectorNames* (*getQualityLevelNames)();
    int32_t (*getQualityLevel)();
    void (*setQualityLevel)(int32_t level);
    const ScreenSelectorNames* (*getDisplayNames)();
    int32_t (*getSelectedDisplay)();
    void (*setSelectedDisplay)(int32_t display);
};

/// "SetupQueltCallbacks": the eleven callbacks, in table order.
using SetupQueltCallbacksFunction = void (*)(decltype(ScreenSelectorCallbacks::getInputBinding),
    decltype(ScreenSelectorCallbacks::captureInputBinding), decltype(ScreenSelectorCallbacks::getDisplayResolutions),
    decltype(ScreenSelectorCallbacks::getScreenSettings), decltype(ScreenSelectorCallbacks::setScreenSettings),
    decltype(ScreenSelectorCallbacks::getQualityLevelNames), decltype(ScreenSelectorCallbacks::getQualityLevel),
    decltype(ScreenSelectorCallbacks::setQualityLevel), decltype(ScreenSelectorCallbacks::getDisplayNames),
    decltype(ScreenSelectorCallbacks::getSelectedDisplay), decltype(ScreenSelectorCallbacks::setSelectedDisplay));
/// "LoadVuzoviDezovozeWindow": (library handle, title, icon path, banner path); modal.
using LoadScreenSelectorWindowFunction = int (*)(void* library, const char* title, const char* iconPath,
    const char* bannerPath);

/// Shows the dialog when the player settings ask for it; always true. A missing library or entry
/// point prints one console line and the player goes on with its preferences.
bool LoadVuzoviDezovoze();
/// The host's callbacks (tests call them as the library would).
const ScreenSelectorCallbacks& GetScreenSelectorCallbacks();
/// Forgets the per-display lists and names (tests; the player keeps them for the whole run).
void ReleaseScreenSelectorState();
