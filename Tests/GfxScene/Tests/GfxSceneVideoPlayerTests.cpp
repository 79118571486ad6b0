// The "video-player" scene: VideoPlayer components play a 320 x 240 WebM clip on a clock the scene
// sets, into a 640 x 360 render texture (fit inside: 480 x 360 centred, black at the sides) and onto
// a camera's far plane (fit inside, over the camera's background) and near plane (stretch, alpha
// 0.5, drawn after everything), on GL core in every threading and on Vulkan (validation layer on),
// direct and threaded. At 0, 0.5 and 1 s the targets show frames 0, 15 and 30, each within 3 per
// channel of libvpx's decode of that frame converted by libyuv, scaled bilinearly and blended on
// the CPU, the same bytes in every run; the render-texture player announces itself started and
// prepared, and gives its pooled output back at stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr const char* kVideoPlayerSceneSize = "1280x1080";

void ExpectVideoPlayerRun(const GfxSceneRun& run)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    for (const char* shown : {"video-player: t=0.000 frame 0, time 0.000", "video-player: t=0.500 frame 15, time 0.500",
             "video-player: t=1.000 frame 30, time 1.000"})
        EXPECT_NE(run.log.find(shown), std::string::npos) << shown << "\n" << run.Report();
    // A target of another size than the video: the video goes through a pooled texture of its own size.
    EXPECT_NE(run.log.find("video-player: output is not the target, 320x240"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("video-player: after stop the output is released"), std::string::npos) << run.Report();
    // The far plane goes before the camera's opaque objects; a near plane that shows through, after all.
    EXPECT_NE(run.log.find("video-player: camera hooks: far plane kind 0, near plane kind 2"), std::string::npos) << run.Report();
    // Waiting for the first frame: started in the update after play, and again with prepare-completed
    // in the update that finds the player prepared.
    EXPECT_NE(run.log.find("video-player: events: started, started, prepare-completed\n"), std::string::npos) << run.Report();
    ImageCompareOptions options;
    // libyuv's blue coefficient of 2.0 against the decode shader's 2.017 reaches 3 where blue nearly
    // saturates (as in the video-decode scene); the scaling adds nothing beyond it.
    options.tolerance = 3;
    const ImageCompareResult reference = CompareImageFiles(run.FramePath(), run.ReferencePath(), options);
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
}

TEST(GfxSceneVideoPlayer, PlayersDrawTheClockSelectedFramesIntoATextureAndOnACamerasPlanesOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    RunGfxSceneInEachThreading("video-player", std::string("--device glcore --size ") + kVideoPlayerSceneSize, ExpectVideoPlayerRun);
    std::vector<GfxSceneRun> runs;
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        runs.push_back(RunGfxScene("video-player", std::string("--device vulkan --size ") + kVideoPlayerSceneSize + " --window "
            + kVideoPlayerSceneSize + " --threading " + threading));
        const GfxSceneRun& vulkan = runs.back();
        ExpectVideoPlayerRun(vulkan);
        EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
        EXPECT_EQ(vulkan.log.find("VULKAN DEBUG:"), std::string::npos) << vulkan.Report();
    }
    // The threaded device records what the direct one draws: the same bytes.
    const ImageCompareResult same = CompareImageFiles(runs[0].FramePath(), runs[1].FramePath(), ImageCompareOptions {});
    EXPECT_EQ(same.status, kImagesMatch) << same.message;
    if (!::testing::Test::HasFailure())
        for (const GfxSceneRun& run : runs)
            RemoveGfxSceneRun(run);
}
} // namespace
