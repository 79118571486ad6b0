// The "render-paths" scene on GL core in every threading: the camera's deferred shading frame
// (G-buffer, one pass per light with the directional, point and spot lights' shadows and the spot
// light's cone and cookie, the reflection probe's reflections, the final decode), its legacy
// deferred frame (normals, the light buffer with the same lights and shadows, the final pass) and
// its forward frame, each against the reference the harness draws by raw GL from the scene's
// table (the formula of "Sample/Lit", shadows by ray tests; the deferred frame's with the probe's
// reflection term, the others' without, the legacy frame's with its lights kept in an 8-bit light
// buffer and read from 8-bit normals, as that path keeps them) within 2 per channel outside the
// table's edge and shadow-outline mask, and the deferred frame
// beyond the tolerance of the reference without reflections (they show); the deferred frame's
// "Deferred Depth" against the camera target's depth as glReadPixels reads it; the depth-normals
// textures of both deferred paths (combined from the depth and the G-buffer's or the legacy
// path's normals) against the forward one; the
// reflection probe's weights in "Deferred Reflections" (whole inside its box, fading over its blend
// distance, none off the objects and on the ground beyond). On Vulkan
// (validation layer on), direct, st, mt and with graphics jobs, the frame equals the direct one,
// the harness's own Vulkan drawing of the table and the GL frame outside the mask, the legacy
// frame the GL one, the reflection weights (read back by the harness's own copy) GL's, and both
// deferred paths' depth-normals textures the forward one. The same with an HDR camera, whose
// lights add into its floating-point target (on Vulkan direct and with graphics jobs), and whose
// directional light has a tiled cookie (an additive pass of its own on the forward path, a cookie
// variant of each deferred light pass), whose legacy frame, its light buffer floats, equals the
// forward one. A reference drawn with the spot light's cookie turned round (a cookie coordinate
// without its turn) must differ from the frames. At three more sizes, on both devices, every
// path's frame against its reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// One step of the camera target's 24-bit depth: the copy is drawn through a shader, which may
// round the other way.
constexpr double kRenderPathsDepthStep = 1.0 / 16777215.0;

/// The run's `images` against `reference`: beyond the tolerance at more than `pixels` pixels
/// outside the mask (`why` says what the reference lacks).
void ExpectRenderPathsDiffer(const GfxSceneRun& run, std::initializer_list<const char*> images, const char* reference, uint64_t pixels,
    const char* why)
{
    for (const char* image : images)
    {
        SCOPED_TRACE(image);
        uint64_t compared = 0, differing = 0;
        std::string first;
        ASSERT_NO_FATAL_FAILURE(CountGfxSceneDifferencesOutsideEdges(run, image, reference, 2, compared, differing, first));
        EXPECT_GT(differing, pixels) << why;
    }
}

/// Under the spot light somewhere, the forward and legacy frames against the reference with the
/// cookie turned round.
void ExpectRenderPathsCookieTurnedDiffers(const GfxSceneRun& run, std::initializer_list<const char*> images)
{
    ExpectRenderPathsDiffer(run, images, "reference_cookie_turned.png", 0, "the turned cookie's reference matches");
}

/// The deferred frame against the reference without reflections: the probe's reflection of the
/// ground inside its box and of the cube shows (over a sixth of the frame).
void ExpectRenderPathsReflectionShows(const GfxSceneRun& run)
{
    ExpectRenderPathsDiffer(run, {"frame.png"}, "reference_unreflected.png", 96 * 64 / 6, "no reflection shows");
}

/// The texels of "Deferred Reflections" the run logged as weighted 1, 0 and between.
struct RenderPathsWeights
{
    long long whole = 0, none = 0, between = 0;
};

