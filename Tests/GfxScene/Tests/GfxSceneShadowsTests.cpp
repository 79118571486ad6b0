// The "shadows" scene: a ground and a cube drawn by the camera's forward loop under a directional
// light (four cascades, stable fit), a point light and a spot light, each in its own colour
// channel, on GL core direct and threaded (each threaded frame equal to the direct one) and on
// Vulkan with the validation layer (direct, threaded, and with native jobs drawing the shadow
// casters on job devices); "shadows-close-fit" the same with the cascades fitted closely. For each light, at least 99.5% of the ground pixels away from
// every outline of the harness's ray-test answer show that light lit or shadowed as the answer
// says; the pool holds the three "Shadowmap" textures at their sizes and formats; the directional
// light's atlas has all four cascade tiles drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr double kShadowsAgreement = 0.995;
// Each light must be seen both ways over enough of the ground that a shadow in the wrong place
// or missing altogether cannot pass.
constexpr uint64_t kShadowsLeastPixelsEachWay = 500;
// Of a 1024 x 1024 atlas tile, the least texels a cascade that holds the ground draws.
constexpr uint64_t kShadowsLeastTileTexels = 1024 * 1024 / 4 / 10;

void ExpectShadowsChannels(const GfxSceneRun& run)
{
    ComparedImage frame, reference, edges;
    ASSERT_NO_FATAL_FAILURE(ReadGfxSceneImagesAndEdges(run, "frame.png", "reference.png", frame, reference, edges));
    const char* const lights[3] = {"directional (red)", "point (green)", "spot (blue)"};
    for (int channel = 0; channel < 3; ++channel)
    {
        uint64_t compared = 0, agreeing = 0, lit = 0;
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x)
            {
                if (edges.Pixel(x, y)[0] != 0)
                    continue;
                // The channels are 0.1 unlit and 0.9 lit: the middle tells them apart.
                const bool expected = reference.Pixel(x, y)[channel] > 128;
                ++compared;
                lit += expected ? 1 : 0;
                agreeing += (frame.Pixel(x, y)[channel] > 128) == expected ? 1 : 0;
            }
        SCOPED_TRACE(lights[channel]);
        EXPECT_GE(lit, kShadowsLeastPixelsEachWay);
        EXPECT_GE(compared - lit, kShadowsLeastPixelsEachWay);
        EXPECT_GE(double(agreeing), kShadowsAgreement * double(compared)) << agreeing << " of " << compared << " ground pixels agree";
    }
}

void ExpectShadowsAtlas(const GfxSceneRun& run)
{
    ComparedImage atlas;
    std::string error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/shadow_atlas.png", atlas, error)) << error;
    ASSERT_EQ(atlas.width, 1024u);
    ASSERT_EQ(atlas.height, 1024u);
    uint64_t drawn[4] = {};
    for (uint32_t y = 0; y < atlas.height; ++y)
        for (uint32_t x = 0; x < atlas.width; ++x)
            drawn[(y * 2 / atlas.height) * 2 + x * 2 / atlas.width] += atlas.Pixel(x, y)[0] != 0 ? 1 : 0;
    for (int tile = 0; tile < 4; ++tile)
        EXPECT_GE(drawn[tile], kShadowsLeastTileTexels) << "atlas tile " << tile << " (rows top first)";
}

void ExpectShadowsRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // At 256 x 256: the directional light's map is 3.8 x 256 = 972 up to a power of two, 1024
    // square for its 2 x 2 cascade tiles; the spot light's, whose screen rectangle is the whole
    // view, twice the view, 512; the point light's cube the view's size, 256. The 2D maps take the
    // native shadow-map format (3) and the cube distances in one float channel (14), all over
    // 16-bit depth (1).
    for (const char* map : {"shadows: \"Shadowmap\" 1024x1024 colour 3 depth 1 dimension 2",
             "shadows: \"Shadowmap\" 512x512 colour 3 depth 1 dimension 2",
             "shadows: \"Shadowmap\" 256x256 colour 14 depth 1 dimension 4"})
        EXPECT_NE(run.log.find(map), std::string::npos) << map << "\n" << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectShadowsChannels(run));
    ASSERT_NO_FATAL_FAILURE(ExpectShadowsAtlas(run));
}

TEST(GfxSceneShadows, EachLightShadowsTheGroundWhereTheRayTestsSayOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("shadows", "--device glcore --size 256x256",
        [&](const GfxSceneRun& run) { ExpectShadowsRun(run, "QueltGfxScene: status 0, 0 GL errors"); });
    // Native jobs draw the shadow casters on job devices, whose buffers must all be gone at close.
    for (const char* mode : {"--threading direct", "--threading mt", "--jobs native"})
    {
        SCOPED_TRACE(mode);
        const GfxSceneRun run = RunGfxScene("shadows", std::string("--device vulkan --size 256x256 --window 256x256 ") + mode);
        ExpectShadowsRun(run, "QueltGfxScene: status 0, 0 validation messages");
        if (!::testing::Test::HasFatalFailure())
            RemoveGfxSceneRun(run);
    }
}

TEST(GfxSceneShadows, CloseFitCascadesShadowTheGroundWhereTheRayTestsSayOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    for (const char* arguments : {"--device glcore --size 256x256", "--device vulkan --size 256x256 --window 256x256"})
    {
        SCOPED_TRACE(arguments);
        const GfxSceneRun run = RunGfxScene("shadows-close-fit", arguments);
        ExpectShadowsRun(run, std::string(arguments).find("vulkan") != std::string::npos
                ? "QueltGfxScene: status 0, 0 validation messages"
                : "QueltGfxScene: status 0, 0 GL errors");
        if (!::testing::Test::HasFatalFailure())
            RemoveGfxSceneRun(run);
    }
}
} // namespace
