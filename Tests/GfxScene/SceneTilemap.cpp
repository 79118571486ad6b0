// Scene "tilemap" (GL core and Vulkan): the independent reference of the 2D tilemap level's frame,
// drawn without the engine from the table its writer exports (--table FILE, the sample game's
// table format with an orthographic camera, see GfxSceneSampleGameTable.h) with the drawn bodies
// moved to the poses the level's recorder logged for the frame's step (--poses FILE): the
// harness's own double-precision matrices put every quad in clip space and it draws them unlit as
// the sample-game scene draws its table (raw GL or the harness's own Vulkan path, its CPU
// rasterization, the edge mask from the geometry alone and the check pixels; see
// SceneSampleGame.cpp for what lands in --out). checks.txt names one pixel per tile, at its centre,
// and one per body.
//
// The poses file holds the recorder's pose lines of one step, anything before "step=" on a line
// ignored:
//
//     step=STEP pose self=NAME x=X y=Y angle=DEGREES ...
//
// Every node of the table that draws a mesh and has no parent but the camera's must have its
// pose. The file is untrusted: a pose line without finite x, y and angle, a second pose of one
// name or two steps are refused with the line; lines that are no pose records are skipped, so
// that a log cut to one step may be given as it is.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

namespace
{
constexpr double kTilemapScenePi = 3.14159265358979323846;

struct TilemapScenePose
{
    double x = 0;
    double y = 0;
    double degrees = 0;
};

// The value of "NAME=" among the line's words; false when missing.
bool TilemapSceneField(const std::vector<std::string>& words, const std::string& name, std::string& value)
{
    for (const std::string& word : words)
    {
        if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0)
        {
            value = word.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}

bool TilemapSceneNumber(const std::vector<std::string>& words, const std::string& name, double& out)
{
    std::string field;
    if (!TilemapSceneField(words, name, field))
        return false;
    char* end = nullptr;
    out = std::strtod(field.c_str(), &end);
    return end == field.c_str() + field.size() && std::isfinite(out);
}

bool ReadTilemapScenePoses(const std::string& path, std::map<std::string, TilemapScenePose>& poses, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read the poses file " + path;
        return false;
    }
    std::string step;
    size_t number = 0;
    for (std::string line; std::getline(file, line);)
    {
        ++number;
        const size_t start = line.find("step=");
        if (start == std::string::npos)
            continue;
        std::vector<std::string> words;
        std::istringstream stream(line.substr(start));
        for (std::string word; stream >> word;)
            words.push_back(word);
        if (words.size() < 2 || words[1] != "pose")
            continue;
        const std::string where = "poses line " + std::to_string(number) + ": ";
        std::string name, lineStep;
        TilemapScenePose pose;
        TilemapSceneField(words, "step", lineStep);
        if (!TilemapSceneField(words, "self", name) || !TilemapSceneNumber(words, "x", pose.x) ||
            !TilemapSceneNumber(words, "y", pose.y) || !TilemapSceneNumber(words, "angle", pose.degrees))
        {
            error = where + "a pose wants self=NAME and finite x=X y=Y angle=DEGREES";
            return false;
        }
        if (!step.empty() && lineStep != step)
        {
            error = where + "a pose of step " + lineStep + " after those of step " + step;
            return false;
        }
        step = lineStep;
        if (!poses.emplace(name, pose).second)
        {
            error = where + "a second pose of " + name;
            return false;
        }
    }
    if (poses.empty())
    {
        error = "the poses file " + path + " holds no pose";
        return false;
    }
    return true;
}

// Every drawn root node but the camera's at its logged pose: moved in the plane, turned about z.
bool PlaceTilemapSceneBodies(SampleGameTable& table, const std::map<std::string, TilemapScenePose>& poses, std::string& error)
{
    std::set<int32_t> drawn;
    for (const SampleGameTableMesh& mesh : table.meshes)
        drawn.insert(mesh.node);
    for (size_t row = 0; row < table.nodes.size(); ++row)
    {
        SampleGameTableNode& node = table.nodes[row];
        if (row == table.cameraNode || node.parent != -1 || drawn.count(node.index) == 0)
            continue;
        const auto found = poses.find(node.name);
        if (found == poses.end())
        {
            error = "the poses name no pose of " + node.name;
            return false;
        }
        node.position[0] = found->second.x;
        node.position[1] = found->second.y;
        const double half = 0.5 * found->second.degrees * kTilemapScenePi / 180.0;
        node.rotation[0] = node.rotation[1] = 0;
        node.rotation[2] = std::sin(half);
        node.rotation[3] = std::cos(half);
    }
    return true;
}

struct TilemapSceneState
{
    SampleGameTable table;
    SampleGameClipScene clip;
    std::vector<float> vertices;
    ComparedImage rasterized;
};
TilemapSceneState g_TilemapScene;

bool RunTilemapScene(GfxSceneContext& context)
{
    TilemapSceneState& state = g_TilemapScene;
    state = TilemapSceneState();
    if (context.posesPath.empty())
    {
        context.Log("tilemap: --poses FILE names the bodies' logged poses\n");
        return false;
    }
    if (!LoadSampleGameForScene(context, "tilemap", state.table, state.clip))
        return false;
    std::map<std::string, TilemapScenePose> poses;
    std::string error;
    if (state.table.orthographicSize <= 0)
        error = "the table's camera is not orthographic";
    else if (ReadTilemapScenePoses(context.posesPath, poses, error) && PlaceTilemapSceneBodies(state.table, poses, error))
        error.clear();
    if (!error.empty())
    {
        context.Log("tilemap: %s\n", error.c_str());
        return false;
    }
    ProjectSampleGameTable(state.table, context.width, context.height, state.clip);
    state.vertices = SampleGameGPUVertices(state.clip, false);
    const ComparedImage edges = SampleGameEdgeMask(state.clip);
    std::vector<SampleGameCheckPixel> checks;
    // Each quad is one colour: its check pixel keeps clear of other meshes only, which puts it at
    // the quad's centre.
    state.rasterized = RasterizeSampleGame(state.table, state.clip, SampleGameMeshOutlines(state.clip), checks);
    context.Log("tilemap: %zu nodes, %zu meshes, %zu triangles, %zu poses at %dx%d\n", state.table.nodes.size(),
        state.table.meshes.size(), state.clip.vertices.size() / 3, poses.size(), context.width, context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", edges) ||
        !WriteSampleGameChecks(context.outFolder + "/checks.txt", checks, context, "tilemap"))
    {
        context.Log("tilemap: cannot write edges.png or checks.txt into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

SampleGameGPUDraw TilemapSceneDraw()
{
    return SampleGameUnlitReferenceDraw(g_TilemapScene.table, g_TilemapScene.clip, g_TilemapScene.vertices);
}

bool DrawTilemapSceneGL(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameGL(context, "tilemap", TilemapSceneDraw(), image);
}

bool DrawTilemapSceneVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameVulkan(context, "tilemap", TilemapSceneDraw(), image);
}

bool RasterizedTilemapScene(GfxSceneContext&, ComparedImage& image)
{
    image = g_TilemapScene.rasterized;
    return !image.rgba.empty();
}
} // namespace

extern const GfxScene kSceneTilemap;
const GfxScene kSceneTilemap = {"tilemap",
    "the 2D tilemap level's frame drawn from its writer's exported table (--table FILE) and the bodies' logged poses (--poses FILE) "
    "by raw GL or the harness's own Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunTilemapScene, &DrawTilemapSceneGL, &RasterizedTilemapScene, nullptr, &RasterizedTilemapScene, false, false,
    &DrawTilemapSceneVulkan};