/// The probe weighs the ground inside its box fully, fades out over its blend distance and leaves
/// the ground beyond it, and the background, unweighted.
void ExpectRenderPathsReflectionWeights(const GfxSceneRun& run, RenderPathsWeights& weights)
{
    const std::string line = GfxSceneLogLine(run.log, "render-paths: \"Deferred Reflections\" ");
    ASSERT_EQ(std::sscanf(line.c_str(), "%lld texels weighted 1, %lld 0, %lld between", &weights.whole, &weights.none, &weights.between), 3)
        << run.Report();
    const long long covered = std::stoll(GfxSceneLogLine(run.log, "render-paths: path 3 drew "));
    EXPECT_GT(weights.whole, 0) << line;
    EXPECT_LT(weights.whole, covered) << line;
    EXPECT_GT(weights.none, 96 * 64 - covered) << line;
    EXPECT_GT(weights.between, 0) << line;
}

/// What the GL run leaves for the Vulkan runs to match.
struct RenderPathsGLFrames
{
    ComparedImage frame;
    ComparedImage legacy;
    RenderPathsWeights weights;
};

void ExpectRenderPathsGLRun(const GfxSceneRun& run, const std::string& scene, bool hdr, RenderPathsWeights& weights)
{
    const bool checksDepth = !hdr;
    ASSERT_EQ(run.status, 0) << run.Report();
    const std::string forward = GfxSceneLogLine(run.log, scene + ": path 1 drew ");
    EXPECT_NE(forward, "(missing)") << run.Report();
    EXPECT_EQ(GfxSceneLogLine(run.log, scene + ": path 2 drew "), forward) << "the same pixels covered";
    EXPECT_EQ(GfxSceneLogLine(run.log, scene + ": path 2 light buffer "), "96x64");
    EXPECT_EQ(GfxSceneLogLine(run.log, scene + ": path 3 drew "), forward) << "the same pixels covered";
    // Each deferred light (and the reflections' composite) multiplies the 10-bit lighting target
    // once more.
    ExpectGfxSceneFrameMatchesOutsideEdges(run, 2);
    ExpectRenderPathsReflectionShows(run);
    ExpectGfxSceneImagesMatchOutsideEdges(run, "forward.png", "reference_unreflected.png", 2);
    // The legacy path's light buffer holds the lights for the final pass to light the albedo with:
    // an LDR camera's in 8 bits a channel, which its reference keeps them in too; an HDR camera's as
    // their sum in floats, as the forward passes add them.
    ExpectGfxSceneImagesMatchOutsideEdges(run, "legacy.png", "reference_legacy.png", 2);
    if (hdr)
        ExpectGfxSceneImagesMatchOutsideEdges(run, "legacy.png", "forward.png", 2);
    // The combined depth-normals textures against the one the depth-normals shader draws.
    ExpectGfxSceneImagesMatchOutsideEdges(run, "depthnormals_deferred.png", "depthnormals_forward.png", 1);
    ExpectGfxSceneImagesMatchOutsideEdges(run, "depthnormals_legacy.png", "depthnormals_forward.png", 1);
    ExpectRenderPathsCookieTurnedDiffers(run, {"forward.png", "legacy.png"});
    ASSERT_NO_FATAL_FAILURE(ExpectRenderPathsReflectionWeights(run, weights));
    if (!checksDepth)
        return;
    // The legacy path's stencil: every covered pixel tagged 192, the rest clear, no volume mark left.
    const std::string drawn = GfxSceneLogLine(run.log, scene + ": path 2 drew ");
    EXPECT_EQ(GfxSceneLogLine(run.log, scene + ": path 2 stencil: "),
        drawn.substr(0, drawn.find(' ')) + " texels 192, 0 texels 224, " + std::to_string(96 * 64 - std::stoi(drawn))
            + " texels 0, 0 others, 0 with bit 4")
        << run.Report();
    const std::string depth = GfxSceneLogLine(run.log, scene + ": \"Deferred Depth\" ");
    const size_t largest = depth.find("largest ");
    ASSERT_NE(largest, std::string::npos) << run.Report();
    EXPECT_LE(std::strtod(depth.c_str() + largest + 8, nullptr), kRenderPathsDepthStep) << depth;
}

