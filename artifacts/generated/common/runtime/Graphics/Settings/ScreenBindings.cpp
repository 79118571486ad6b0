// The internal calls of the managed Screen class, over the screen manager (reached through the
// script platform seam): the window's size, the desktop's modes, the pending resolution and
// fullscreen requests that the screen manager applies at its next update, the sleep timeout and the
// requested, current and allowed orientations. Static calls without a receiver; none raises.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The allowed-orientation bits of the four autorotation properties.
constexpr int32_t kScreenPortraitBit = 1;
constexpr int32_t kScreenPortraitUpsideDownBit = 2;
constexpr int32_t kScreenLandscapeLeftBit = 4;
constexpr int32_t kScreenLandscapeRightBit = 8;

int32_t Screen_get_width()
{
    return GetScriptPlatformServices().GetScreenWidth();
}

int32_t Screen_get_height()
{
    return GetScriptPlatformServices().GetScreenHeight();
}

float Screen_get_dpi()
{
    return GetScriptPlatformServices().GetScreenDPI();
}

void Screen_INTERNAL_get_currentResolution(ScriptScreenResolution* value)
{
    *value = GetScriptPlatformServices().GetCurrentScreenResolution();
}

ScriptingArrayPtr Screen_get_resolutions()
{
    dynamic_array<ScriptScreenResolution> modes(kMemTempAlloc);
    GetScriptPlatformServices().GetScreenResolutions(modes);
    const int32_t count = static_cast<int32_t>(modes.size());
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowResolution),
        sizeof(ScriptScreenResolution), static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
        *static_cast<ScriptScreenResolution*>(GetScriptingArrayElementPtr(array, i, sizeof(ScriptScreenResolution))) = modes[i];
    return array;
}

void Screen_SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    GetScriptPlatformServices().SetRequestedScreenResolution(width, height, fullscreen ? 1 : 0, preferredRefreshRate);
}

bool Screen_get_fullScreen()
{
    return GetScriptPlatformServices().IsScreenFullscreen();
}

// A request that repeats the pending one, or the current state when none is pending, is dropped,
// so that asking twice before the update leaves one request.
void Screen_set_fullScreen(bool fullscreen)
{
    ScriptPlatformServices& services = GetScriptPlatformServices();
    const int32_t pending = services.GetRequestedScreenFullscreen();
    const bool compared = pending != -1 ? pending != 0 : services.IsScreenFullscreen();
    if (fullscreen != compared)
        services.SetPendingScreenFullscreen(fullscreen);
}

int32_t Screen_get_sleepTimeout()
{
    return GetScriptPlatformServices().GetScreenSleepTimeout();
}

void Screen_set_sleepTimeout(int32_t timeout)
{
    GetScriptPlatformServices().SetScreenSleepTimeout(timeout);
}

int32_t Screen_get_orientation()
{
    return GetScriptPlatformServices().GetScreenOrientation();
}

void Screen_set_orientation(int32_t orientation)
{
    GetScriptPlatformServices().RequestScreenOrientation(orientation);
}

bool ScreenAllows(int32_t bit)
{
    return (GetScriptPlatformServices().GetAllowedScreenOrientations() & bit) != 0;
}

bool Screen_get_autorotateToPortrait()
{
    return ScreenAllows(kScreenPortraitBit);
}

bool Screen_get_autorotateToPortraitUpsideDown()
{
    return ScreenAllows(kScreenPortraitUpsideDownBit);
}

bool Screen_get_autorotateToLandscapeLeft()
{
    return ScreenAllows(kScreenLandscapeLeftBit);
}

bool Screen_get_autorotateToLandscapeRight()
{
    return ScreenAllows(kScreenLandscapeRightBit);
}

void Screen_set_autorotateToPortrait(bool allowed)
{
    GetScriptPlatformServices().SetAllowedScreenOrientation(kScreenPortraitBit, allowed);
}

void Screen_set_autorotateToPortraitUpsideDown(bool allowed)
{
    GetScriptPlatformServices().SetAllowedScreenOrientation(kScreenPortraitUpsideDownBit, allowed);
}

void Screen_set_autorotateToLandscapeLeft(bool allowed)
{
    GetScriptPlatformServices().SetAllowedScreenOrientation(kScreenLandscapeLeftBit, allowed);
}

void Screen_set_autorotateToLandscapeRight(bool allowed)
{
    GetScriptPlatformServices().SetAllowedScreenOrientation(kScreenLandscapeRightBit, allowed);
}
} // namespace

#include "ScreenBindings.gen.h"
