// The "sprites" scene at 256 x 256: S1 (plain, flipped, tinted), the tight-mesh disc S2, S3 with a
// border sliced and tiled, S4 packed in atlas "ui" (bound when the manager's request for the tag
// registers the atlas), a sorting group whose two members draw as one unit under an outside
// renderer that overlaps them, a sprite mask with a renderer visible inside it and one outside, and
// 1000 small copies of S1. On GL core, direct and threaded, the frame equals the harness's raw GL
// drawing of the same quads with its own stencil exactly; on Vulkan (validation layer on), direct
// and threaded, it equals the GL frame byte for byte and the harness's CPU picture of the same quads
// (every edge lies on a pixel boundary), and the probe pixels below show the texels they are named
// after. The copies, rendered alone, are one device draw of 4000
// vertices and 2000 triangles (6000 indices) made of 1000 batched sprites. The disc's mesh follows
// its outline (more than the quad's four vertices) and still covers every opaque texel. Once the
// device's lists have released and recreated the sprites' device objects, the next frame is the
// same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectSpritesSceneLines(const GfxSceneRun& run)
{
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: nodes "), "1012 masks 1") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: stats draw calls ").substr(0, 10), "9 batches ") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: copies draw calls "), "1 vertices 4000 triangles 2000 batched 1000") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: group orders "), "1 2 outside none") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: frame after the device objects came back: "), "same") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, "sprites: atlas requested "), "ui bound 1") << run.Report();
    std::istringstream tight(GfxSceneLogLine(run.log, "sprites: tight "));
    int tightMesh = 0, vertices = 0;
    std::string word;
    tight >> tightMesh >> word >> vertices;
    EXPECT_EQ(tightMesh, 1) << run.Report();
    EXPECT_GT(vertices, 4) << "the disc's mesh is the rectangle's quad\n" << run.Report();
}

// Pixels (x right, y up from the bottom edge) whose colour names what drew them.
struct SpritesProbe
{
    const char* name;
    uint32_t x;
    uint32_t y;
    uint8_t rgb[3];
};

constexpr SpritesProbe kSpritesProbes[] = {
    {"S1 red bottom left", 12, 216, {255, 0, 0}},
    {"S1 green bottom right", 36, 216, {0, 255, 0}},
    {"S1 blue top left", 12, 240, {0, 0, 255}},
    {"S1 white top right", 36, 240, {255, 255, 255}},
    {"S1 flipped: green bottom left", 48, 216, {0, 255, 0}},
    {"S1 flipped: white top left", 48, 240, {255, 255, 255}},
    {"S1 tinted: half green", 108, 216, {0, 128, 0}},
    {"S1 tinted: orange white", 108, 240, {255, 128, 0}},
    {"S1 tinted: no blue", 84, 240, {0, 0, 0}},
    {"S4 from the page's right half", 120, 216, {255, 0, 0}},
    {"S4 white, not the page's grey", 144, 240, {255, 255, 255}},
    {"S2 inside the disc", 190, 46, {255, 0, 0}},
    {"S2 corner outside the disc", 169, 25, {0, 0, 0}},
    {"S3 sliced: corner", 8, 102, {255, 0, 0}},
    {"S3 sliced: stretched centre left", 50, 110, {255, 0, 0}},
    {"S3 sliced: stretched centre right", 62, 110, {0, 255, 0}},
    {"S3 sliced: top right corner", 100, 148, {255, 255, 255}},
    {"S3 tiled: first tile red", 130, 112, {255, 0, 0}},
    {"S3 tiled: first tile green", 138, 112, {0, 255, 0}},
    {"S3 tiled: first tile blue", 130, 120, {0, 0, 255}},
    {"S3 tiled: cut last column red", 226, 112, {255, 0, 0}},
    {"S3 tiled: cut last column green", 232, 112, {0, 255, 0}},
    {"S3 tiled: cut top row", 130, 141, {255, 0, 0}},
    {"S3 tiled: top border", 130, 146, {0, 0, 255}},
    {"inside the mask: hidden left half", 180, 170, {0, 0, 0}},
    {"inside the mask: right half", 200, 170, {0, 255, 0}},
    {"outside the mask: hidden left half", 212, 170, {0, 0, 0}},
    {"outside the mask: right half", 236, 170, {0, 255, 0}},
    {"group: r1 over r2", 45, 190, {0, 0, 0}},
    {"group: r2 alone", 30, 190, {0, 0, 255}},
    {"r3 over the group's r1", 60, 190, {0, 0, 255}},
    {"first copy red", 8, 8, {255, 0, 0}},
    {"first copy green", 9, 8, {0, 255, 0}},
    {"first copy blue", 8, 9, {0, 0, 255}},
    {"first copy white", 9, 9, {255, 255, 255}},
    {"between copies", 10, 8, {0, 0, 0}},
    {"last copy white", 126, 81, {255, 255, 255}},
    {"background", 250, 5, {0, 0, 0}},
};

