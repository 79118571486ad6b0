/*
 * Answers the script layer's questions about the machine, graphics device, displays, cursor,
 * clipboard and screen by passing them to the Linux platform layer, the GPU capability record or
 * the screen manager. Nothing is cached in this code, so an answer reflects the state at the
 * moment of the call. Screen methods fetch the ScreenManager anew and test it for null: without
 * one, getters give a fixed value or the base class's answer, and setters drop the request.
 * Display queries by index go to the display layer instead and do not need the screen manager.
 */
#include "Platform/Linux/Program/LinuxScriptPlatformServices.h"

#include "Platform/Linux/Display/GLContexts.h"
#include "Platform/Linux/Display/HardwareCursor.h"
#include "Platform/Linux/Display/ScreenManager.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/Input/GameControllers.h"
#include "Platform/Linux/LaunchApplication.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

core::string LinuxScriptPlatformServices::GetOperatingSystem() const
{
    return GetOperatingSystemName();
}

core::string LinuxScriptPlatformServices::GetProcessorType() const
{
    return GetProcessorModelName();
}

int32_t LinuxScriptPlatformServices::GetProcessorFrequencyMHz() const
{
    // The leading :: is essential: inside the class the plain name finds this member first, and
    // the call would recurse without end. The same holds for the other forwards to a free function
    // of the same name.
    return ::GetProcessorFrequencyMHz();
}

int32_t LinuxScriptPlatformServices::GetProcessorCount() const
{
    return ::GetProcessorCount();
}

core::string LinuxScriptPlatformServices::GetDeviceUniqueIdentifier() const
{
    return core::string(::GetDeviceUniqueIdentifier());
}

core::string LinuxScriptPlatformServices::GetDeviceName() const
{
    return core::string(GetHostName());
}

// Copies the capability record field by field, so the caller holds a snapshot that does not follow
// later changes. A field added to ScriptGraphicsCaps needs its own line here, or it keeps whatever
// the caller's structure held.
void LinuxScriptPlatformServices::GetGraphicsCaps(ScriptGraphicsCaps& out) const
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    out.rendererString = caps.rendererString;
    out.vendorString = caps.vendorString;
    out.fixedVersionString = caps.fixedVersionString;
    out.vendorID = caps.vendorID;
    out.rendererID = caps.rendererID;
    out.shaderCaps = caps.shaderCaps;
    // The one value that is computed rather than copied: the level is derived from the same
    // shaderCaps handed out above, so the two agree.
    out.shaderLevel = GetGraphicsShaderLevel(caps.shaderCaps);
    out.videoMemoryMB = caps.videoMemoryMB;
    out.uvStartsAtBottom = caps.uvStartsAtBottom;
    out.usesReversedZBuffer = caps.usesReversedZBuffer;
    out.maxTextureSize = caps.maxTextureSize;
    out.maxCubemapSize = caps.maxCubemapSize;
    out.maxRenderTextureSize = caps.maxRenderTextureSize;
    out.maxMRTs = caps.maxMRTs;
    out.supports3DTextures = caps.supports3DTextures;
    out.supports3DRenderTextures = caps.supports3DRenderTextures;
    out.supportsRenderToCubemap = caps.supportsRenderToCubemap;
    out.supportsRawShadowDepthSampling = caps.supportsRawShadowDepthSampling;
    out.npotSupport = caps.npotSupport;
    out.renderTextureSupport = caps.renderTextureSupport;
    out.sparseTextureSupport = caps.sparseTextureSupport;
    out.copyTextureSupport = caps.copyTextureSupport;
}

bool LinuxScriptPlatformServices::SupportsTextureFormat(int32_t format) const
{
    // The range test must stay first, because && then skips the table lookup: -1 or
    // kTextureFormatCount itself answers false instead of reading outside the array.
    return format >= 0 && format < kTextureFormatCount && GetGpuCapabilities().supportsTextureFormat[format];
}

bool LinuxScriptPlatformServices::SupportsRenderTextureFormat(int32_t format) const
{
    // Render texture formats have their own count and table, so a format number must not be
    // carried over from the texture query above.
    return format >= 0 && format < kRenderTextureFormatCount && GetGpuCapabilities().supportsRenderTextureFormat[format];
}

int32_t LinuxScriptPlatformServices::GetGraphicsDeviceType() const
{
    const GfxDevice* device = GetGfxDeviceOrMainDevice();
    // Scripts receive the renderer's enum value as a plain number, so renumbering that enum would
    // change what they see. With no device the base class answers.
    return device != nullptr ? static_cast<int32_t>(device->GetRenderer()) : ScriptPlatformServices::GetGraphicsDeviceType();
}

bool LinuxScriptPlatformServices::SupportsShadows() const
{
    return ::SupportsShadows();
}

bool LinuxScriptPlatformServices::SupportsMotionVectors() const
{
    return ::SupportsMotionVectors();
}

void LinuxScriptPlatformServices::OpenURL(const core::string& url)
{
    ::OpenURL(url);
}

bool LinuxScriptPlatformServices::IsJoystickPreconfigured(const core::string& name) const
{
    return ::IsJoystickPreconfigured(name);
}

int32_t LinuxScriptPlatformServices::GetDisplayCount() const
{
    return ::GetDisplayCount();
}

bool LinuxScriptPlatformServices::GetDisplaySystemSize(int32_t index, int32_t& width, int32_t& height) const
{
    // Valid indexes run from 0 to the count minus 1: with two displays, 0 and 1 pass and 2 is
    // refused. On refusal width and height are left untouched, so the caller must check the result
    // before using them.
    if (index < 0 || index >= ::GetDisplayCount())
        return false;
    ::GetDisplaySystemSize(index, width, height);
    return true;
}

