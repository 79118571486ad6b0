#pragma once
// The frame's screen questions answered by the Linux screen manager and the display table. Every
// answer is read from the live state at the time of the call, so a screen manager created, resized
// or replaced after installation is seen at once; without a screen manager the neutral answers
// hold. Main thread.
#include "Runtime/Player/Loop/FrameScreenServices.h"

class LinuxFrameScreenServices final : public FrameScreenServices
{
public:
    /// The refresh rate of the screen manager's current resolution.
    int32_t GetCurrentRefreshRate() const override;
    int32_t GetScreenWidth() const override;
    int32_t GetScreenHeight() const override;
    void SetPointerInsideWindow(bool inside) override;
    /// The display table's count; 1 while it is empty (the main display always exists).
    int32_t GetDisplayCount() const override;
    bool IsDisplayActive(int32_t displayIndex) const override;
    /// Display 0 renders at the screen manager's size, even before the table is filled.
    bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& width, int32_t& height) const override;
    /// Tells the screen manager the cameras of that display render next.
    void SelectDisplay(int32_t displayIndex) override;
    bool IsStereoscopic() const override;
    bool ApplyPendingRequest() override;
    int32_t GetRequestedOrientation() const override;
    int32_t GetOrientation() const override;
    void RequestOrientation(int32_t orientation) override;
    void ReapplyResolution() override;
};

/// The instance the platform installs at start-up.
LinuxFrameScreenServices& GetLinuxFrameScreenServices();
