// One camera frame of the tree renderer for 100,000 single-mesh trees on a 2000 × 2000 terrain,
// the camera standing in the middle and panning round (billboard cells built as they come into
// view, near billboards and mesh trees drawn every frame), against a brute-force loop that culls
// every tree by distance and frustum into the same mesh and billboard lists (aim: at least 5
// times faster than the peer). The frame's allocations under the terrain's labels are counted
// after a full turn of warm-up (cells coming into view make their meshes, as they must). And a
// panning frame of 50,000 LOD trees with SpeedTree wind, whose wind evaluations must equal the
// trees its culling finds visible.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Terrain/Benchmarks/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr int32_t kForestTrees = 100000;
constexpr int32_t kForestCameraID = 5252;
constexpr int32_t kForestPanSteps = 90;
constexpr float kForestSize = 2000.0f;
constexpr float kForestTreeDistance = 600.0f;
constexpr float kForestBillboardDistance = 80.0f;
constexpr float kForestCrossFade = 10.0f;

// `count` trees of the one prototype `prefab` scattered over the terrain from `seed`, each a
// little larger or smaller than the prototype.
void ScatterTrees(TreeDatabase& trees, GameObject& prefab, int32_t count, uint32_t seed)
{
    TreePrototype prototype;
    prototype.prefab.m_InstanceID = prefab.GetInstanceID();
    trees.SetTreePrototypes(&prototype, 1);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    dynamic_array<TreeInstance>& instances = trees.GetInstances();
    instances.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(next(), 0.5f, next());
        tree.widthScale = tree.heightScale = 0.8f + 0.4f * next();
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        instances.push_back(tree);
    }
}

struct Forest
{
    TerrainData* terrain = nullptr;
    TreeRenderer* renderer = nullptr;
};

/// The terrain with its trees spread by a fixed sequence, one mesh-tree prototype 8 high.
Forest& GetForest()
{
    static Forest forest = [] {
        Forest made;
        CreateActiveGameObjectLists();
        made.terrain = MakeTerrainBenchmarkAsset(129, Vector3f(kForestSize, 50.0f, kForestSize));
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        mesh->SetBounds(AABB(Vector3f(0.0f, 4.0f, 0.0f), Vector3f(2.0f, 4.0f, 2.0f)));
        auto* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        Material* material = Material::CreateMaterial(shader, 0);
        GameObject& prefab = CreateGameObject("Oak", {"Transform", "MeshFilter", "MeshRenderer"});
        static_cast<MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord()))
            ->SetSharedMesh(mesh->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(prefab, *MeshRenderer::GetClassTypeRecord()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material->GetInstanceID(), 0);
        TreeDatabase& trees = made.terrain->GetTreeDatabase();
        ScatterTrees(trees, prefab, kForestTrees, 12345u);
        made.renderer = new TreeRenderer(trees, Vector3f(0, 0, 0));
        return made;
    }();
    return forest;
}

/// The camera in the middle of the terrain, 20 up, turned to step `step` of a full turn.
ScriptableCullingParameters ForestCamera(int32_t step)
{
    ScriptableCullingParameters camera {};
    const float yaw = 6.2831853f * float(step % kForestPanSteps) / float(kForestPanSteps);
    const Vector3f position(kForestSize * 0.5f, 20.0f, kForestSize * 0.5f);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.1f, yaw, 0.0f));
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera, projection;
    cameraToWorld.Invert(worldToCamera);
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    camera.m_Culling.m_CullingMatrix = projection * worldToCamera;
    camera.m_Culling.m_Position = position;
    camera.m_Culling.m_SceneMask = 0x8000000000000000ull;
    camera.m_Forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    camera.m_Rotation = Vector3f(0.1f, yaw, 0.0f);
    camera.m_CameraKey.m_CameraInstanceID = kForestCameraID;
    return camera;
}

void BM_TreeRenderPanningCamera(benchmark::State& state)
{
    Forest& forest = GetForest();
    int32_t step = 0;
    int64_t drawn = 0;
    // A full turn first, so that every list and pool has grown to what the turn needs.
    for (int32_t warm = 0; warm < kForestPanSteps; ++warm)
    {
        forest.renderer->Render(ForestCamera(step++), nullptr, 0, 0, kForestTreeDistance, kForestBillboardDistance,
            kForestCrossFade);
        GetIntermediateRendererCameraMap().Clear(kForestCameraID, 0);
    }
    TerrainFrameAllocationCount allocations;
    for (auto _ : state)
    {
        forest.renderer->Render(ForestCamera(step++), nullptr, 0, 0, kForestTreeDistance, kForestBillboardDistance,
            kForestCrossFade);
        drawn += int64_t(forest.renderer->GetMeshTrees().size() + forest.renderer->GetNearBillboards().size());
        GetIntermediateRendererCameraMap().Clear(kForestCameraID, 0);
    }
    allocations.Report(state);
    state.SetItemsProcessed(drawn);
}

