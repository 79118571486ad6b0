#pragma once
// Test helper: a drawing check's screenshot against the scene harness's frame of the same picture,
// within a tolerance per channel (1 unless asked) outside the harness's edge mask and at every pixel
// the harness names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"

/// The screenshot `fileName` of `run`, `width` × `height`, against `reference`'s frame and its
/// `checks`. Fewer than `maxMaskedPixels` may be masked, so that most of the picture is compared.
inline void ExpectScreenshotMatchesGfxSceneFrame(const GraphicsDrawingRun& run, const std::string& fileName,
    uint32_t width, uint32_t height, const GfxSceneRun& reference, const std::vector<GfxSceneCheckPixel>& checks,
    uint32_t maxMaskedPixels, int tolerance = 1)
{
    ComparedImage shot;
    ASSERT_TRUE(run.ReadScreenshot(fileName, shot)) << run.Report();
    ASSERT_EQ(shot.width, width);
    ASSERT_EQ(shot.height, height);
    std::string shotPath;
    for (const std::string& path : run.screenshots)
        if (std::filesystem::path(path).filename() == fileName)
            shotPath = path;

    ImageCompareOptions outsideEdges;
    outsideEdges.tolerance = tolerance;
    outsideEdges.maskPath = reference.folder + "/edges.png";
    const ImageCompareResult compared = CompareImageFiles(shotPath, reference.FramePath(), outsideEdges);
    EXPECT_EQ(compared.status, kImagesMatch) << compared.message;
    EXPECT_LT(compared.maskedPixels, maxMaskedPixels);
    for (const GfxSceneCheckPixel& check : checks)
    {
        SCOPED_TRACE(check.node);
        const uint8_t* pixel = shot.Pixel(check.x, check.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int(pixel[channel]), check.rgba[channel], tolerance) << "channel " << channel;
    }
}
