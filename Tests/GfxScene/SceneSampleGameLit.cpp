// Scene "sample-game-lit" (GL core and Vulkan): the independent reference of the lit sample game's
// frame, drawn from the table its writer exports (--table FILE, as "sample-game" reads it) without
// the engine and without a shadow map: the harness's own matrices put every triangle in clip space
// with its world position and normal, and its own shaders (Shaders/SampleGameLitReference.*, one
// source for both paths) evaluate the lighting formula of GfxSceneSampleGameLighting.h, deciding
// each light's shadow by a ray test from the pixel to the light against the other meshes' boxes.
//
// What it writes into --out:
// - frame.png: that picture, drawn by raw GL (--device glcore) or the harness's own Vulkan path
//   (--device vulkan);
// - reference.png: the same formula evaluated on the CPU at every pixel centre, in double
//   precision, which agrees with frame.png outside the mask;
// - edges.png: the mask for QueltImageCompare --mask, from the geometry alone: the projected
//   triangle edges and, around every shadow outline (pixels whose ray answer differs from a
//   neighbour's), a band as wide as the shadow filter's footprint on screen, at least 3 pixels;
// - shadows.png: white where a light's ray test fails, from the geometry alone (with edges.png the
//   mask of a frame whose shadows are left out of the comparison);
// - checks.txt: "check X Y R G B A NAME" lines naming the pixels a lit frame is checked at (the
//   Player's shadow on the Ground from each light, the lit and shaded sides of each mesh, see
//   EvaluateSampleGameLit); the log repeats them.
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameLighting.h"

namespace
{
constexpr const char* kSampleGameLitScene = "sample-game-lit";

struct SampleGameLitSceneState
{
    SampleGameTable table;
    SampleGameClipScene scene;
    std::vector<float> vertices;
    std::vector<float> lighting;
    ComparedImage evaluated;
};
SampleGameLitSceneState g_SampleGameLit;

bool RunSampleGameLit(GfxSceneContext& context)
{
    SampleGameLitSceneState& state = g_SampleGameLit;
    state = SampleGameLitSceneState();
    if (!LoadSampleGameForScene(context, kSampleGameLitScene, state.table, state.scene))
        return false;
    const SampleGameLitScene lit = MakeSampleGameLitScene(state.table);
    std::string error;
    if (!PackSampleGameLighting(state.table, lit, state.lighting, error))
    {
        context.Log("%s: %s\n", kSampleGameLitScene, error.c_str());
        return false;
    }
    state.vertices = SampleGameGPUVertices(state.scene, true);
    SampleGameLitPicture picture = EvaluateSampleGameLit(state.table, state.scene, lit);
    state.evaluated = std::move(picture.image);
    context.Log("%s: %zu meshes, %zu lights, %zu triangles at %dx%d; %zu pixels in the shadow outlines' band\n", kSampleGameLitScene,
        state.table.meshes.size(), lit.lights.size(), state.scene.vertices.size() / 3, context.width, context.height, picture.bandPixels);
    for (const SampleGameWorldLight& light : lit.lights)
    {
        context.Log("%s: light %s %s (%.6g, %.6g, %.6g)%s\n", kSampleGameLitScene, light.node.c_str(),
            light.directional ? "towards" : "at", light.vector[0], light.vector[1], light.vector[2],
            light.castsShadows ? (light.softShadows ? ", soft shadows" : ", hard shadows") : "");
    }
    if (!WriteSceneImage(context.outFolder + "/edges.png", picture.edges) ||
        !WriteSceneImage(context.outFolder + "/shadows.png", picture.shadows) ||
        !WriteSampleGameChecks(context.outFolder + "/checks.txt", picture.checks, context, kSampleGameLitScene))
    {
        context.Log("%s: cannot write edges.png, shadows.png or checks.txt into %s\n", kSampleGameLitScene, context.outFolder.c_str());
        return false;
    }
    return true;
}

SampleGameGPUDraw SampleGameLitDraw()
{
    return SampleGameLitReferenceDraw(g_SampleGameLit.table, g_SampleGameLit.scene, g_SampleGameLit.vertices, g_SampleGameLit.lighting);
}

bool DrawSampleGameLitGL(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameGL(context, kSampleGameLitScene, SampleGameLitDraw(), image);
}

bool DrawSampleGameLitVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameVulkan(context, kSampleGameLitScene, SampleGameLitDraw(), image);
}

bool EvaluatedSampleGameLit(GfxSceneContext&, ComparedImage& image)
{
    image = g_SampleGameLit.evaluated;
    return !image.rgba.empty();
}
} // namespace

extern const GfxScene kSceneSampleGameLit;
const GfxScene kSceneSampleGameLit = {"sample-game-lit",
    "the lit sample game's frame drawn from its writer's exported table (--table FILE) by raw GL or the harness's own Vulkan "
    "path, shadows by ray tests against the meshes' boxes, with the CPU's evaluation, the edge and shadow-band mask and the "
    "check pixels",
    &RunSampleGameLit, &DrawSampleGameLitGL, &EvaluatedSampleGameLit, nullptr, &EvaluatedSampleGameLit, false, false,
    &DrawSampleGameLitVulkan};
