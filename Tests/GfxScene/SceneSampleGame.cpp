// Scene "sample-game" (GL core and Vulkan): the independent reference of the sample game's first
// frame, drawn from the table its writer exports (--table FILE, see GfxSceneSampleGameTable.h)
// without the engine: the harness's own double-precision matrices put every triangle in clip
// space, and its own shaders draw them with the table's texture bytes uploaded as they are
// (bilinear, no mips, repeat) times the material colours, with a depth test, on the table's clear
// colour. The device is left alone.
//
// What it writes into --out:
// - frame.png: that picture, drawn by raw GL (--device glcore) or by the harness's own Vulkan
//   path (--device vulkan);
// - reference.png: the same triangles rasterized on the CPU by the harness's code (pixel centres,
//   perspective-correct coordinates), which agrees with frame.png away from the edges;
// - edges.png: white where a pixel's centre lies within one pixel of a projected triangle edge,
//   from the geometry alone, and every pixel outside the table's viewport when it has one (the
//   mask for QueltImageCompare --mask);
// - checks.txt: per drawn mesh, "check X Y R G B A NODE NAME" lines (rows top first) naming pixels
//   clear of every edge and the colour they must show (two of different colours for a patterned
//   texture such as the ground's checker); the log repeats them.
// The picture is in gamma space, as the sample game renders.
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

namespace
{
// What Run computed, for the read-back and the reference that follow.
struct SampleGameSceneState
{
    SampleGameTable table;
    SampleGameClipScene scene;
    std::vector<float> vertices;
    ComparedImage rasterized;
};
SampleGameSceneState g_SampleGameScene;

bool RunSampleGame(GfxSceneContext& context)
{
    SampleGameSceneState& state = g_SampleGameScene;
    state = SampleGameSceneState();
    if (!LoadSampleGameForScene(context, "sample-game", state.table, state.scene))
        return false;
    state.vertices = SampleGameGPUVertices(state.scene, false);
    const ComparedImage edges = SampleGameEdgeMask(state.scene);
    std::vector<SampleGameCheckPixel> checks;
    state.rasterized = RasterizeSampleGame(state.table, state.scene, edges, checks);
    context.Log("sample-game: %zu nodes, %zu meshes, %zu triangles, %zu textures at %dx%d\n", state.table.nodes.size(),
        state.table.meshes.size(), state.scene.vertices.size() / 3, state.table.textures.size(), context.width, context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", edges) ||
        !WriteSampleGameChecks(context.outFolder + "/checks.txt", checks, context, "sample-game"))
    {
        context.Log("sample-game: cannot write edges.png or checks.txt into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

SampleGameGPUDraw SampleGameUnlitDraw()
{
    return SampleGameUnlitReferenceDraw(g_SampleGameScene.table, g_SampleGameScene.scene, g_SampleGameScene.vertices);
}

bool DrawUnlitSampleGameGL(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameGL(context, "sample-game", SampleGameUnlitDraw(), image);
}

bool DrawUnlitSampleGameVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameVulkan(context, "sample-game", SampleGameUnlitDraw(), image);
}

bool RasterizedSampleGame(GfxSceneContext&, ComparedImage& image)
{
    image = g_SampleGameScene.rasterized;
    return !image.rgba.empty();
}
} // namespace

extern const GfxScene kSceneSampleGame;
const GfxScene kSceneSampleGame = {"sample-game",
    "the sample game's first frame drawn from its writer's exported table (--table FILE) by raw GL or the harness's own "
    "Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunSampleGame, &DrawUnlitSampleGameGL, &RasterizedSampleGame, nullptr, &RasterizedSampleGame, false, false,
    &DrawUnlitSampleGameVulkan};