/// The Vulkan run's frames against its own references and the GL frames, outside the mask; its
/// reflection weights, read back through the harness's own copy, as GL's within a few texels (the
/// depth the position comes from is stored differently).
void ExpectRenderPathsVulkanRun(const GfxSceneRun& vulkan, const RenderPathsGLFrames& gl)
{
    ASSERT_EQ(vulkan.status, 0) << vulkan.Report();
    EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
    EXPECT_EQ(vulkan.log.find("VULKAN DEBUG:"), std::string::npos) << vulkan.Report();
    ExpectGfxSceneFrameMatchesOutsideEdges(vulkan, 2);
    ExpectRenderPathsReflectionShows(vulkan);
    EXPECT_EQ(GfxSceneLogLine(vulkan.log, "render-paths: path 2 drew "), GfxSceneLogLine(vulkan.log, "render-paths: path 1 drew "));
    ExpectGfxSceneImagesMatchOutsideEdges(vulkan, "legacy.png", "reference_legacy.png", 2);
    ExpectRenderPathsCookieTurnedDiffers(vulkan, {"legacy.png"});
    ExpectGfxSceneImagesMatchOutsideEdges(vulkan, "depthnormals_deferred.png", "depthnormals_forward.png", 1);
    ExpectGfxSceneImagesMatchOutsideEdges(vulkan, "depthnormals_legacy.png", "depthnormals_forward.png", 1);
    RenderPathsWeights weights;
    ASSERT_NO_FATAL_FAILURE(ExpectRenderPathsReflectionWeights(vulkan, weights));
    constexpr long long kWeightTexels = 32;
    EXPECT_NEAR(weights.whole, gl.weights.whole, kWeightTexels);
    EXPECT_NEAR(weights.none, gl.weights.none, kWeightTexels);
    EXPECT_NEAR(weights.between, gl.weights.between, kWeightTexels);
    std::string error;
    ASSERT_TRUE(WritePngImage(vulkan.folder + "/glcore.png", gl.frame, error)) << error;
    ASSERT_TRUE(WritePngImage(vulkan.folder + "/glcore_legacy.png", gl.legacy, error)) << error;
    ExpectGfxSceneImagesMatchOutsideEdges(vulkan, "frame.png", "glcore.png", 1);
    ExpectGfxSceneImagesMatchOutsideEdges(vulkan, "legacy.png", "glcore_legacy.png", 2);
    if (!::testing::Test::HasFailure())
        RemoveGfxSceneRun(vulkan);
}

/// The run's deferred and legacy frames.
void ReadRenderPathsFrames(const GfxSceneRun& run, RenderPathsGLFrames& frames)
{
    ASSERT_TRUE(run.ReadFrame(frames.frame)) << run.Report();
    std::string error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/legacy.png", frames.legacy, error)) << error;
}

TEST(GfxSceneRenderPaths, BothPathsDrawTheRawGLReferenceOfTheShadowedScene)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RenderPathsGLFrames gl;
    RunGfxSceneInEachThreading("render-paths", "--device glcore --size 96x64", [&](const GfxSceneRun& run) {
        RenderPathsWeights weights;
        ASSERT_NO_FATAL_FAILURE(ExpectRenderPathsGLRun(run, "render-paths", false, weights));
        if (gl.frame.rgba.empty())
        {
            ASSERT_NO_FATAL_FAILURE(ReadRenderPathsFrames(run, gl));
            gl.weights = weights;
        }
    });
    ASSERT_FALSE(gl.frame.rgba.empty());
    // Direct, through the recording client on one thread and on a render thread, and with the
    // device's graphics jobs recording on workers: each frame byte for byte the direct one.
    ComparedImage direct, directLegacy;
    for (const char* options : {"--threading direct", "--threading st", "--threading mt", "--threading mt --jobs native"})
    {
        SCOPED_TRACE(options);
        const GfxSceneRun vulkan = RunGfxScene("render-paths", std::string("--device vulkan --size 96x64 --window 96x64 ") + options);
        EXPECT_EQ(GfxSceneLogLine(vulkan.log, "render-paths: path 3 drew "), GfxSceneLogLine(vulkan.log, "render-paths: path 1 drew "));
        ComparedImage frame, legacy;
        ASSERT_TRUE(vulkan.ReadFrame(frame)) << vulkan.Report();
        std::string error;
        ASSERT_TRUE(ReadPngImage(vulkan.folder + "/legacy.png", legacy, error)) << error;
        if (direct.rgba.empty())
        {
            direct = frame;
            directLegacy = legacy;
        }
        EXPECT_TRUE(frame.rgba == direct.rgba) << "the frame differs from the direct run's";
        EXPECT_TRUE(legacy.rgba == directLegacy.rgba) << "the legacy frame differs from the direct run's";
        ASSERT_NO_FATAL_FAILURE(ExpectRenderPathsVulkanRun(vulkan, gl));
    }
}

