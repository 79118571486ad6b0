// The "lines" scene: four line renderers' strips (24- and 52-byte vertices) built by the camera's
// one geometry batch and drawn through their render nodes, on GL core and Vulkan (validation
// layer on), direct and threaded: they share the batch's chunk, the lit line starting at the end
// before it rounded up to a multiple of 52; a trail follows an object moved for one second; the
// three unlit lines' nodes are drawn by one device call; on GL the frame equals the raw GL drawing
// of the same strips exactly, on Vulkan it equals the GL frame; and on both it shows the
// red-to-blue, green, cyan and yellow bands and the magenta corner line with its mitred joint and
// round caps, as the scene works their geometry out without the builder, outside the pixels next
// to their edges, the first band's end pixels in its end colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// The red-to-blue band covers rows 235-244 (rows top first), columns 100-539.
constexpr uint32_t kBandRow = 239;
constexpr uint32_t kBandFirstColumn = 100;
constexpr uint32_t kBandLastColumn = 539;

void ExpectPixelNear(const ComparedImage& frame, uint32_t x, uint32_t y, const int rgb[3], int tolerance)
{
    const uint8_t* pixel = frame.Pixel(x, y);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LE(std::abs(int(pixel[channel]) - rgb[channel]), tolerance)
            << "pixel " << x << ", " << y << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
}

void ExpectSceneLinesRun(const GfxSceneRun& run, const char* statusLine, const char* statsLine, const char* bandsName)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // The red-to-blue line's 4 vertices of 24 bytes, the cyan line's after them, the corner line's
    // 30 (6 for its points, 12 for each cap) after those, then 912 rounded up to 936 for the lit line.
    EXPECT_EQ(GfxSceneLogLine(run.log, "lines: offsets "), "0 936 96 192, one chunk 1") << run.Report();
    // One second of points ten times a second, the first still live at exactly its lifetime.
    EXPECT_NE(run.log.find("lines: trail 11 points\n"), std::string::npos) << run.Report();
    // Runs of unlit lines, the lit line and the trail: one call each, a range per node.
    EXPECT_EQ(GfxSceneLogLine(run.log, "lines: stats "), statsLine) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneImagesMatchOutsideEdges(run, "frame.png", bandsName));
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    const int red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    ExpectPixelNear(frame, kBandFirstColumn, kBandRow, red, 2);
    ExpectPixelNear(frame, kBandLastColumn, kBandRow, blue, 2);
}

TEST(GfxSceneLines, LinesOfBothStridesShareTheBatchRunsDrawInOneCallAndATrailFollowsItsObjectOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("lines", "--device glcore --size 640x480", [&](const GfxSceneRun& run) {
        // The GL device counts a call once and a batch per range.
        ExpectSceneLinesRun(run, "QueltGfxScene: status 0, 0 GL errors", "draw calls 3 batches 5", "bands.png");
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << "against the raw GL drawing of the same strips: " << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    RunGfxSceneInEachThreading("lines", "--device vulkan --size 640x480 --window 640x480", [&](const GfxSceneRun& run) {
        // The Vulkan device counts a call per range and a batch per call.
        ExpectSceneLinesRun(run, "QueltGfxScene: status 0, 0 validation messages", "draw calls 5 batches 3", "reference.png");
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        EXPECT_TRUE(frame.rgba == glFrame.rgba) << "the Vulkan frame differs from the GL frame";
    });
}
} // namespace
