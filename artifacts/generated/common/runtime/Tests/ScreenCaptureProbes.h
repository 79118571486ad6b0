#pragma once
// Test helper: pixels a drawing check's capture must show, named by viewport points, and the
// captures of one check on several devices against the first of them. ProbedDrawingRunTest runs
// a check that holds its frame (PlayerHeldWindow.h) on OpenGL and Vulkan, direct and threaded,
// and checks its screenshot and the window's contents so.
//
//     class LateEventsDrawing : public ProbedDrawingRunTest {};
//     const ScreenCaptureProbe probes[] = {{"the cube", 0.5, 0.5, {230, 77, 51}}};
//     ExpectCheckShowsProbesOnEachDevice("LateEvents", "checks/lateevents", probes);
//
// Test thread.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"
#include "artifacts/generated/common/runtime/Tests/PlayerHeldWindow.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

/// A viewport point (x right, y up, 0 to 1) and the colour in bytes the capture shows there.
struct ScreenCaptureProbe
{
    const char* name;
    double x, y;
    int rgb[3];
};

/// Each probe's pixel (rows of the capture top first) within 3 per channel of its colour.
inline void ExpectScreenCaptureProbes(const ComparedImage& capture, std::span<const ScreenCaptureProbe> probes)
{
    ASSERT_GT(capture.width, 0u);
    ASSERT_GT(capture.height, 0u);
    for (const ScreenCaptureProbe& probe : probes)
    {
        const uint32_t x = uint32_t(probe.x * capture.width);
        const uint32_t y = capture.height - 1 - uint32_t(probe.y * capture.height);
        const uint8_t* pixel = capture.Pixel(x, y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int(pixel[channel]), probe.rgb[channel], 3)
                << probe.name << " at " << x << ", " << y << " (top row 0) reads " << int(pixel[0]) << " " << int(pixel[1]) << " "
                << int(pixel[2]) << ", channel " << channel;
    }
}

/// The first call keeps `capture` in `first`; later ones expect it of the same size and within 2
/// per channel at every pixel.
inline void ExpectScreenCaptureMatches(const ComparedImage& capture, ComparedImage& first)
{
    if (first.rgba.empty())
    {
        first = capture;
        return;
    }
    ASSERT_EQ(capture.width, first.width);
    ASSERT_EQ(capture.height, first.height);
    int largest = 0;
    for (size_t index = 0; index < capture.rgba.size(); ++index)
        if (index % 4 != 3)
            largest = std::max(largest, std::abs(int(capture.rgba[index]) - int(first.rgba[index])));
    EXPECT_LE(largest, 2) << "the capture differs from the first run's by more than 2 in a channel";
}

class ProbedDrawingRunTest : public GraphicsBindingDrawingRunTest
{
protected:
    /// The drawing check `check` (run when the resource `markerPath` is there; it captures
    /// "<check>.png", then holds the frame) in a `width` x `height` window on each device and
    /// threading of kDrawingDeviceRuns: it passes, and its screenshot and the window's contents
    /// show the probes and are within 2 per channel of the first run's screenshot.
    void ExpectCheckShowsProbesOnEachDevice(const std::string& check, const std::string& markerPath,
        std::span<const ScreenCaptureProbe> probes, int width = 320, int height = 240)
    {
        ComparedImage first;
        for (const DrawingDeviceRun& kind : kDrawingDeviceRuns)
        {
            SCOPED_TRACE(kind.name);
            const std::string name = check + "-" + kind.name;
            PlayerHeldWindow held(check, RunFolder(name));
            const GraphicsDrawingRun run = RunDrawingChecks(name, kind.device,
                [&](SampleGameOptions& options) { options.resources.push_back({markerPath, check}); }, width, height,
                {kind.threading}, held.Watcher());
            ExpectEveryDrawingCheckPassed(run);
            EXPECT_NE(run.log.find("\nPASS " + check + "\n"), std::string::npos) << run.Report();
            ComparedImage capture;
            ASSERT_TRUE(run.ReadScreenshot(check + ".png", capture)) << run.Report();
            {
                SCOPED_TRACE("the screenshot");
                ExpectScreenCaptureProbes(capture, probes);
                ExpectScreenCaptureMatches(capture, first);
            }
            ASSERT_TRUE(held.read) << held.error << "\n" << run.Report();
            SCOPED_TRACE("the window");
            ExpectScreenCaptureProbes(held.image, probes);
            ExpectScreenCaptureMatches(held.image, first);
        }
    }
};
