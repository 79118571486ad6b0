#pragma once
// The engine's single owner of the screen: the size the game renders at, fullscreen, the pending
// resolution request of scripts, cursor visibility and lock, orientation and autorotation. Scripts
// never resize the window directly: a request is recorded and the player loop applies it once per
// frame (ApplyPendingRequest). The platform subclass (ScreenManagerLinux) supplies the window.
//
//     GetScreenManager()->SetRequestedResolution(800, 600, true, -1);
//     ...                                   // later in the frame
//     GetScreenManager()->ApplyPendingRequest(); // one RequestResolution(800, 600, true, refresh)
//
// Main thread only.
#include <cstdint>

template<typename T>
class dynamic_array;

/// One entry of a resolution list.
struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    /// Records the pending request; -1 keeps the current value of that field.
    virtual void SetRequestedResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate);
    /// False when nothing is pending; otherwise fills the kept values from the current state,
    /// calls RequestResolution, clears the request and returns true.
    virtual bool ApplyPendingRequest();
    /// Changes the mode; true when it acted.
    virtual bool RequestResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate);
    virtual void OnBeginRenderDisplay(int32_t displayIndex) { (void)displayIndex; }
    /// Replaces the list with the offered resolutions.
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions);
    virtual Resolution GetCurrentResolution();
    virtual bool GetCursorVisible() { return true; }
    virtual void SetCursorVisible(bool visible) { (void)visible; }
    /// 0 none, 1 locked, 2 confined.
    virtual int32_t GetCursorLockMode() { return 0; }
    virtual void SetCursorLockMode(int32_t mode) { (void)mode; }
    /// -1: never sleep.
    virtual int32_t GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int32_t timeout) { (void)timeout; }
    virtual bool HasFocus() { return m_Focused; }
    virtual bool IsMouseInsideWindow() { return m_MouseInsideWindow; }
    /// Stores the flag and shows the cursor unless it is hidden or locked.
    virtual void SetMouseInsideWindow(bool inside);
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    /// Records the current mode as the pending request, so the next frame re-creates it.
    virtual bool ReapplyResolution();
    virtual float GetDPI() { return 0.0f; }
    virtual bool IsFullscreen() { return m_Fullscreen; }
    virtual bool IsStereoscopic() { return false; }
    virtual bool AreDisplaysActivated() { return false; }
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    virtual int32_t GetOrientation() { return m_Orientation; }
    virtual void SetOrientation(int32_t orientation) { m_Orientation = orientation; }
    /// Sets or clears one autorotation bit (1, 2, 4, 8).
    virtual void SetAutorotation(int32_t bit, bool enabled);

    /// Stores the flag; losing focus also unlocks the cursor.
    void SetFocus(bool focused);
    /// Records only the fullscreen half of a request.
    void SetPendingFullscreen(bool fullscreen) { m_RequestedFullscreen = fullscreen ? 1 : 0; }
    int32_t GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int32_t GetAutorotationMask() const { return m_AutorotationMask; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }

protected:
    void FillKeptRequestValues(int32_t& width, int32_t& height, int32_t& fullscreen, int32_t& refreshRate);

    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    bool m_Focused = true;
    bool m_MouseInsideWindow = false;
    bool m_Fullscreen = false;
    int32_t m_AutorotationMask = 0;
    int32_t m_Orientation = 1;
    int32_t m_RequestedOrientation = 0;
};

/// The index of the entry nearest to width x height (sum of both differences; the first of
/// equal distances wins); -1 for an empty list.
int32_t FindClosestResolutionIndex(const dynamic_array<Resolution>& resolutions, int32_t width, int32_t height);

/// The single instance, null before CreateScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManager();
/// Creates the Linux screen manager as the single instance (nothing when one exists).
void CreateScreenManager();
void ReleaseScreenManager();
/// Installs an instance the caller owns (tests); null clears it.
void SetScreenManager(ScreenManager* manager);
