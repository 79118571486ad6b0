// The "particles" scene: two particle systems simulated from fixed seeds, one drawn as
// view-aligned billboards and one stretched along the motion, built in the camera's one particle
// geometry batch and drawn through their render nodes, on GL core and Vulkan (validation layer
// on), direct and threaded, with 0, 1, 3 and 7 job workers: both systems' 150 particles share the
// batch's chunk, the second after the first's 152 reserved particles; the frame equals, outside
// the pixels next to quad edges, the quads the scene works out in double precision from the
// particles read back from the storage; and every worker count gives the same frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// Pixels the particles light: a frame with fewer drew nearly nothing, and a black reference would
// match it.
constexpr uint64_t kMinimumLitPixels = 2000;

uint64_t LitPixels(const ComparedImage& frame)
{
    uint64_t lit = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
        {
            const uint8_t* pixel = frame.Pixel(x, y);
            lit += (pixel[0] | pixel[1] | pixel[2]) != 0 ? 1 : 0;
        }
    return lit;
}

void ExpectSceneParticlesRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // A burst of 140 and ten a second for one second: 150 each, none dead after 1 of 5 seconds.
    EXPECT_EQ(GfxSceneLogLine(run.log, "particles: counts "), "150 150") << run.Report();
    // 150 particles reserve 38 groups of four, 16 vertices of 36 bytes each.
    EXPECT_EQ(GfxSceneLogLine(run.log, "particles: offsets "), "0 21888, one chunk 1") << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    EXPECT_GE(LitPixels(frame), kMinimumLitPixels);
}

TEST(GfxSceneParticles, BillboardsAndStretchedParticlesDrawTheQuadsOfTheirStoredParticlesOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("particles", "--device glcore --size 640x480", [&](const GfxSceneRun& run) {
        ExpectSceneParticlesRun(run, "QueltGfxScene: status 0, 0 GL errors");
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    RunGfxSceneInEachThreading("particles", "--device vulkan --size 640x480 --window 640x480", [&](const GfxSceneRun& run) {
        ExpectSceneParticlesRun(run, "QueltGfxScene: status 0, 0 validation messages");
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        EXPECT_TRUE(frame.rgba == glFrame.rgba) << "the Vulkan frame differs from the GL frame";
    });
}

TEST(GfxSceneParticles, EveryJobWorkerCountDrawsTheSameFrame)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage first;
    for (const char* workers : {"0", "1", "3", "7"})
    {
        SCOPED_TRACE(workers);
        const GfxSceneRun run = RunGfxScene("particles", std::string("--device glcore --size 640x480 --job-workers ") + workers);
        ASSERT_NO_FATAL_FAILURE(ExpectSceneParticlesRun(run, "QueltGfxScene: status 0, 0 GL errors"));
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        if (first.rgba.empty())
            first = frame;
        else
            EXPECT_TRUE(frame.rgba == first.rgba) << "the frame differs from the one with 0 workers";
    }
}
// A size-2 particle on a 64 x 64 target at 16 pixels a unit: the 32 x 32 pixel square around the
// centre shows the texture at the corners' coordinates ((0, 1) top left ... (0, 0) bottom left),
// its middle the coordinates (0.5, 0.5), and every other pixel the clear colour.
void ExpectSceneParticlesUVRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "particles-uv: count "), "1") << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_EQ(frame.width, 64u);
    ASSERT_EQ(frame.height, 64u);
    // Rows top first: the top-left pixel of the square is texel (0, 31), the bottom-right (31, 0).
    EXPECT_EQ(frame.Pixel(16, 16)[0], 4);
    EXPECT_EQ(frame.Pixel(16, 16)[1], 252);
    EXPECT_EQ(frame.Pixel(47, 47)[0], 252);
    EXPECT_EQ(frame.Pixel(47, 47)[1], 4);
    unsigned centre[2] = {0, 0};
    uint64_t lit = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            const uint8_t* pixel = frame.Pixel(x, y);
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            lit += (pixel[0] | pixel[1] | pixel[2]) != 0 ? 1 : 0;
            if (!inside && (pixel[0] | pixel[1] | pixel[2]) != 0)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << " outside the square is not the clear colour";
                return;
            }
            if ((x == 31 || x == 32) && (y == 31 || y == 32))
            {
                centre[0] += pixel[0];
                centre[1] += pixel[1];
            }
        }
    EXPECT_EQ(lit, 32u * 32u);
    EXPECT_EQ(centre[0] / 4, 128u) << "u at the centre";
    EXPECT_EQ(centre[1] / 4, 128u) << "v at the centre";
}

TEST(GfxSceneParticles, ASizeTwoParticleCoversItsPixelSquareWithItsTextureCoordinatesOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("particles-uv", "--device glcore --size 64x64", [&](const GfxSceneRun& run) {
        ExpectSceneParticlesUVRun(run, "QueltGfxScene: status 0, 0 GL errors");
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    RunGfxSceneInEachThreading("particles-uv", "--device vulkan --size 64x64 --window 64x64", [&](const GfxSceneRun& run) {
        ExpectSceneParticlesUVRun(run, "QueltGfxScene: status 0, 0 validation messages");
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        EXPECT_TRUE(frame.rgba == glFrame.rgba) << "the Vulkan frame differs from the GL frame";
    });
}
} // namespace
