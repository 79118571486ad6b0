#pragma once
// What the frame needs of the graphics device layer, which sits above the player: the device's
// state, its frame bracket, presenting, and the few settings the render slot switches. The device
// layer installs its object when the device is made and removes it when the device goes; until
// then the neutral answers below hold (no device: nothing is valid, rendering and presenting are
// skipped). Main thread.
#include <cstdint>

class FrameDeviceServices
{
public:
    constexpr FrameDeviceServices() = default;
    constexpr virtual ~FrameDeviceServices() = default;

    /// True while a device exists (false for the neutral services).
    virtual bool HasDevice() const { return false; }
    /// Whether the device can draw; a lost device cannot.
    virtual bool IsInValidState() const { return false; }
    /// Tries to bring a lost device back; true when it is valid again.
    virtual bool RecoverInvalidState() { return false; }
    /// Whether a frame has begun and not yet ended.
    virtual bool IsInsideFrame() const { return false; }
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    /// Shows the back buffer; `lowResolutionBlit` is the screen's blit value or -1.
    virtual void Present(int32_t lowResolutionBlit) { (void)lowResolutionBlit; }
    /// 0: presents deferred, at the start of the next frame; 1: presents at the frame's end.
    virtual int32_t GetPresentMode() const { return 0; }
    /// Keeps the statistics of the frame that has just finished in the device's saved copy, for
    /// readers during the next frame: the reset that follows clears only the current ones.
    virtual void SaveFrameStats() {}
    virtual void ResetFrameStats() {}
    /// Starts collecting the next frame's statistics: the devices count draws only while they
    /// are collected.
    virtual void BeginFrameStats() {}
    /// The device's own upkeep when a frame has been rendered.
    virtual void EndOfFrameUpkeep() {}
    /// Whether the device wants the frame counter handed to it.
    virtual bool WantsFrameNumbers() const { return false; }
    virtual void SetFrameNumber(uint64_t frameNumber) { (void)frameNumber; }
    virtual bool GetSRGBWrite() const { return false; }
    virtual void SetSRGBWrite(bool enabled) { (void)enabled; }
    virtual void SelectDisplay(int32_t displayIndex) { (void)displayIndex; }
    /// Switches the stereo target (1 the second eye's overlay pass, 0 back).
    virtual void SetStereoTarget(int32_t target) { (void)target; }
    /// The largest vertical-sync count the swap interval supports.
    virtual int32_t GetMaxVSyncCount() const { return 0; }
    /// Whether presenting needs the screen's low-resolution blit value.
    virtual bool PresentNeedsLowResolutionBlit() const { return false; }
};

/// Installs the device's services (kept, not copied); null restores the neutral ones.
void SetFrameDeviceServices(FrameDeviceServices* services);
/// The installed services, or the neutral ones.
FrameDeviceServices& GetFrameDeviceServices();
