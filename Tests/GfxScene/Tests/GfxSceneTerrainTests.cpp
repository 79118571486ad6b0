// The "terrain" scene: the sample game's terrain level drawn by the harness on GL core and on
// Vulkan (validation layer on), direct and threaded, its frame checked in the harness against the
// level's CPU references (splat probes, tree windows, grass range). Each threaded frame equals the
// direct one byte for byte; the two devices' frames agree within 2 per channel outside both frames'
// edge bands (edges.png: the outlines and the patch borders).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr int kTerrainDeviceTolerance = 2;

struct TerrainSceneFrame
{
    ComparedImage frame;
    ComparedImage edges;
};

void ReadTerrainSceneFrame(const GfxSceneRun& run, TerrainSceneFrame& out)
{
    std::string error;
    ASSERT_TRUE(ReadPngImage(run.FramePath(), out.frame, error)) << error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", out.edges, error)) << error;
    ASSERT_EQ(out.frame.rgba.size(), out.edges.rgba.size());
}
} // namespace

TEST(GfxSceneTerrain, TheLevelMatchesItsReferencesOnGLAndVulkanInEachThreadingAndTheDevicesAgreeOutsideTheEdges)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    struct Device
    {
        const char* arguments;
        const char* statusLine;
    };
    const Device devices[] = {
        {"--device glcore --size 640x480", "QueltGfxScene: status 0, 0 GL errors"},
        {"--device vulkan --size 640x480 --window 640x480", "QueltGfxScene: status 0, 0 validation messages"},
    };
    TerrainSceneFrame direct[2];
    for (size_t d = 0; d < 2; ++d)
    {
        SCOPED_TRACE(devices[d].arguments);
        RunGfxSceneInEachThreading("terrain", devices[d].arguments, [&](const GfxSceneRun& run) {
            ASSERT_EQ(run.status, 0) << run.Report();
            EXPECT_NE(run.log.find(devices[d].statusLine), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            EXPECT_EQ(GfxSceneLogLine(run.log, "terrain: reference failures "), "0") << run.Report();
            if (direct[d].frame.rgba.empty())
            {
                ASSERT_NO_FATAL_FAILURE(ReadTerrainSceneFrame(run, direct[d]));
            }
        });
        if (HasFatalFailure())
            return;
    }
    ASSERT_EQ(direct[0].frame.rgba.size(), direct[1].frame.rgba.size());
    uint64_t compared = 0, differing = 0;
    std::string first;
    const ComparedImage& gl = direct[0].frame;
    const ComparedImage& vulkan = direct[1].frame;
    for (uint32_t y = 0; y < gl.height; ++y)
        for (uint32_t x = 0; x < gl.width; ++x)
        {
            if (direct[0].edges.Pixel(x, y)[0] != 0 || direct[1].edges.Pixel(x, y)[0] != 0)
                continue;
            ++compared;
            const uint8_t* a = gl.Pixel(x, y);
            const uint8_t* b = vulkan.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > kTerrainDeviceTolerance)
                {
                    if (differing++ == 0)
                        first = "first at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(a[0]) + " " +
                            std::to_string(a[1]) + " " + std::to_string(a[2]) + " against " + std::to_string(b[0]) + " " +
                            std::to_string(b[1]) + " " + std::to_string(b[2]);
                    break;
                }
        }
    // The bands cover the outlines only: most of the frame is ground away from them.
    EXPECT_GT(compared, uint64_t(gl.width) * gl.height / 3);
    EXPECT_EQ(differing, 0u) << first;
}

// A refused run fails with its reason and leaves the harness's own settings for the harness to
// destroy (the scene's clean-up once destroyed them too, and the harness crashed on its way out).
TEST(GfxSceneTerrain, ARefusedSizeOrDeviceFailsWithItsReasonAndNoCrash)
{
    const struct
    {
        const char* arguments;
        const char* reason;
    } cases[] = {
        {"--device glcore --size 64x64", "terrain: the level's references are for 640x480 (--size)"},
        {"--device gles2 --size 640x480", "terrain: the level's shaders are desktop GLSL and SPIR-V; run it on glcore or vulkan"},
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE(refused.arguments);
        const GfxSceneRun run = RunGfxScene("terrain", refused.arguments);
        EXPECT_EQ(run.status, 2) << run.Report();
        EXPECT_NE(run.log.find(refused.reason), std::string::npos) << run.Report();
    }
}