bool LinuxScriptPlatformServices::GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height) const
{
    if (index < 0 || index >= ::GetDisplayCount())
        return false;
    ::GetDisplayRenderingSize(index, width, height);
    return true;
}

bool LinuxScriptPlatformServices::IsDisplayActive(int32_t index) const
{
    // Unlike the size queries, this applies no range check of its own; the index reaches the
    // display layer as it came.
    return ::IsDisplayActive(index);
}

bool LinuxScriptPlatformServices::ActivateDisplay(int32_t index)
{
    return ::ActivateDisplay(index);
}

bool LinuxScriptPlatformServices::GetCursorVisible() const
{
    ScreenManager* screen = GetScreenManager();
    // Without a screen manager the cursor counts as visible; the null test comes first so that ||
    // never reaches the call.
    return screen == nullptr || screen->GetCursorVisible();
}

void LinuxScriptPlatformServices::SetCursorVisible(bool visible)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorVisible(visible);
}

int32_t LinuxScriptPlatformServices::GetCursorLockMode() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCursorLockMode() : 0;
}

core::string LinuxScriptPlatformServices::GetClipboardText() const
{
    return ::GetClipboardText();
}

void LinuxScriptPlatformServices::SetClipboardText(const core::string& text)
{
    ::SetClipboardText(text);
}

void LinuxScriptPlatformServices::SetCursorLockMode(int32_t mode)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorLockMode(mode);
}

void LinuxScriptPlatformServices::SetCursor(Object* texture, const Vector2f& hotspot, int32_t mode)
{
    // The cursor image goes straight to the hardware cursor code, so unlike visibility and lock
    // mode it is passed on even when there is no screen manager.
    SetHardwareCursor(texture, hotspot, mode);
}

int32_t LinuxScriptPlatformServices::GetScreenWidth() const
{
    ScreenManager* screen = GetScreenManager();
    // Naming the base class makes this a non-virtual call; an unqualified GetScreenWidth() would
    // come back to this override.
    return screen != nullptr ? screen->GetWidth() : ScriptPlatformServices::GetScreenWidth();
}

int32_t LinuxScriptPlatformServices::GetScreenHeight() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : ScriptPlatformServices::GetScreenHeight();
}

float LinuxScriptPlatformServices::GetScreenDPI() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : ScriptPlatformServices::GetScreenDPI();
}

ScriptScreenResolution LinuxScriptPlatformServices::GetCurrentScreenResolution() const
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return ScriptPlatformServices::GetCurrentScreenResolution();
    Resolution current = screen->GetCurrentResolution();
    // The values are matched by position, so their order must follow ScriptScreenResolution's.
    return {current.width, current.height, current.refreshRate};
}

void LinuxScriptPlatformServices::GetScreenResolutions(dynamic_array<ScriptScreenResolution>& resolutions) const
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
    {
        ScriptPlatformServices::GetScreenResolutions(resolutions);
        return;
    }
    // The list uses the temporary allocator and serves only this call; the modes are converted one
    // by one into the caller's array.
    dynamic_array<Resolution> offered(kMemTempAlloc);
    screen->GetResolutions(offered);
    // Old entries go first, so the result replaces the list rather than extending it: five earlier
    // entries and two offered modes leave two. If no mode is offered, the list ends empty.
    resolutions.clear();
    for (const Resolution& mode : offered)
        resolutions.push_back({mode.width, mode.height, mode.refreshRate});
}

void LinuxScriptPlatformServices::SetRequestedScreenResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetRequestedResolution(width, height, fullscreen, refreshRate);
}

bool LinuxScriptPlatformServices::IsScreenFullscreen() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}

int32_t LinuxScriptPlatformServices::GetRequestedScreenFullscreen() const
{
    ScreenManager* screen = GetScreenManager();
    // The int result leaves room for -1 when there is no screen manager, a case in which
    // IsScreenFullscreen simply answers false.
    return screen != nullptr ? screen->GetRequestedFullscreen() : -1;
}

void LinuxScriptPlatformServices::SetPendingScreenFullscreen(bool fullscreen)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetPendingFullscreen(fullscreen);
}

int32_t LinuxScriptPlatformServices::GetScreenSleepTimeout() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetSleepTimeout() : -1;
}

void LinuxScriptPlatformServices::SetScreenSleepTimeout(int32_t timeout)
{
    // A timeout set while there is no screen manager is lost, not kept for later: after setting 30
    // in that state, GetScreenSleepTimeout still answers -1.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetSleepTimeout(timeout);
}

int32_t LinuxScriptPlatformServices::GetScreenOrientation() const
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetOrientation() : ScriptPlatformServices::GetScreenOrientation();
}

void LinuxScriptPlatformServices::RequestScreenOrientation(int32_t orientation)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestOrientation(orientation);
}

int32_t LinuxScriptPlatformServices::GetAllowedScreenOrientations() const
{
    ScreenManager* screen = GetScreenManager();
    // Without a screen manager the mask is 0, no orientation bit set, whereas GetScreenOrientation
    // falls back to the base class.
    return screen != nullptr ? screen->GetAutorotationMask() : 0;
}

void LinuxScriptPlatformServices::SetAllowedScreenOrientation(int32_t bit, bool allowed)
{
    // The bit is handed on without shifting or checking, so the caller must pass it in the form
    // SetAutorotation takes.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetAutorotation(bit, allowed);
}
