// Culling and flattening the patches of 4 linked 1025² terrains (5461 nodes each) for a camera
// flying over them: LOD selection, neighbour constraints, the emitted patch renderers and their
// render nodes with buffers made ready, per camera frame (aim: within 2 times the peer), for a
// moving camera (patches whose level changed rebuild their vertices) and a still one. The peer is
// a bare loop visiting the same quad trees with the same error test and nothing else.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Terrain/Benchmarks/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"

namespace
{
constexpr int32_t kCullCameraID = 4242;
constexpr int32_t kCullPathSteps = 64;
constexpr float kCullPixelError = 5.0f;

struct TerrainCullWorld
{
    TerrainData* data[4] = {};
    TerrainRenderer* renderers[4] = {};
};

/// A 2 × 2 block of 1025² terrains, 1024 units a side, linked to each other.
TerrainCullWorld& GetTerrainCullWorld()
{
    static TerrainCullWorld world = [] {
        TerrainCullWorld made;
        for (int i = 0; i < 4; ++i)
        {
            made.data[i] = MakeTerrainBenchmarkAsset(1025, Vector3f(1024.0f, 120.0f, 1024.0f));
            made.renderers[i] =
                new TerrainRenderer(made.data[i]->GetInstanceID(), Vector3f(1024.0f * (i & 1), 0.0f, 1024.0f * (i >> 1)));
        }
        TerrainRenderer* const* r = made.renderers;
        // Indices: 0 (0, 0), 1 (+x), 2 (+z), 3 (+x, +z). SetNeighbors: left, top, right, bottom.
        r[0]->SetNeighbors(nullptr, r[2], r[1], nullptr);
        r[1]->SetNeighbors(r[0], r[3], nullptr, nullptr);
        r[2]->SetNeighbors(nullptr, nullptr, r[3], r[0]);
        r[3]->SetNeighbors(r[2], nullptr, nullptr, r[1]);
        return made;
    }();
    return world;
}

/// The camera at step `step` of a low diagonal flight over the block, 1280 pixels high.
ScriptableCullingParameters TerrainCullCamera(int32_t step)
{
    ScriptableCullingParameters culling {};
    const float t = float(step % kCullPathSteps) / float(kCullPathSteps);
    culling.m_Culling.m_Position = Vector3f(100.0f + 1800.0f * t, 90.0f + 30.0f * std::sin(t * 6.0f), 150.0f + 1700.0f * t);
    culling.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
    culling.m_Culling.m_SceneMask = 0x8000000000000000ull;
    culling.m_NearClip = 0.3f;
    culling.m_PixelRect = Rectf(0.0f, 0.0f, 1920.0f, 1280.0f);
    culling.m_CameraKey.m_CameraInstanceID = kCullCameraID;
    return culling;
}

/// One camera frame of the four terrains; the camera moves along the path with `moving`, else
/// stays at its start (buffers kept, nothing rebuilt).
void RunTerrainPatchCull(benchmark::State& state, bool moving)
{
    TerrainCullWorld& world = GetTerrainCullWorld();
    RenderNodeQueue queue;
    const int32_t material = 1;
    int32_t step = 0;
    int64_t patches = 0;
    for (auto _ : state)
    {
        const ScriptableCullingParameters culling = TerrainCullCamera(moving ? step++ : 0);
        for (TerrainRenderer* renderer : world.renderers)
            renderer->SelectLOD(culling, 0, kCullPixelError, 1000.0f);
        for (TerrainRenderer* renderer : world.renderers)
            renderer->EnforceNeighbourConstraints();
        TerrainRenderParameters parameters;
        parameters.culling = &culling;
        parameters.splatMaterials = &material;
        parameters.splatMaterialCount = 1;
        parameters.baseMapMaterial = material;
        for (TerrainRenderer* renderer : world.renderers)
            renderer->Render(parameters);
        if (IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(kCullCameraID))
        {
            for (size_t i = 0; i < list->GetCount(); ++i)
            {
                RenderNodeFlattenContext context;
                context.m_Renderer = &list->GetRenderer(i);
                context.m_NodeIndex = static_cast<uint32_t>(queue.AddNode());
                list->GetRenderer(i).AddAsRenderNode(queue, context);
            }
            patches += int64_t(list->GetCount());
        }
        queue.Cleanup();
        GetIntermediateRendererCameraMap().Clear(kCullCameraID, 0);
    }
    state.counters["patches"] = benchmark::Counter(double(patches), benchmark::Counter::kAvgIterations);
}

void BM_TerrainPatchCullAndFlatten(benchmark::State& state)
{
    RunTerrainPatchCull(state, true);
}

void BM_TerrainPatchCullStillCamera(benchmark::State& state)
{
    RunTerrainPatchCull(state, false);
}

/// The same quad trees as flat arrays, visited with the same error test: the floor of a cull.
struct BareQuadTree
{
    int32_t levels = 0;
    std::vector<AABB> bounds;
    std::vector<float> errors;
    std::vector<int32_t> levelStart;
};

std::vector<BareQuadTree>& GetBareQuadTrees()
{
    static std::vector<BareQuadTree> trees = [] {
        std::vector<BareQuadTree> made(4);
        TerrainCullWorld& world = GetTerrainCullWorld();
        for (int i = 0; i < 4; ++i)
        {
            const TerrainRenderer& renderer = *world.renderers[i];
            BareQuadTree& tree = made[size_t(i)];
            tree.levels = renderer.GetLevels();
            int32_t start = 0;
            for (int32_t level = 0; level <= tree.levels; ++level)
            {
                tree.levelStart.push_back(start);
                start += (1 << (tree.levels - level)) * (1 << (tree.levels - level));
            }
            for (const QuadTreeNode& node : renderer.GetNodes())
            {
                tree.bounds.push_back(node.bounds);
                tree.errors.push_back(node.error);
            }
        }
        return made;
    }();
    return trees;
}

int32_t VisitBareNode(const BareQuadTree& tree, int32_t x, int32_t z, int32_t level, const Vector3f& camera, float scale)
{
    const size_t index = size_t(tree.levelStart[size_t(level)] + z * (1 << (tree.levels - level)) + x);
    const float projected = scale * tree.errors[index];
    if (level == 0 || tree.bounds[index].SqrDistance(camera) > projected * projected)
        return 1;
    int32_t drawn = 0;
    for (int32_t child = 0; child < 4; ++child)
        drawn += VisitBareNode(tree, x * 2 + (child & 1), z * 2 + (child >> 1), level - 1, camera, scale);
    return drawn;
}

void BM_BareQuadTreeErrorLoop(benchmark::State& state)
{
    const std::vector<BareQuadTree>& trees = GetBareQuadTrees();
    int32_t step = 0;
    for (auto _ : state)
    {
        const ScriptableCullingParameters culling = TerrainCullCamera(step++);
        const float scale = culling.m_PixelRect.height /
            (2.0f * kCullPixelError * std::tan(culling.m_Culling.m_LODParameters.m_FieldOfView * float(M_PI) / 360.0f));
        int32_t drawn = 0;
        for (const BareQuadTree& tree : trees)
            drawn += VisitBareNode(tree, 0, 0, tree.levels, culling.m_Culling.m_Position, scale);
        benchmark::DoNotOptimize(drawn);
    }
}

const bool s_TerrainCullRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_TerrainPatchCullAndFlatten", "BM_BareQuadTreeErrorLoop");
const bool s_TerrainStillCullRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_TerrainPatchCullStillCamera", "BM_BareQuadTreeErrorLoop");
} // namespace

BENCHMARK(BM_TerrainPatchCullAndFlatten)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TerrainPatchCullStillCamera)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareQuadTreeErrorLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