void ExpectSpritesProbes(const ComparedImage& frame)
{
    ASSERT_EQ(frame.width, 256u);
    ASSERT_EQ(frame.height, 256u);
    for (const SpritesProbe& probe : kSpritesProbes)
    {
        const uint8_t* pixel = frame.Pixel(probe.x, frame.height - 1 - probe.y);
        EXPECT_EQ(std::vector<int>(pixel, pixel + 3), std::vector<int>(probe.rgb, probe.rgb + 3)) << probe.name;
    }
}

// Once the scene has finished and the device is gone, every label is back where it was before the
// device was made, but for the process-lifetime tables below (each bounded, so that a leftover
// beside them still fails): the sprites' geometry, buffers, node pages, atlases and batches' sheet,
// the global properties and the device's own caches all went.
struct SpritesKeptLabel
{
    const char* name;
    int64_t least;
    int64_t most;
    const char* why;
};

constexpr SpritesKeptLabel kSpritesKeptLabels[] = {
    {"Shader", 0, 8192, "interned property names, shader tags and keywords keep their IDs for the process"},
    {"Geometry", 0, 1280,
        "the static vertex layouts, each keeping the declaration it last made for a device (checked against the device's "
        "generation before use)"},
    {"Texture", 0, 48, "Texture's ID map, made with the first registered texture and freed at the class's clean-up"},
    {"Serialization", 0, 144, "the field renames MeshFilter's class registers at its initialisation"},
    {"Renderer", 0, 80,
        "the camera's: the culling groups' registry made by the first cull, the LOD manager's list of per-camera records "
        "and the render manager's lists a camera's construction grows"},
    {"Utility", 0, 64,
        "the sprite ID generator's slot array: released slots keep their versions so that a stale ID never names a new "
        "sprite; freed at runtime clean-up"},
    {"Manager", -192, 0, "a thread started before the device ends meanwhile and frees its allocator's thread record"},
    {"GfxDevice", 0, 2048,
        "Vulkan: the enabled instance and device extension names, whose pointers the driver keeps, until the process's "
        "clean-up"},
};

void ExpectSpritesSceneLabelsBack(const GfxSceneRun& run)
{
    const std::string prefix = "QueltGfxScene: labels changed after the device: ";
    ASSERT_NE(run.log.find(prefix), std::string::npos) << run.Report();
    std::istringstream line(GfxSceneLogLine(run.log, prefix));
    std::string name;
    int64_t bytes = 0;
    while (line >> name && name != "none" && line >> bytes)
    {
        const SpritesKeptLabel* kept = nullptr;
        for (const SpritesKeptLabel& label : kSpritesKeptLabels)
            kept = name == label.name ? &label : kept;
        if (kept == nullptr)
        {
            ADD_FAILURE() << name << " " << bytes << " left after the scene\n" << run.Report();
            continue;
        }
        EXPECT_GE(bytes, kept->least) << name << ": " << kept->why << "\n" << run.Report();
        EXPECT_LE(bytes, kept->most) << name << ": " << kept->why << "\n" << run.Report();
    }
}
} // namespace

TEST(GfxSceneSprites, SpritesAndTheMaskMatchTheRawGLReferenceAndVulkanTheGLFrameExactly)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("sprites", "--device glcore --size 256x256", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        ExpectSpritesSceneLines(run);
        ExpectSpritesSceneLabelsBack(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
            ExpectSpritesProbes(glFrame);
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    for (const char* threading : {"direct", "st", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene("sprites", std::string("--device vulkan --size 256x256 --window 256x256 --threading ") + threading);
        ASSERT_EQ(vulkan.status, 0) << vulkan.Report();
        ExpectSpritesSceneLines(vulkan);
        ExpectSpritesSceneLabelsBack(vulkan);
        ExpectGfxSceneFrameMatchesOutsideEdges(vulkan, 0);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
