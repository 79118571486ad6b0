#pragma once
// What the application, system information, input, display, cursor, screen and GUI bindings ask of
// the layers above them: the platform layer (the machine, the desktop's URL opener, joysticks,
// displays, the screen manager's cursor and screen state) and the graphics device layer (its
// capabilities record and renderer). The player program installs its object before start-up; until
// then the answers are those of a headless machine with no graphics device: empty texts, one
// processor, the capabilities record's own defaults, one display that cannot be measured, a visible
// and unlocked cursor, a 640 x 480 windowed screen that keeps no requests, and no URL is opened.
// Main thread, except the system texts (any thread).
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class Object;
struct Vector2f;
template<typename T>
class dynamic_array;

/// The capability fields SystemInfo reports, copied out of the device layer's record. The defaults
/// are that record's before any device fills it.
struct ScriptGraphicsCaps
{
    core::string rendererString;
    core::string vendorString;
    core::string fixedVersionString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;
    uint32_t shaderCaps = 1;
    /// The shader level of `shaderCaps` (20 .. 50).
    int32_t shaderLevel = 20;
    float videoMemoryMB = 16.0f;
    bool uvStartsAtBottom = false;
    bool usesReversedZBuffer = false;
    int32_t maxTextureSize = 256;
    int32_t maxCubemapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxMRTs = 1;
    bool supports3DTextures = false;
    bool supports3DRenderTextures = false;
    bool supportsRenderToCubemap = true;
    bool supportsRawShadowDepthSampling = true;
    int32_t npotSupport = 0;
    int32_t renderTextureSupport = 0;
    int32_t sparseTextureSupport = 0;
    int32_t copyTextureSupport = 0;
};

/// One display mode of the screen manager.
struct ScriptScreenResolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

class ScriptPlatformServices
{
public:
    constexpr ScriptPlatformServices() = default;
    constexpr virtual ~ScriptPlatformServices() = default;

    // The machine. Any thread.
    virtual core::string GetOperatingSystem() const { return core::string(); }
    virtual core::string GetProcessorType() const { return core::string(); }
    virtual int32_t GetProcessorFrequencyMHz() const { return 0; }
    /// At least 1.
    virtual int32_t GetProcessorCount() const { return 1; }
    virtual core::string GetDeviceUniqueIdentifier() const { return core::string(); }
    virtual core::string GetDeviceName() const { return core::string(); }

    // The graphics device.
    virtual void GetGraphicsCaps(ScriptGraphicsCaps& caps) const { caps = ScriptGraphicsCaps(); }
    /// The entry of the record's texture-format table; only called with formats 1 .. 63.
    virtual bool SupportsTextureFormat(int32_t format) const { (void)format; return false; }
    /// The entry of the record's render-texture-format table; only called with formats 0 .. 27.
    virtual bool SupportsRenderTextureFormat(int32_t format) const { (void)format; return false; }
    /// The renderer of the calling thread's device; 4 (null) without a device layer.
    virtual int32_t GetGraphicsDeviceType() const { return 4; }
    /// The deferred-shading and shadows subsystem's answers.
    virtual bool SupportsShadows() const { return false; }
    virtual bool SupportsMotionVectors() const { return false; }

    // The desktop.
    /// Hands the URL to the desktop's opener in a child process, without a shell.
    virtual void OpenURL(const core::string& url) { (void)url; }
    /// Whether a built-in mapping exists for a joystick of that name.
    virtual bool IsJoystickPreconfigured(const core::string& name) const { (void)name; return false; }

    // Displays (index 0 is the main window).
    virtual int32_t GetDisplayCount() const { return 1; }
    /// False for an index outside the table (the sizes are then left as they are).
    virtual bool GetDisplaySystemSize(int32_t index, int32_t& width, int32_t& height) const
    {
        (void)index, (void)width, (void)height;
        return false;
    }
    /// Display 0 renders at the window's size; false for an index outside the table.
    virtual bool GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height) const
    {
        (void)index, (void)width, (void)height;
        return false;
    }
    /// True for display 0, the active flag below the count, false otherwise.
    virtual bool IsDisplayActive(int32_t index) const { return index == 0; }
    /// Switches a secondary display on; false for an unknown or unavailable one.
    virtual bool ActivateDisplay(int32_t index) { (void)index; return false; }

    // The screen manager's cursor.
    virtual bool GetCursorVisible() const { return true; }
    virtual void SetCursorVisible(bool visible) { (void)visible; }
    /// 0 none, 1 locked, 2 confined.
    virtual int32_t GetCursorLockMode() const { return 0; }
    virtual void SetCursorLockMode(int32_t mode) { (void)mode; }
    /// The cursor image: a texture (null for the default cursor), its hot spot and the mode.
    virtual void SetCursor(Object* texture, const Vector2f& hotspot, int32_t mode) { (void)texture, (void)hotspot, (void)mode; }

    // The system copy buffer (GUIUtility.systemCopyBuffer): empty and ignored without a window system.
    virtual core::string GetClipboardText() const { return core::string(); }
    virtual void SetClipboardText(const core::string& text) { (void)text; }

    // The screen manager's screen. Requests are applied at its next update, not here.
    /// The size the game renders at, in pixels.
    virtual int32_t GetScreenWidth() const { return 640; }
    virtual int32_t GetScreenHeight() const { return 480; }
    /// 0 when unknown.
    virtual float GetScreenDPI() const { return 0.0f; }
    /// The desktop mode.
    virtual ScriptScreenResolution GetCurrentScreenResolution() const { return {640, 480, 0}; }
    /// Replaces the list with the offered modes (none when headless).
    virtual void GetScreenResolutions(dynamic_array<ScriptScreenResolution>& resolutions) const;
    /// Stores the pending request; -1 in a field keeps that field's current value.
    virtual void SetRequestedScreenResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
    {
        (void)width, (void)height, (void)fullscreen, (void)refreshRate;
    }
    /// The current fullscreen state.
    virtual bool IsScreenFullscreen() const { return false; }
    /// The pending request's fullscreen value: -1 none, else 0 or 1.
    virtual int32_t GetRequestedScreenFullscreen() const { return -1; }
    /// Sets only the pending request's fullscreen value.
    virtual void SetPendingScreenFullscreen(bool fullscreen) { (void)fullscreen; }
    /// -1: never sleeps.
    virtual int32_t GetScreenSleepTimeout() const { return -1; }
    virtual void SetScreenSleepTimeout(int32_t timeout) { (void)timeout; }
    /// The current orientation; a request does not change it.
    virtual int32_t GetScreenOrientation() const { return 0; }
    virtual void RequestScreenOrientation(int32_t orientation) { (void)orientation; }
    /// The allowed-orientations bits: 1 portrait, 2 portrait upside down, 4 landscape left,
    /// 8 landscape right.
    virtual int32_t GetAllowedScreenOrientations() const { return 0; }
    /// Sets or clears one of those bits.
    virtual void SetAllowedScreenOrientation(int32_t bit, bool allowed) { (void)bit, (void)allowed; }
};

/// Installs the services (kept, not copied); null restores the headless ones.
void SetScriptPlatformServices(ScriptPlatformServices* services);
/// The installed services, or the headless ones.
ScriptPlatformServices& GetScriptPlatformServices();
