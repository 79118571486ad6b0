// The "xr" scene's splash view (--xr-view splash): the XR splash on the "split" device at the times
// of --clock, before the fade, inside it (3.5 to 4.5 s), after it and once the first scene is let
// in. On GL core, direct and threaded, the frames equal, within 1 per channel, the harness's raw GL
// draws of the quad and its built-in image with matrices of its own; on Vulkan (validation layer
// on) the window after the last time equals the GL frame of that time. The first scene's
// activation is allowed only after the fade, and the splash ends with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// Each half of the window is the region of an eye the mock display's view shows, texel for texel.
constexpr const char* kXRSplashWindowSize = "1764x980";
constexpr int32_t kXRSplashWindowHeight = 980;
// Start, showing (the head followed), half way through the fade, past its end (the root goes),
// and the frame the first scene is let in.
constexpr const char* kXRSplashTimes = "0,2,4,4.6,4.7";
constexpr int32_t kXRSplashFrameCount = 5;

ComparedImage XRSplashFrame(const ComparedImage& stacked, int32_t frame)
{
    ComparedImage one;
    one.width = stacked.width;
    one.height = kXRSplashWindowHeight;
    const size_t rowBytes = size_t(stacked.width) * 4;
    const auto first = stacked.rgba.begin() + std::ptrdiff_t(rowBytes * size_t(frame) * kXRSplashWindowHeight);
    one.rgba.assign(first, first + std::ptrdiff_t(rowBytes * kXRSplashWindowHeight));
    return one;
}

// The splash's course as the log tells it, to t=4 or (throughTheEnd) to t=4.7.
void ExpectXRSplashLog(const GfxSceneRun& run, bool throughTheEnd)
{
    const std::vector<std::string> lines = {
        "xr: device split, active 1, eye textures 1",
        "xr: splash first scene loads asynchronously 1",
        "xr: splash t=0 running 1, visible 1",
        // The eyes come through the camera's intermediate, copied into the scaled eye viewport.
        "xr: splash camera HDR 1, MSAA 1",
        // The built-in 256 x 256 image: the longer side 1.
        "xr: splash quad scale 1 x 1 x 1",
        "xr: splash t=2 running 1, visible 1",
        "xr: splash t=4 running 1, visible 1",
    };
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = run.log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << run.Report();
        at = found == std::string::npos ? at : found;
    }
    if (!throughTheEnd)
    {
        EXPECT_EQ(run.log.find("xr: splash first scene activation allowed"), std::string::npos) << run.Report();
        return;
    }
    // Past the fade the root goes while the scene still waits; it is let in the frame after.
    const size_t hidden = run.log.find("xr: splash t=4.6 running 1, visible 0");
    const size_t allowed = run.log.find("xr: splash first scene activation allowed at t=4.7");
    const size_t ended = run.log.find("xr: splash ended at t=4.7");
    ASSERT_NE(hidden, std::string::npos) << run.Report();
    ASSERT_NE(allowed, std::string::npos) << run.Report();
    ASSERT_NE(ended, std::string::npos) << run.Report();
    EXPECT_LT(hidden, allowed);
    EXPECT_LT(allowed, ended);
    EXPECT_EQ(run.log.find("xr: splash first scene activation allowed", allowed + 1), std::string::npos) << run.Report();
}

TEST(GfxSceneXRSplash, TheSplashOnTheMockDisplayFadesItsQuadAndBackgroundLikeRawDrawsAndLetsTheFirstSceneInAfterTheFade)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string size = kXRSplashWindowSize;
    const std::string splash = std::string(" -vrmode split --xr-view splash --clock ") + kXRSplashTimes;
    ComparedImage glFrames;
    RunGfxSceneInEachThreading("xr", "--device glcore --size " + size + splash, [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectXRSplashLog(run, true);
        ImageCompareOptions withinOne;
        withinOne.tolerance = 1;
        const ImageCompareResult reference = CompareImageFiles(run.FramePath(), run.ReferencePath(), withinOne);
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrames.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrames));
        }
    });
    ASSERT_EQ(glFrames.height, kXRSplashWindowHeight * kXRSplashFrameCount);
    // The frames tell apart: the quad shows before the fade and fades with the background; past
    // it nothing of either is left. Following a head that does not turn keeps the quad where it was.
    ImageCompareOptions withinOne;
    withinOne.tolerance = 1;
    const ComparedImage start = XRSplashFrame(glFrames, 0);
    const ImageCompareResult followed = CompareImages(start, XRSplashFrame(glFrames, 1), withinOne);
    EXPECT_EQ(followed.status, kImagesMatch) << "the quad moved while the head stood still: " << followed.message;
    EXPECT_NE(CompareImages(start, XRSplashFrame(glFrames, 2), withinOne).status, kImagesMatch);
    const ComparedImage after = XRSplashFrame(glFrames, 3);
    for (size_t at = 0; at < after.rgba.size(); at += 4)
        ASSERT_EQ(after.rgba[at] + after.rgba[at + 1] + after.rgba[at + 2], 0) << "the splash left something at byte " << at;

    // Vulkan: the window after the fading frame, and after the frame the first scene was let in.
    struct VulkanRun
    {
        const char* threading;
        const char* times;
        int32_t frame;
    };
    for (const VulkanRun& vulkan : {VulkanRun{"direct", "0,2,4", 2}, VulkanRun{"mt", kXRSplashTimes, 4}})
    {
        SCOPED_TRACE(vulkan.threading);
        const GfxSceneRun run = RunGfxScene("xr", "--device vulkan --size " + size + " --window " + size +
            " -vrmode split --xr-view splash --clock " + vulkan.times + " --threading " + vulkan.threading);
        ASSERT_EQ(run.status, 0) << run.Report();
        ExpectXRSplashLog(run, vulkan.frame == kXRSplashFrameCount - 1);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(run, XRSplashFrame(glFrames, vulkan.frame)));
    }
}
} // namespace