/// Every tree's world box tested against the distances and the frustum, one by one.
void BM_TreeBruteForceCulling(benchmark::State& state)
{
    Forest& forest = GetForest();
    const dynamic_array<TreeInstance>& instances = forest.terrain->GetTreeDatabase().GetInstances();
    const AABB bounds = forest.terrain->GetTreeDatabase().GetPrototypeData()[0].bounds;
    const TreeDistances distances = ComputeTreeDistances(kForestTreeDistance, kForestBillboardDistance, kForestCrossFade);
    const float meshSquared = distances.meshLimit * distances.meshLimit;
    const float treeSquared = kForestTreeDistance * kForestTreeDistance;
    std::vector<int64_t> meshes, billboards;
    meshes.reserve(size_t(kForestTrees));
    billboards.reserve(size_t(kForestTrees));
    int32_t step = 0;
    int64_t drawn = 0;
    for (auto _ : state)
    {
        const ScriptableCullingParameters camera = ForestCamera(step++);
        Plane frustum[6];
        ExtractProjectionPlanes(camera.m_Culling.m_CullingMatrix, frustum);
        const Vector3f eye = camera.m_Culling.m_Position;
        meshes.clear();
        billboards.clear();
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const TreeInstance& tree = instances[i];
            const Vector3f position(tree.position.x * kForestSize, tree.position.y * 50.0f, tree.position.z * kForestSize);
            const float dx = position.x - eye.x, dz = position.z - eye.z;
            const float d2 = dx * dx + dz * dz;
            if (d2 >= treeSquared)
                continue;
            const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
            const AABB box(position + Scale(bounds.m_Center, scale), Scale(bounds.m_Extent, scale));
            if (!IntersectAABBFrustum(box, frustum))
                continue;
            (d2 < meshSquared ? meshes : billboards).push_back(int64_t(i));
        }
        drawn += int64_t(meshes.size() + billboards.size());
        benchmark::DoNotOptimize(meshes.data());
        benchmark::DoNotOptimize(billboards.data());
    }
    state.SetItemsProcessed(drawn);
}

const bool s_TreeRenderRatio = BenchmarkTimesReporter::RegisterRatio("BM_TreeRenderPanningCamera", "BM_TreeBruteForceCulling");
const bool s_TreeRenderCpuRatio =
    BenchmarkTimesReporter::RegisterCpuRatio("BM_TreeRenderPanningCamera", "BM_TreeBruteForceCulling");

constexpr int32_t kLODForestTrees = 50000;

/// 50,000 LOD trees of one species with SpeedTree wind on the same terrain, under a directional
/// wind zone: two mesh levels on a trunk renderer whose material asks for wind.
struct LODForest
{
    TerrainData* terrain = nullptr;
    TreeRenderer* renderer = nullptr;
};

