/*
 * Stands in for the device, screen and rendering services with three fakes that do no real work.
 * Public fields hold the answers a test wants the queries to give, and commands append a line of
 * text to the FrameEvents list passed to the constructor. When all three fakes get the same list,
 * their calls form one sequence. Queries and ApplyPendingRequest add no line, so a test sees their
 * effect only through the commands that follow.
 */
#pragma once
// Fakes of the seams the player's slot bodies call, each writing what was asked of it into one
// shared event list ("begin", "present -1", "cameras 0" ...), so a test reads the frame's
// device, screen and rendering calls in their order.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"

using FrameEvents = std::vector<std::string>;

class FakeFrameDevice final : public FrameDeviceServices
{
public:
    explicit FakeFrameDevice(FrameEvents& events) : m_Events(events) {}

    bool valid = true;
    // The value RecoverInvalidState copies into valid. While it is false the device stays invalid,
    // and each further attempt adds another "recover" line.
    bool recovers = false;
    // BeginFrame and EndFrame set this, so IsInsideFrame follows the calls made. A test can also
    // set it beforehand to start inside an open frame.
    bool insideFrame = false;
    int32_t presentMode = 0;
    int32_t maxVSyncCount = 0;
    bool wantsFrameNumbers = false;
    bool sRGBWrite = true;
    bool needsLowResolutionBlit = false;

    bool HasDevice() const override { return true; }
    bool IsInValidState() const override { return valid; }
    bool RecoverInvalidState() override
    {
        Add("recover");
        valid = recovers;
        return valid;
    }
    bool IsInsideFrame() const override { return insideFrame; }
    void BeginFrame() override
    {
        insideFrame = true;
        Add("begin");
    }
    void EndFrame() override
    {
        insideFrame = false;
        Add("end");
    }
    void Present(int32_t lowResolutionBlit) override { Add("present " + std::to_string(lowResolutionBlit)); }
    int32_t GetPresentMode() const override { return presentMode; }
    void SaveFrameStats() override { Add("save stats"); }
    void ResetFrameStats() override { Add("stats"); }
    void BeginFrameStats() override { Add("start stats"); }
    void EndOfFrameUpkeep() override { Add("upkeep"); }
    bool WantsFrameNumbers() const override { return wantsFrameNumbers; }
    void SetFrameNumber(uint64_t frameNumber) override { Add("frame number " + std::to_string(frameNumber)); }
    bool GetSRGBWrite() const override { return sRGBWrite; }
    // Stores the value as well as logging it, so a caller that reads GetSRGBWrite first and
    // restores it later gets true state back. A line is added even when the value does not change.
    void SetSRGBWrite(bool enabled) override
    {
        sRGBWrite = enabled;
        Add(enabled ? "srgb on" : "srgb off");
    }
    // Worded differently from the "screen display" line of FakeFrameScreen, since both fakes can
    // write to one list and a test must tell the two selections apart.
    void SelectDisplay(int32_t displayIndex) override { Add("device display " + std::to_string(displayIndex)); }
    void SetStereoTarget(int32_t target) override { Add("stereo " + std::to_string(target)); }
    int32_t GetMaxVSyncCount() const override { return maxVSyncCount; }
    bool PresentNeedsLowResolutionBlit() const override { return needsLowResolutionBlit; }

private:
    void Add(std::string event) { m_Events.push_back(std::move(event)); }
    // Held by reference, so the list must outlive the fake.
    FrameEvents& m_Events;
};

class FakeFrameScreen final : public FrameScreenServices
{
public:
    explicit FakeFrameScreen(FrameEvents& events) : m_Events(events) {}

    int32_t refreshRate = 60;
    int32_t width = 640;
    int32_t height = 480;
    // One flag per display: the size is the display count and each element says whether that
    // display is active. {true, false} means two displays with only display 0 active.
    std::vector<bool> activeDisplays{true};
    bool stereoscopic = false;
    int32_t lowResolutionBlit = 7;
    bool pendingRequest = false;

    int32_t GetCurrentRefreshRate() const override { return refreshRate; }
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    void SetPointerInsideWindow(bool inside) override { m_Events.push_back(inside ? "pointer inside" : "pointer outside"); }
    int32_t GetDisplayCount() const override { return static_cast<int32_t>(activeDisplays.size()); }
    // The index is not checked, so it must lie from 0 to GetDisplayCount() - 1.
    bool IsDisplayActive(int32_t displayIndex) const override { return activeDisplays[displayIndex]; }
    void SelectDisplay(int32_t displayIndex) override { m_Events.push_back("screen display " + std::to_string(displayIndex)); }
    bool IsStereoscopic() const override { return stereoscopic; }
    int32_t GetLowResolutionBlitValue() const override { return lowResolutionBlit; }
    bool ApplyPendingRequest() override
    {
        // The request is used up by the call: with pendingRequest set, the first call returns true
        // and the next returns false.
        const bool applied = pendingRequest;
        pendingRequest = false;
        return applied;
    }

private:
    FrameEvents& m_Events;
};

class FakeFrameRendering final : public FrameRenderingServices
{
public:
    explicit FakeFrameRendering(FrameEvents& events) : m_Events(events) {}

    bool motionVectors = false;

    void ReleaseUnusedTemporaryRenderTextures(int32_t frames) override { Add("release textures " + std::to_string(frames)); }
    bool AnyCameraRendersMotionVectors() const override { return motionVectors; }
    void AdvanceMotionVectorFrame() override { Add("motion vectors"); }
    void UpdateCustomRenderTextures() override { Add("custom textures"); }
    void RenderOffscreenCameras() override { Add("offscreen cameras"); }
    void SetBackBufferActive() override { Add("back buffer"); }
    void RenderCameras(int32_t displayIndex) override { Add("cameras " + std::to_string(displayIndex)); }
    void FinishCameraRendering() override { Add("cameras finished"); }
    void DrawSplashScreenOverlay() override { Add("splash"); }
    void ClearIntermediateRenderers() override { Add("clear intermediate"); }
    void ProcessPendingScreenshot() override { Add("screenshot"); }

private:
    void Add(std::string event) { m_Events.push_back(std::move(event)); }
    FrameEvents& m_Events;
};
