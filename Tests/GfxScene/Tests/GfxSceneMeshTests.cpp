// The "mesh" scene (the cube, the cube read back from its compressed stored form, a positions-only
// mesh and a quads sub-mesh): meshes drawn through their draw data and the device's DrawBuffers
// equal the raw GL reference exactly with no GL error, and the harness's own Vulkan reference with no validation
// message on the Vulkan device, on each device in every threading mode and byte for byte the same;
// the positions-only mesh reads the device's default colour and normal and a missing uv0 reads 0,
// and the quads sub-mesh fills its pixel rectangle exactly through its triangle-list copy. The
// meshes are destroyed while their draws are still queued, which the frames must not show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct PixelRect
{
    int32_t left, top, right, bottom;  // right and bottom exclusive, rows top first
};

bool Inside(const PixelRect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Every pixel of the rectangle is the colour, and none of the one-pixel ring around it is.
void ExpectExactRectangle(const ComparedImage& frame, const PixelRect& rect, const uint8_t (&color)[4], const char* what)
{
    SCOPED_TRACE(what);
    for (int32_t y = rect.top - 1; y <= rect.bottom; ++y)
        for (int32_t x = rect.left - 1; x <= rect.right; ++x)
        {
            const uint8_t* pixel = frame.Pixel(uint32_t(x), uint32_t(y));
            const bool same = pixel[0] == color[0] && pixel[1] == color[1] && pixel[2] == color[2] && pixel[3] == color[3];
            ASSERT_EQ(same, Inside(rect, x, y)) << "pixel " << x << ", " << y << ": " << int(pixel[0]) << " "
                                                << int(pixel[1]) << " " << int(pixel[2]) << " " << int(pixel[3]);
        }
}
// The default colour (left) and normal plus uv0 (right) of the positions-only mesh, and the quad's
// rectangle (its normal plus uv0).
void ExpectMeshFrameRectangles(const GfxSceneRun& run)
{
    ComparedImage frame;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_EQ(frame.width, 64u);
    ASSERT_EQ(frame.height, 64u);
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    const uint8_t quadNormal[4] = {255, 153, 51, 255};
    ExpectExactRectangle(frame, {8, 40, 24, 56}, white, "default colour");
    ExpectExactRectangle(frame, {40, 40, 56, 56}, blue, "default normal");
    ExpectExactRectangle(frame, {40, 8, 56, 24}, quadNormal, "quads sub-mesh");
    // The decompressed cube's six faces, 4 x 4 pixels each in a row below the quad.
    for (int32_t slot = 0; slot < 6; ++slot)
    {
        const uint8_t* pixel = frame.Pixel(uint32_t(35 + slot * 5), 28);
        EXPECT_NE(pixel[0], 26) << "decompressed cube face " << slot;
        EXPECT_EQ(pixel[3], 255) << "decompressed cube face " << slot;
    }
}

// Both cube sub-meshes as their own ranges; the positions-only mesh with the two default streams
// after its own; the quads through the copy that follows their four indices.
void ExpectMeshDraws(const GfxSceneRun& run)
{
    for (const char* line : {"mesh: cube sub-mesh 0: 1 streams, topology 0, first byte 0, 18 indices\n",
             "mesh: cube sub-mesh 1: 1 streams, topology 0, first byte 36, 18 indices\n",
             "mesh: decompressed cube sub-mesh 0: 1 streams, topology 0, first byte 0, 18 indices\n",
             "mesh: decompressed cube sub-mesh 1: 1 streams, topology 0, first byte 36, 18 indices\n",
             "mesh: positions-only mesh sub-mesh 0: 3 streams, topology 0, first byte 0, 12 indices\n",
             "mesh: quads mesh sub-mesh 0: 2 streams, topology 0, first byte 8, 6 indices\n"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << run.Report();
    EXPECT_NE(run.log.find("mesh: the meshes are destroyed with their draws queued\n"), std::string::npos) << run.Report();
}
} // namespace

TEST(GfxSceneMesh, TheGLDeviceDrawsMeshesThroughTheirDrawData)
{
    RunGfxSceneInEachThreading("mesh", "--device glcore --size 64x64", [](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectMeshDraws(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        ExpectMeshFrameRectangles(run);
    });
}

TEST(GfxSceneMesh, TheVulkanDeviceDrawsMeshesThroughTheirDrawData)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "The Vulkan scenes need an X server: DISPLAY is not set. Run them through scripts/with-xserver.sh (make test does).";
    RunGfxSceneInEachThreading("mesh", "--device vulkan --size 64x64", [](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        ExpectMeshDraws(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        ExpectMeshFrameRectangles(run);
    });
}
