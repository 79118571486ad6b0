// The "stencil" and "stencil-hdr" scenes: the stencil the legacy deferred frame and the deferred
// shading frame of the render-paths scene leave in their camera targets (an HDR camera's
// floating-point one too), read back on GL core (as GL_STENCIL_INDEX) and on Vulkan (the
// harness's own copy of the stencil aspect; validation layer on, direct and threaded with graphics
// jobs). Every pixel an object covers holds the tag its base or G-buffer pass wrote, every other
// pixel 0, and no pixel keeps the light volumes' mark (16) after the light passes. The scene's
// objects: the ground and the cube on the camera's layer; the tower beyond the shadow distance and
// the post inside it, both on layer 9, which the lamp leaves unlit; a black pebble inside the
// glow's volume on layer 5, which the glow leaves unlit with layer 3 (no object); a black slab with
// a lightmap on the camera's layer; and the device reserves bit 0. So each tag is 128, | 64 (no
// lightmap, no probes: all but the slab), | 32 for the tower, | the layer's slot bit, | 1: the
// legacy path gives layers 3, 5 and 9 the bits 8, 4 and 2; the deferred shading path maps only the
// layers of its objects, 5 and 9, to 8 and 4. The tags by value, and the stencil as an image
// against the tags the harness works out from the scene's table (which meshes cover each pixel
// centre, which lie beyond the shadow distance or have a lightmap, their layers' bits from the
// lights' culling masks) outside the edge mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr int kStencilWidth = 96;
constexpr int kStencilHeight = 64;

struct StencilPathTags
{
    int path;
    /// Ground and cube, post, tower, pebble, slab.
    std::map<int, const char*> tags;
};
const StencilPathTags kExpectedTags[] = {
    {2,
        {{128 | 64 | 1, "ground and cube"}, {128 | 64 | 2 | 1, "post"}, {128 | 64 | 32 | 2 | 1, "tower"},
            {128 | 64 | 4 | 1, "pebble"}, {128 | 1, "slab"}}},
    {3,
        {{128 | 64 | 1, "ground and cube"}, {128 | 64 | 4 | 1, "post"}, {128 | 64 | 32 | 4 | 1, "tower"},
            {128 | 64 | 8 | 1, "pebble"}, {128 | 1, "slab"}}},
};

/// "V:N V:N ...; B with bit 4" as counts by value and the marked count.
bool ParseStencilCounts(const std::string& line, std::map<int, int>& counts, int& marked)
{
    const size_t end = line.find(';');
    if (end == std::string::npos)
        return false;
    std::istringstream values(line.substr(0, end));
    std::string entry;
    while (values >> entry)
    {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos)
            return false;
        counts[std::stoi(entry.substr(0, colon))] = std::stoi(entry.substr(colon + 1));
    }
    return std::sscanf(line.c_str() + end + 1, " %d with bit 4", &marked) == 1;
}

/// The run's stencils: each path's tags exactly the expected ones, each on some pixel, covering the
/// drawn pixels, none marked, and the image against the table's tags; the frame against the
/// reference. `stencils` gets each path's stencil image.
void ExpectStencilRun(const GfxSceneRun& run, std::map<int, ComparedImage>& stencils)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    for (const StencilPathTags& expected : kExpectedTags)
    {
        const std::string path = std::to_string(expected.path);
        SCOPED_TRACE("path " + path);
        const std::string prefix = "render-paths: path " + path;
        const std::string drawn = GfxSceneLogLine(run.log, prefix + " drew ");
        ASSERT_NE(drawn, "(missing)") << run.Report();
        const int covered = std::stoi(drawn);
        const std::string line = GfxSceneLogLine(run.log, prefix + " stencil by value:");
        std::map<int, int> counts;
        int marked = -1;
        ASSERT_TRUE(ParseStencilCounts(line, counts, marked)) << line << '\n' << run.Report();
        int tagged = 0;
        for (const auto& [tag, object] : expected.tags)
        {
            EXPECT_GT(counts[tag], 0) << "no pixel of the " << object << " tagged " << tag << ": " << line;
            tagged += counts[tag];
        }
        EXPECT_EQ(tagged, covered) << line;
        EXPECT_EQ(counts[0], kStencilWidth * kStencilHeight - covered) << line;
        counts.erase(0);
        for (const auto& [tag, count] : counts)
            EXPECT_EQ(expected.tags.count(tag), 1u) << count << " texels tagged " << tag << ": " << line;
        EXPECT_EQ(marked, 0) << line;
        ExpectGfxSceneImagesMatchOutsideEdges(run, "stencil_" + path + ".png", "stencil_reference_" + path + ".png", 0);
        std::string error;
        ASSERT_TRUE(ReadPngImage(run.folder + "/stencil_" + path + ".png", stencils[expected.path], error)) << error;
    }
    // A stencil that hid the lights, or lit the objects they leave out, shows in the frames: the
    // deferred one against the reference, the legacy one against the reference without the
    // reflection probe whose lights are kept as its 8-bit light buffer keeps them (the lights that
    // leave layers unlit do not reach their objects).
    ExpectGfxSceneFrameMatchesOutsideEdges(run, 2);
    ExpectGfxSceneImagesMatchOutsideEdges(run, "legacy.png", "reference_legacy.png", 2);
}

/// The scene on GL, then on Vulkan direct and threaded with graphics jobs: the stencils of every
/// run byte for byte the GL run's, and the Vulkan frames each other's.
void ExpectStencilSceneOnBothDevices(const char* scene)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    std::map<int, ComparedImage> glStencils;
    const GfxSceneRun gl = RunGfxScene(scene, "--device glcore --size 96x64 --threading direct");
    ASSERT_NO_FATAL_FAILURE(ExpectStencilRun(gl, glStencils));
    RemoveGfxSceneRun(gl);
    // The read-back holds the device while it copies: the threaded device's worker and its graphics
    // jobs must have finished the frame's stencil by then.
    ComparedImage directFrame;
    for (const char* options : {"--threading direct", "--threading mt --jobs native"})
    {
        SCOPED_TRACE(options);
        const GfxSceneRun vulkan = RunGfxScene(scene, std::string("--device vulkan --size 96x64 --window 96x64 ") + options);
        EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
        std::map<int, ComparedImage> stencils;
        ASSERT_NO_FATAL_FAILURE(ExpectStencilRun(vulkan, stencils));
        for (const auto& [path, image] : stencils)
            EXPECT_TRUE(image.rgba == glStencils[path].rgba) << "path " << path << "'s stencil differs from the GL run's";
        ComparedImage frame;
        ASSERT_TRUE(vulkan.ReadFrame(frame)) << vulkan.Report();
        if (directFrame.rgba.empty())
            directFrame = frame;
        EXPECT_TRUE(frame.rgba == directFrame.rgba) << "the frame differs from the direct run's";
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(vulkan);
    }
}

TEST(GfxSceneStencil, EachDeferredPathLeavesEveryObjectTaggedAndNoVolumeMarkOnBothDevices)
{
    ExpectStencilSceneOnBothDevices("stencil");
}

TEST(GfxSceneStencil, AnHDRCamerasDeferredPathsTagTheirFloatingPointTargetsStencilAlike)
{
    ExpectStencilSceneOnBothDevices("stencil-hdr");
}
} // namespace
