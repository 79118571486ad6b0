// The "video-decode" scene: WebM clips (320 x 240, the odd 321 x 241, and one with alpha in block
// additions) decoded through the memory output, uploaded into the plane textures and converted by
// the decode passes of "Hidden/VideoDecode", on GL core in every threading and on Vulkan (validation
// layer on), direct and threaded. Every frame is within 3 per channel of libvpx's own decode of the
// same packets converted by libyuv (the alpha clip: composed by the scene's own evaluation of the
// formula); libyuv's blue coefficient of 2.0 against the formula's 2.017 reaches 3 where blue
// nearly saturates. A shader without "Flip_RGBASplit_To_RGBA" is reported for that pass alone, once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr const char* kVideoDecodeSceneSize = "963x723";

size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

void ExpectVideoDecodeRun(const GfxSceneRun& run)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_EQ(CountOccurrences(run.log, "Could not find video decode shader pass"), 1u) << run.Report();
    EXPECT_EQ(CountOccurrences(run.log, "Could not find video decode shader pass Flip_RGBASplit_To_RGBA in shader "
                                        "Test/VideoDecodeWithoutSplit"),
        1u)
        << run.Report();
    EXPECT_NE(run.log.find("video-decode: without split: 6 of 7 passes, split refused, flip drawn"), std::string::npos)
        << run.Report();
    EXPECT_NE(run.log.find("video-decode: third texture kept by the flip, taken by the three-plane pass"), std::string::npos)
        << run.Report();
    EXPECT_EQ(run.log.find("catch-up seeks"), std::string::npos) << run.Report();
    // The present's cost is reported, not judged: it depends on the machine.
    EXPECT_NE(run.log.find("video-decode: 321x241 present "), std::string::npos) << run.Report();
    ImageCompareOptions options;
    options.tolerance = 3;
    const ImageCompareResult reference = CompareImageFiles(run.FramePath(), run.ReferencePath(), options);
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
}

TEST(GfxSceneVideoDecode, DecodedFramesThroughThePlaneTexturesMatchLibvpxAndLibyuvOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    RunGfxSceneInEachThreading("video-decode", std::string("--device glcore --size ") + kVideoDecodeSceneSize, ExpectVideoDecodeRun);
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("video-decode", std::string("--device vulkan --size ") + kVideoDecodeSceneSize
                + " --window " + kVideoDecodeSceneSize + " --threading " + threading);
        ExpectVideoDecodeRun(vulkan);
        EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
        EXPECT_EQ(vulkan.log.find("VULKAN DEBUG:"), std::string::npos) << vulkan.Report();
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(vulkan);
    }
}
} // namespace