LODForest& GetLODForest()
{
    static LODForest forest = [] {
        LODForest made;
        CreateActiveGameObjectLists();
        RegisterTreeClass();
        made.terrain = MakeTerrainBenchmarkAsset(129, Vector3f(kForestSize, 50.0f, kForestSize));
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        mesh->SetBounds(AABB(Vector3f(0.0f, 4.0f, 0.0f), Vector3f(2.0f, 4.0f, 2.0f)));
        auto* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        Material* material = Material::CreateMaterial(shader, 0);
        int32_t windQuality = -1;
        InternPropertyName(windQuality, "_WindQuality");
        material->GetSavedProperties().m_Floats[windQuality] = 1.0f;
        auto* wind = static_cast<SpeedTreeWindAsset*>(CreateObjectOfType(SpeedTreeWindAsset::GetClassTypeRecord()));
        wind->ApplyLoadedState(0);
        GameObject& zone = CreateGameObject("Wind", {"Transform", "WindZone"});
        static_cast<WindZone*>(FindComponentOfType(zone, *WindZone::GetClassTypeRecord()))->SetEnabled(true);
        GameObject& prefab = CreateGameObject("Fir", {"Transform", "LODGroup", "MeshFilter", "MeshRenderer"});
        static_cast<Tree*>(prefab.AddComponentByName("Tree", nullptr))->SetSpeedTreeWindAsset(wind->GetInstanceID());
        static_cast<MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord()))
            ->SetSharedMesh(mesh->GetInstanceID());
        auto* trunk = static_cast<MeshRenderer*>(FindComponentOfType(prefab, *MeshRenderer::GetClassTypeRecord()));
        trunk->SetMaterialCount(1);
        trunk->SetMaterial(material->GetInstanceID(), 0);
        LOD levels[2];
        levels[0].screenRelativeHeight = 0.3f;
        levels[0].renderers.push_back(trunk->GetInstanceID());
        levels[1].screenRelativeHeight = 0.02f;
        levels[1].renderers.push_back(trunk->GetInstanceID());
        static_cast<LODGroup*>(FindComponentOfType(prefab, *LODGroup::GetClassTypeRecord()))->SetLODs(levels, 2);
        TreeDatabase& trees = made.terrain->GetTreeDatabase();
        ScatterTrees(trees, prefab, kLODForestTrees, 54321u);
        made.renderer = new TreeRenderer(trees, Vector3f(0, 0, 0));
        return made;
    }();
    return forest;
}

/// A panning camera's frame of the LOD forest while the world plays: the renderer draws, hands its
/// records over, the frustum keeps the visible ones and those take their wind. Counted each frame:
/// the wind instances evaluated and the distinct trees among the visible records, which must
/// agree (each visible tree evaluated once, no other).
void BM_TreeLODWindFramePanningCamera(benchmark::State& state)
{
    if (GetSpeedTreeWindManager() == nullptr)
        return state.SkipWithError("the SpeedTree wind did not start");
    LODForest& forest = GetLODForest();
    TreeRenderer& renderer = *forest.renderer;
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    dynamic_array<int32_t> visible(kMemTempAlloc);
    dynamic_array<uint8_t> done(kMemTempAlloc);
    std::vector<uint8_t> seen(static_cast<size_t>(kLODForestTrees), 0);
    int32_t step = 0;
    int64_t evaluated = 0, visibleTrees = 0;
    bool mismatch = false;
    for (auto _ : state)
    {
        const ScriptableCullingParameters camera = ForestCamera(step++);
        renderer.Render(camera, nullptr, 0, 0, kForestTreeDistance, kForestBillboardDistance, kForestCrossFade);
        GetIntermediateRendererCameraMap().Clear(kForestCameraID, 0);
        nodes.clear();
        bounds.clear();
        renderer.CollectTreeRenderers(nodes, bounds);
        Plane frustum[6];
        ExtractProjectionPlanes(camera.m_Culling.m_CullingMatrix, frustum);
        // As the scene culling: the handed-over records inside the frustum, by their LOD record.
        visible.clear();
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const auto* node = static_cast<const TreeRenderNode*>(nodes[i].m_Renderer);
            if (node->GetKind() != kTreeNodeMeshTree && IntersectAABBFrustum(bounds[i], frustum))
                visible.push_back(node->GetRecord());
        }
        std::fill(done.begin(), done.end(), uint8_t(0));
        renderer.PrepareVisibleNodes(visible.data(), visible.size(), done);

        state.PauseTiming();
        std::fill(seen.begin(), seen.end(), uint8_t(0));
        int64_t trees = 0, frameEvaluated = 0;
        for (int32_t r : visible)
        {
            const size_t tree = size_t(renderer.GetLODNodes()[size_t(r)]->GetInstance());
            trees += seen[tree] == 0 ? 1 : 0;
            seen[tree] = 1;
        }
        for (const TreeRenderer::WindInstance& wind : renderer.GetWindInstances())
            frameEvaluated += (wind.flags & TreeRenderer::kWindEvaluated) != 0 ? 1 : 0;
        mismatch = mismatch || trees != frameEvaluated;
        evaluated += frameEvaluated;
        visibleTrees += trees;
        state.ResumeTiming();
    }
    SetWorldPlaying(wasPlaying);
    if (mismatch)
        return state.SkipWithError("a frame's wind evaluations differ from its visible trees");
    state.counters["wind evaluations"] = benchmark::Counter(double(evaluated), benchmark::Counter::kAvgIterations);
    state.counters["visible trees"] = benchmark::Counter(double(visibleTrees), benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK(BM_TreeRenderPanningCamera)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TreeBruteForceCulling)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TreeLODWindFramePanningCamera)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