TEST(GfxSceneRenderPaths, AnHDRCamerasPathsDrawTheSameReference)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const GfxSceneRun gl = RunGfxScene("render-paths-hdr", "--device glcore --size 96x64");
    RenderPathsGLFrames frames;
    ASSERT_NO_FATAL_FAILURE(ExpectRenderPathsGLRun(gl, "render-paths", true, frames.weights));
    ASSERT_NO_FATAL_FAILURE(ReadRenderPathsFrames(gl, frames));
    RemoveGfxSceneRun(gl);
    // Direct, and with graphics jobs recording the G-buffer into the camera's own target (the
    // lighting target of an HDR camera) on workers: the same frames byte for byte.
    ComparedImage direct, directLegacy;
    for (const char* options : {"--threading direct", "--threading mt --jobs native"})
    {
        SCOPED_TRACE(options);
        const GfxSceneRun vulkan = RunGfxScene("render-paths-hdr", std::string("--device vulkan --size 96x64 --window 96x64 ") + options);
        RenderPathsGLFrames drawn;
        ASSERT_NO_FATAL_FAILURE(ReadRenderPathsFrames(vulkan, drawn));
        if (direct.rgba.empty())
        {
            direct = drawn.frame;
            directLegacy = drawn.legacy;
        }
        EXPECT_TRUE(drawn.frame.rgba == direct.rgba) << "the frame differs from the direct run's";
        EXPECT_TRUE(drawn.legacy.rgba == directLegacy.rgba) << "the legacy frame differs from the direct run's";
        ASSERT_NO_FATAL_FAILURE(ExpectRenderPathsVulkanRun(vulkan, frames));
    }
}

// The frames at other sizes than the harness's: the legacy path's spot light and its light buffer
// hold at every size, on both devices (on Vulkan direct), each frame against its reference outside
// the mask within 2 per channel; the light buffer is the camera's size.
class GfxSceneRenderPathsSizes : public testing::TestWithParam<const char*>
{
};

TEST_P(GfxSceneRenderPathsSizes, EachPathsFrameMatchesItsReference)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string size = GetParam();
    for (const bool vulkan : {false, true})
    {
        SCOPED_TRACE(vulkan ? "vulkan" : "glcore");
        const GfxSceneRun run = RunGfxScene("render-paths",
            vulkan ? "--device vulkan --size " + size + " --window " + size + " --threading direct" : "--device glcore --size " + size);
        ASSERT_EQ(run.status, 0) << run.Report();
        if (vulkan)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        EXPECT_EQ(GfxSceneLogLine(run.log, "render-paths: path 2 light buffer "), size);
        ExpectGfxSceneFrameMatchesOutsideEdges(run, 2);
        ExpectGfxSceneImagesMatchOutsideEdges(run, "legacy.png", "reference_legacy.png", 2);
        if (!vulkan)
            ExpectGfxSceneImagesMatchOutsideEdges(run, "forward.png", "reference_unreflected.png", 2);
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GfxSceneRenderPathsSizes, testing::Values("128x96", "192x128", "320x240"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
} // namespace
