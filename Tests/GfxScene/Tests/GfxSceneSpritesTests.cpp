// The "sprites" scene: sprite renderers of a quadrant texture (plain, flipped, tinted, tiled, sliced),
// a tight-mesh disc, a sprite packed in atlas "ui" (bound when the manager's request for the tag
// registers the atlas) and 1000 small copies, their render nodes handed by the render batcher to the sprite nodes' batched
// callback as one run and joined into dynamic batches, and a sprite mask with a renderer visible
// inside it and one visible outside it. On GL core, direct and threaded, the frame equals the
// harness's raw GL drawing of the same quads with its own stencil exactly; on Vulkan (validation
// layer on), direct and threaded, it equals the GL frame byte for byte and the harness's own
// picture of the texels each pixel selects (every edge lies on a pixel boundary). The disc's mesh
// follows its outline (more than the quad's four vertices) and still covers every opaque texel.
// The 1005 unmasked sprites of the quadrant material take one device draw; the disc and the packed
// sprite (materials of their own), the mask's two stencil draws and the two masked renderers take
// one each. A sorting group's two members (orders -5 and +5) draw as one unit at the group's order
// 0, under a renderer of order 1 outside it that overlaps them, all three alpha blended in one
// batch: the frame shows the outside renderer over the member whose own order is higher.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSpritesSceneLines(const GfxSceneRun& run)
{
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: nodes "), "1012 masks 1") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: stats draw calls ").substr(0, 10), "8 batches ") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: group orders "), "1 2 outside none") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: atlas requested "), "ui bound 1") << run.Report();
    std::istringstream tight(GfxSceneLogLine(run.log, "sprites: tight "));
    int tightMesh = 0, vertices = 0;
    std::string word;
    tight >> tightMesh >> word >> vertices;
    EXPECT_EQ(tightMesh, 1) << run.Report();
    EXPECT_GT(vertices, 4) << "the disc's mesh is the rectangle's quad\n" << run.Report();
}

// Once the scene has finished and the device is gone, the labels of what the sprites hold (their
// geometry and device buffer records, node pages and the batches' sheet) are back where they were
// before the device was made. The device's own caches (vertex declarations, transient geometry
// records) go with it. What "Renderer" may keep is the camera's: the culling groups' registry made
// by the first cull, the LOD manager's list of per-camera records and the storage a camera's
// construction leaves in the render manager's lists, which live as long as the process.
void ExpectSpritesSceneLabelsBack(const GfxSceneRun& run)
{
    constexpr int64_t kCameraTablesRendererBytes = 80;
    std::map<std::string, int64_t> changed;
    std::istringstream line(GfxSceneLogLine(run.log, "QueltGfxScene: labels changed after the device: "));
    std::string name;
    int64_t bytes = 0;
    while (line >> name && name != "none" && line >> bytes)
        changed[name] = bytes;
    ASSERT_NE(run.log.find("QueltGfxScene: labels changed after the device: "), std::string::npos) << run.Report();
    EXPECT_EQ(changed.count("VertexData"), 0u) << "VertexData " << changed["VertexData"] << "\n" << run.Report();
    EXPECT_EQ(changed.count("Sprites"), 0u) << "Sprites " << changed["Sprites"] << "\n" << run.Report();
    EXPECT_LE(changed["Renderer"], kCameraTablesRendererBytes) << run.Report();
}
} // namespace

TEST(GfxSceneSprites, SpritesAndTheMaskMatchTheRawGLReferenceAndVulkanTheGLFrameExactly)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("sprites", "--device glcore --size 640x480", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectSpritesSceneLines(run);
        ExpectSpritesSceneLabelsBack(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    for (const char* threading : {"direct", "st", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene("sprites", std::string("--device vulkan --size 640x480 --window 640x480 --threading ") + threading);
        ASSERT_EQ(vulkan.status, 0) << vulkan.Report();
        ExpectSpritesSceneLines(vulkan);
        ExpectSpritesSceneLabelsBack(vulkan);
        ExpectGfxSceneFrameMatchesOutsideEdges(vulkan, 0);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
