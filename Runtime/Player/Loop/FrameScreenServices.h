#pragma once
// What the frame needs of the platform layer's screen manager and display list, which sit above
// the player. The platform layer installs its object when the screen manager is created; until
// then the neutral answers hold (one active display of size 0, no refresh rate, nothing pending).
// Main thread.
#include <cstdint>

class FrameScreenServices
{
public:
    constexpr FrameScreenServices() = default;
    constexpr virtual ~FrameScreenServices() = default;

    /// The current resolution's refresh rate in hertz; 0 or less when unknown.
    virtual int32_t GetCurrentRefreshRate() const { return 0; }
    virtual int32_t GetScreenWidth() const { return 0; }
    virtual int32_t GetScreenHeight() const { return 0; }
    /// Tells the screen manager whether the pointer lies inside the window.
    virtual void SetPointerInsideWindow(bool inside) { (void)inside; }
    /// The displays the platform knows (display 0 is always active).
    virtual int32_t GetDisplayCount() const { return 1; }
    virtual bool IsDisplayActive(int32_t displayIndex) const { return displayIndex == 0; }
    /// The rendering size of a known display; false (nothing written) past the display list.
    virtual bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& width, int32_t& height) const
    {
        (void)displayIndex;
        (void)width;
        (void)height;
        return false;
    }
    virtual void SelectDisplay(int32_t displayIndex) { (void)displayIndex; }
    /// Whether the window shows stereoscopic output.
    virtual bool IsStereoscopic() const { return false; }
    /// The low-resolution blit value handed to the device when presenting.
    virtual int32_t GetLowResolutionBlitValue() const { return -1; }
    /// Applies a pending resolution or fullscreen request; true when something was applied.
    virtual bool ApplyPendingRequest() { return false; }
    /// The screen orientation asked for (0: none asked) and the current one (1 portrait, 2 upside
    /// down, 3 landscape left, 4 landscape right); a request is the screen manager's to apply.
    virtual int32_t GetRequestedOrientation() const { return 0; }
    virtual int32_t GetOrientation() const { return 0; }
    virtual void RequestOrientation(int32_t orientation) { (void)orientation; }
    /// Makes the current resolution the pending request, so the next frame applies it again.
    virtual void ReapplyResolution() {}
};

/// Installs the screen services (kept, not copied); null restores the neutral ones.
void SetFrameScreenServices(FrameScreenServices* services);
/// The installed services, or the neutral ones.
FrameScreenServices& GetFrameScreenServices();
