// Culling and flattening the patches of 4 linked 1025² terrains (5461 nodes each) for a camera
// flying over them, through the terrain manager as camera culling runs it: LOD selection,
// neighbour constraints, the emitted patch renderers and their
// render nodes with buffers made ready, per camera frame (aim: within 2 times the peer), for a
// moving camera (patches whose level changed rebuild their vertices) and a still one, each after
// two frames of warm-up with its allocations under "Terrain", "Geometry" and "Renderer" and its
// buffer creations counted a frame (aim for the still camera: none). The peer is a bare loop
// visiting, per camera, the nodes the engine's culling visits (those it split, forced splits
// included, and their children) with the same error test, and nothing else.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"

namespace
{
constexpr int32_t kCullPathSteps = 64;
constexpr float kCullPixelError = 5.0f;

struct TerrainCullWorld
{
    Terrain* terrains[4] = {};
    /// A live object standing for the camera, so that the terrains keep their renderer sets.
    int32_t cameraID = 0;
};

/// A 2 × 2 block of 1025² terrain components, 1024 units a side, linked to each other and culled
/// by the terrain manager with one template material.
TerrainCullWorld& GetTerrainCullWorld()
{
    static TerrainCullWorld world = [] {
        UseTerrainBenchmarkDevice();
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Clear();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        Terrain::InitializeClass();
        table.Build();
        StartTerrainManager();
        auto* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        Material* material = Material::CreateMaterial(shader, 0);
        TerrainCullWorld made;
        for (int i = 0; i < 4; ++i)
        {
            TerrainData* data = MakeTerrainBenchmarkAsset(1025, Vector3f(1024.0f, 120.0f, 1024.0f));
            GameObject& gameObject = CreateGameObject("Terrain", {"Transform", "Terrain"});
            gameObject.GetTransform()->SetPosition(Vector3f(1024.0f * (i & 1), 0.0f, 1024.0f * (i >> 1)));
            auto* terrain = static_cast<Terrain*>(FindComponentOfType(gameObject, *Terrain::GetClassTypeRecord()));
            terrain->SetMaterialType(Terrain::kMaterialCustom);
            terrain->SetMaterialTemplate(material->GetInstanceID());
            terrain->SetCastShadows(false);
            terrain->SetReflectionProbeUsage(0);
            terrain->SetDrawTreesAndFoliage(false);
            terrain->SetHeightmapPixelError(kCullPixelError);
            terrain->SetTerrainData(data->GetInstanceID());
            terrain->SetEnabled(true);
            made.terrains[i] = terrain;
        }
        Terrain* const* t = made.terrains;
        // Indices: 0 (0, 0), 1 (+x), 2 (+z), 3 (+x, +z). SetNeighbors: left, top, right, bottom.
        t[0]->SetNeighbors(nullptr, t[2], t[1], nullptr);
        t[1]->SetNeighbors(t[0], t[3], nullptr, nullptr);
        t[2]->SetNeighbors(nullptr, nullptr, t[3], t[0]);
        t[3]->SetNeighbors(t[2], nullptr, nullptr, t[1]);
        made.cameraID = CreateGameObject("Camera", {"Transform"}).GetInstanceID();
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
    culling.m_Culling.m_CullingMask = ~0u;
    culling.m_CameraKey.m_CullingMask = ~0u;
    culling.m_CameraKey.m_CameraInstanceID = GetTerrainCullWorld().cameraID;
    return culling;
}

/// One camera frame of the four terrains; the camera moves along the path with `moving`, else
/// stays at its start (buffers kept, nothing rebuilt).
void RunTerrainPatchCull(benchmark::State& state, bool moving)
{
    TerrainCullWorld& world = GetTerrainCullWorld();
    RenderNodeQueue queue;
    int32_t step = 0;
    int64_t patches = 0;
    // The patches drawn this frame that were not drawn the frame before: the only ones whose
    // vertices have to be uploaded.
    int64_t changed = 0;
    std::vector<uint8_t> wasDrawn[4];
    const auto countChanged = [&] {
        for (int i = 0; i < 4; ++i)
        {
            const auto& nodes = world.terrains[i]->GetRendererSets()[0].patches->GetNodes();
            wasDrawn[i].resize(nodes.size(), 0);
            for (size_t n = 0; n < nodes.size(); ++n)
            {
                const bool drawn = nodes[n].state == kQuadTreeNodeDrawn;
                changed += drawn && wasDrawn[i][n] == 0;
                wasDrawn[i][n] = drawn;
            }
        }
    };
    const auto frame = [&](int32_t at) {
        const ScriptableCullingParameters culling = TerrainCullCamera(at);
        GetTerrainModuleInterface().CullAllTerrains(culling, culling.m_Culling);
        if (IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(world.cameraID))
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
        GetIntermediateRendererCameraMap().Clear(world.cameraID, 0);
    };
    // Two frames first, as a game's first frames make what later ones keep; then the frames timed,
    // their allocations and buffer creations counted.
    for (int32_t warm = 0; warm < 2; ++warm)
        frame(moving ? step++ : 0);
    patches = 0;
    const uint64_t buffersBefore = UseTerrainBenchmarkDevice().GetBufferCreations();
    const uint64_t uploadsBefore = UseTerrainBenchmarkDevice().GetUploadBytes();
    TerrainFrameAllocationCount allocations;
    for (auto _ : state)
        frame(moving ? step++ : 0);
    allocations.Report(state);
    const uint64_t uploaded = UseTerrainBenchmarkDevice().GetUploadBytes() - uploadsBefore;
    // Replays the same frames untimed to count the patches that changed in them.
    step = 0;
    for (int32_t warm = 0; warm < 2; ++warm)
    {
        frame(moving ? step++ : 0);
        countChanged();
    }
    changed = 0;
    patches = 0;
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    {
        frame(moving ? step++ : 0);
        countChanged();
    }
    state.counters["upload bytes"] = benchmark::Counter(double(uploaded), benchmark::Counter::kAvgIterations);
    state.counters["changed x 9248"] = benchmark::Counter(double(changed) * 9248.0, benchmark::Counter::kAvgIterations);
    state.counters["buffers made"] = double(UseTerrainBenchmarkDevice().GetBufferCreations() - buffersBefore) /
        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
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
/// Which nodes a camera visits is the engine's own answer for that camera: a node is entered
/// where the engine's culling left it split (by its error, or forced so that neighbours stay
/// within a level), so the loop visits exactly the nodes the engine's selection ends with.
struct BareQuadTree
{
    int32_t levels = 0;
    std::vector<AABB> bounds;
    std::vector<float> errors;
    std::vector<int32_t> levelStart;
    /// Per camera step, per node: split in the engine's culling for that camera.
    std::vector<std::vector<uint8_t>> split;
    /// Per camera step, the patches the engine drew.
    std::vector<int32_t> drawn;
};

std::vector<BareQuadTree>& GetBareQuadTrees()
{
    static std::vector<BareQuadTree> trees = [] {
        std::vector<BareQuadTree> made(4);
        TerrainCullWorld& world = GetTerrainCullWorld();
        for (int32_t step = 0; step < kCullPathSteps; ++step)
        {
            const ScriptableCullingParameters culling = TerrainCullCamera(step);
            GetTerrainModuleInterface().CullAllTerrains(culling, culling.m_Culling);
            GetIntermediateRendererCameraMap().Clear(world.cameraID, 0);
            for (int i = 0; i < 4; ++i)
            {
                const TerrainRenderer& renderer = *world.terrains[i]->GetRendererSets()[0].patches;
                BareQuadTree& tree = made[size_t(i)];
                if (step == 0)
                {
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
                std::vector<uint8_t>& split = tree.split.emplace_back(renderer.GetNodes().size(), 0);
                int32_t drawn = 0;
                for (size_t n = 0; n < split.size(); ++n)
                {
                    split[n] = renderer.GetNodes()[n].state == kQuadTreeNodeSplit;
                    drawn += renderer.GetNodes()[n].state == kQuadTreeNodeDrawn;
                }
                tree.drawn.push_back(drawn);
            }
        }
        return made;
    }();
    return trees;
}

/// Visits a node and, where the engine split it, its children; counts the patches reached (the
/// engine's drawn ones) and, in `passed`, those whose projected error passes the test.
int32_t VisitBareNode(const BareQuadTree& tree, const uint8_t* split, int32_t x, int32_t z, int32_t level,
    const Vector3f& camera, float scale, int32_t& passed)
{
    const size_t index = size_t(tree.levelStart[size_t(level)] + z * (1 << (tree.levels - level)) + x);
    const float projected = scale * tree.errors[index];
    passed += level == 0 || tree.bounds[index].SqrDistance(camera) > projected * projected ? 1 : 0;
    if (split[index] == 0)
        return 1;
    int32_t drawn = 0;
    for (int32_t child = 0; child < 4; ++child)
        drawn += VisitBareNode(tree, split, x * 2 + (child & 1), z * 2 + (child >> 1), level - 1, camera, scale, passed);
    return drawn;
}

void BM_BareQuadTreeErrorLoop(benchmark::State& state)
{
    const std::vector<BareQuadTree>& trees = GetBareQuadTrees();
    int32_t step = 0;
    bool mismatch = false;
    for (auto _ : state)
    {
        const int32_t at = step++ % kCullPathSteps;
        const ScriptableCullingParameters culling = TerrainCullCamera(at);
        const float scale = culling.m_PixelRect.height /
            (2.0f * kCullPixelError * std::tan(culling.m_Culling.m_LODParameters.m_FieldOfView * float(M_PI) / 360.0f));
        int32_t passed = 0;
        for (const BareQuadTree& tree : trees)
        {
            const int32_t drawn = VisitBareNode(tree, tree.split[size_t(at)].data(), 0, 0, tree.levels,
                culling.m_Culling.m_Position, scale, passed);
            mismatch = mismatch || drawn != tree.drawn[size_t(at)];
        }
        benchmark::DoNotOptimize(passed);
    }
    if (mismatch)
        state.SkipWithError("the loop reached other patches than the engine drew");
}

const bool s_TerrainCullRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_TerrainPatchCullAndFlatten", "BM_BareQuadTreeErrorLoop");
const bool s_TerrainStillCullRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_TerrainPatchCullStillCamera", "BM_BareQuadTreeErrorLoop");
} // namespace

BENCHMARK(BM_TerrainPatchCullAndFlatten)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TerrainPatchCullStillCamera)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareQuadTreeErrorLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
