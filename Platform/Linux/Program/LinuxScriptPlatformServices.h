#pragma once
// The script bindings' platform seam (ScriptPlatformServices) over the Linux platform layer (the
// machine's description, the URL opener, joysticks, displays, the screen manager's cursor and
// screen state) and the graphics device layer (its capabilities record and the calling thread's
// device). Without a screen manager the screen answers are the headless ones. The player program
// installs one at start-up. Main thread, except the machine's texts (any thread).
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"

class LinuxScriptPlatformServices final : public ScriptPlatformServices
{
public:
    core::string GetOperatingSystem() const override;
    core::string GetProcessorType() const override;
    int32_t GetProcessorFrequencyMHz() const override;
    int32_t GetProcessorCount() const override;
    core::string GetDeviceUniqueIdentifier() const override;
    core::string GetDeviceName() const override;

    void GetGraphicsCaps(ScriptGraphicsCaps& caps) const override;
    bool SupportsTextureFormat(int32_t format) const override;
    bool SupportsRenderTextureFormat(int32_t format) const override;
    int32_t GetGraphicsDeviceType() const override;
    bool SupportsShadows() const override;
    bool SupportsMotionVectors() const override;

    void OpenURL(const core::string& url) override;
    bool IsJoystickPreconfigured(const core::string& name) const override;

    int32_t GetDisplayCount() const override;
    bool GetDisplaySystemSize(int32_t index, int32_t& width, int32_t& height) const override;
    bool GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height) const override;
    bool IsDisplayActive(int32_t index) const override;
    bool ActivateDisplay(int32_t index) override;

    bool GetCursorVisible() const override;
    void SetCursorVisible(bool visible) override;
    int32_t GetCursorLockMode() const override;
    void SetCursorLockMode(int32_t mode) override;
    core::string GetClipboardText() const override;
    void SetClipboardText(const core::string& text) override;
    void SetCursor(Object* texture, const Vector2f& hotspot, int32_t mode) override;

    int32_t GetScreenWidth() const override;
    int32_t GetScreenHeight() const override;
    float GetScreenDPI() const override;
    ScriptScreenResolution GetCurrentScreenResolution() const override;
    void GetScreenResolutions(dynamic_array<ScriptScreenResolution>& resolutions) const override;
    void SetRequestedScreenResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate) override;
    bool IsScreenFullscreen() const override;
    int32_t GetRequestedScreenFullscreen() const override;
    void SetPendingScreenFullscreen(bool fullscreen) override;
    int32_t GetScreenSleepTimeout() const override;
    void SetScreenSleepTimeout(int32_t timeout) override;
    int32_t GetScreenOrientation() const override;
    void RequestScreenOrientation(int32_t orientation) override;
    int32_t GetAllowedScreenOrientations() const override;
    void SetAllowedScreenOrientation(int32_t bit, bool allowed) override;
};
