#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/IndexList.h"
#include "Runtime/Rendering/Culling/SceneNodeList.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Terrain/Component/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Trees/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
/// A terrain whose asset has one mesh-tree prototype and no trees yet.
class TerrainTreeTest : public TerrainComponentTest
{
protected:
    void SetUp() override
    {
        TerrainComponentTest::SetUp();
        m_Data = MakeAsset(33, 200.0f);
        m_Mesh = static_cast<Mesh*>(MakeNotedTestObject(Mesh::GetClassTypeRecord(), m_Objects));
        m_Mesh->SetBounds(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
        auto* material = static_cast<Material*>(MakeNotedTestObject(Material::GetClassTypeRecord(), m_Objects));
        GameObject& prefab = MakeMeshTreePrefab("Oak", *m_Mesh, {material->GetInstanceID()});
        m_Prefabs.push_back(&prefab);
        TreePrototype prototype;
        prototype.prefab.m_InstanceID = prefab.GetInstanceID();
        // The plain material has no billboard shader: the prototype warns and stays a mesh tree.
        LogCapture log;
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        ASSERT_EQ(m_Data->GetTreeDatabase().GetPrototypeData()[0].kind, kTreePrototypeMeshTree);
        m_Terrain = MakeTerrain(m_Data);
        m_Camera = MakeCameraID();
    }
    void TearDown() override
    {
        GetIntermediateRendererCameraMap().Erase(m_Camera);
        for (GameObject* prefab : m_Prefabs)
            DestroyObject(prefab);
        TerrainComponentTest::TearDown();
    }
    /// Replaces the prototype by an LOD tree of one level: the mesh on the group's own GameObject,
    /// with the SpeedTree wind of `wind` when given.
    void UseLODTree(SpeedTreeWindAsset* wind = nullptr)
    {
        GameObject& prefab = CreateGameObject("Fir", {"Transform", "LODGroup", "MeshFilter", "MeshRenderer"});
        if (wind != nullptr)
        {
            RegisterTreeClass();
            static_cast<Tree*>(prefab.AddComponentByName("Tree", nullptr))->SetSpeedTreeWindAsset(wind->GetInstanceID());
        }
        m_Prefabs.push_back(&prefab);
        static_cast<MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord()))
            ->SetSharedMesh(m_Mesh->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(prefab, *MeshRenderer::GetClassTypeRecord()));
        renderer->SetMaterialCount(1);
        auto* material = static_cast<Material*>(MakeNotedTestObject(Material::GetClassTypeRecord(), m_Objects));
        int32_t windQuality = -1;
        InternPropertyName(windQuality, "_WindQuality");
        material->GetSavedProperties().m_Floats[windQuality] = 1.0f;
        renderer->SetMaterial(material->GetInstanceID(), 0);
        LOD level;
        level.screenRelativeHeight = 0.1f;
        level.renderers.push_back(renderer->GetInstanceID());
        static_cast<LODGroup*>(FindComponentOfType(prefab, *LODGroup::GetClassTypeRecord()))->SetLODs(&level, 1);
        TreePrototype prototype;
        prototype.prefab.m_InstanceID = prefab.GetInstanceID();
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        ASSERT_EQ(m_Data->GetTreeDatabase().GetPrototypeData()[0].kind, kTreePrototypeLODTree);
    }
    static TreeInstance TreeAt(float x, float z)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.widthScale = tree.heightScale = 1.0f;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        return tree;
    }
    /// A camera over the terrain's corner whose frustum holds the whole terrain.
    ScriptableCullingParameters Camera() const
    {
        ScriptableCullingParameters camera {};
        camera.m_Culling.m_Position = Vector3f(0.0f, 10.0f, 0.0f);
        camera.m_Culling.m_CullingMask = ~0u;
        camera.m_Culling.m_SceneMask = ~0ull;
        for (int32_t k : {0, 5, 10})
            camera.m_Culling.m_CullingMatrix.m_Data[k] = 1.0f / 1000.0f;
        camera.m_Culling.m_CullingMatrix.m_Data[15] = 1.0f;
        camera.m_CameraKey = CameraKey(m_Camera);
        return camera;
    }
    TreeRenderer* Trees()
    {
        TerrainCameraRenderers* set = m_Terrain->GetCameraRenderers(CameraKey(m_Camera), true);
        return set != nullptr ? set->trees : nullptr;
    }
    /// The tree nodes the manager hands this camera's culling.
    size_t TreeMeshDraws()
    {
        dynamic_array<CullingNode> nodes(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
        return nodes.size();
    }

    TerrainData* m_Data = nullptr;
    Terrain* m_Terrain = nullptr;
    Mesh* m_Mesh = nullptr;
    int32_t m_Camera = 0;
    std::vector<GameObject*> m_Prefabs;
};
} // namespace

// A renderer made while the asset had no tree is made again for the first tree, keeping the LOD
// bias; later trees join it.
TEST_F(TerrainTreeTest, TheFirstTreeRemakesTheTreeRenderersAndLaterOnesJoinThem)
{
    m_Terrain->SetTreeLODBiasMultiplier(2.5f);
    const TreeRenderer* before = Trees();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetLODBiasMultiplier(), 2.5f);
    m_Terrain->AddTreeInstance(TreeAt(0.02f, 0.02f));
    TreeRenderer* first = Trees();
    ASSERT_NE(first->GetCellTree(), nullptr);
    EXPECT_EQ(first->GetCellTree()->GetInstances().size(), 1u);
    EXPECT_EQ(first->GetLODBiasMultiplier(), 2.5f) << "the new renderer takes the multiplier";
    m_Terrain->AddTreeInstance(TreeAt(0.03f, 0.02f));
    EXPECT_EQ(Trees(), first);
    m_Terrain->SetTreeLODBiasMultiplier(0.5f);
    EXPECT_EQ(first->GetLODBiasMultiplier(), 0.5f);

    m_Terrain->RemoveTrees(Vector2f(0.9f, 0.9f), -1, 0.01f);
    EXPECT_EQ(Trees(), first) << "removing nothing leaves the renderers alone";
    ASSERT_NE(first->GetCellTree(), nullptr);
    EXPECT_EQ(first->GetCellTree()->GetInstances().size(), 2u);
    m_Terrain->RemoveTrees(Vector2f(0.02f, 0.02f), -1, 0.001f);
    ASSERT_NE(first->GetCellTree(), nullptr);
    EXPECT_EQ(first->GetCellTree()->GetInstances().size(), 1u);
}

// The manager's cull draws the trees after the patches and details (their nodes reach the camera),
// and not when trees are off.
TEST_F(TerrainTreeTest, TheCullDrawsTheTreesOnlyWhileTreesAreOn)
{
    m_Terrain->AddTreeInstance(TreeAt(0.02f, 0.02f));
    m_Terrain->AddTreeInstance(TreeAt(0.05f, 0.05f));
    m_Terrain->SetTreeBillboardDistance(100.0f);
    GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
    EXPECT_EQ(TreeMeshDraws(), 2u);

    struct Case
    {
        const char* what;
        void (*change)(Terrain&);
    } const cases[] = {
        {"no trees and foliage", [](Terrain& t) { t.SetDrawTreesAndFoliage(false); }},
        {"editor flags without trees", [](Terrain& t) { t.SetEditorRenderFlags(Terrain::kRenderHeightmap); }},
        {"tree distance 0.001", [](Terrain& t) { t.SetTreeDistance(0.001f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change(*m_Terrain);
        GetIntermediateRendererCameraMap().Clear(m_Camera, 0);
        GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
        EXPECT_EQ(TreeMeshDraws(), 0u);
        m_Terrain->SetDrawTreesAndFoliage(true);
        m_Terrain->SetEditorRenderFlags(Terrain::kRenderAll);
        m_Terrain->SetTreeDistance(5000.0f);
    }
}

// The culling takes the LOD trees' nodes and their LOD manager from terrains that already have
// renderers for the camera, each camera only its own trees' manager, and none while trees are off.
TEST_F(TerrainTreeTest, TheSceneNodesAndLODManagersOfLODTreesReachTheCameraThatHasRenderers)
{
    UseLODTree();
    m_Terrain->AddTreeInstance(TreeAt(0.2f, 0.2f));
    m_Terrain->AddTreeInstance(TreeAt(0.4f, 0.2f));
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
    EXPECT_TRUE(nodes.empty()) << "no renderers are made for the culling";

    GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
    GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_NEAR(bounds[1].m_Center.x, 80.0f, 1e-3f);
    GetTerrainManager()->RegisterTreeLODFades(CameraKey(m_Camera), managers);
    const LODGroupManager* trees = Trees()->GetLODGroupManager();
    ASSERT_NE(trees, nullptr);
    ASSERT_GT(managers.size(), size_t(trees->GetLODDataIndex()));
    EXPECT_EQ(managers[size_t(trees->GetLODDataIndex())], trees);
    EXPECT_EQ(nodes[0].m_LodDataIndex, uint16_t(trees->GetLODDataIndex()));

    // A second camera's trees select with a manager of their own, which only that camera is given.
    ScriptableCullingParameters second = Camera();
    second.m_CameraKey = CameraKey(MakeCameraID());
    GetTerrainManager()->CullAllTerrains(second, second.m_Culling);
    TerrainCameraRenderers* secondSet = m_Terrain->GetCameraRenderers(second.m_CameraKey, false);
    ASSERT_NE(secondSet, nullptr);
    const LODGroupManager* secondTrees = secondSet->trees->GetLODGroupManager();
    ASSERT_NE(secondTrees, nullptr);
    ASSERT_NE(secondTrees, trees);
    managers.clear();
    GetTerrainManager()->RegisterTreeLODFades(CameraKey(m_Camera), managers);
    EXPECT_TRUE(size_t(secondTrees->GetLODDataIndex()) >= managers.size() ||
        managers[size_t(secondTrees->GetLODDataIndex())] == nullptr);
    managers.clear();
    GetTerrainManager()->RegisterTreeLODFades(second.m_CameraKey, managers);
    ASSERT_GT(managers.size(), size_t(secondTrees->GetLODDataIndex()));
    EXPECT_EQ(managers[size_t(secondTrees->GetLODDataIndex())], secondTrees);
    EXPECT_TRUE(size_t(trees->GetLODDataIndex()) >= managers.size() || managers[size_t(trees->GetLODDataIndex())] == nullptr);

    m_Terrain->SetDrawTreesAndFoliage(false);
    nodes.clear();
    GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
    EXPECT_TRUE(nodes.empty());
    managers.clear();
    GetTerrainManager()->RegisterTreeLODFades(CameraKey(m_Camera), managers);
    EXPECT_TRUE(std::all_of(managers.begin(), managers.end(), [](LODGroupManager* m) { return m == nullptr; }));
    GetIntermediateRendererCameraMap().Erase(second.m_CameraKey.m_CameraInstanceID);
}

// The scene's light probes hold a set for the terrain's trees under the terrain's probe-set hash:
// the cull gives the tree renderer that set's range, and (−1, 0) once the terrain stops baking.
TEST_F(TerrainTreeTest, TheCullGivesTheTreesTheProbeSetOfTheTerrainsHash)
{
    UseLODTree();
    for (float x : {0.2f, 0.4f, 0.6f})
        m_Terrain->AddTreeInstance(TreeAt(x, 0.2f));
    auto* settings = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, settings));
    auto* probes = static_cast<LightProbes*>(MakeNotedTestObject(LightProbes::GetClassTypeRecord(), m_Objects));
    const ProbeSetIndex sets[] = {{m_Terrain->GetExplicitProbeSetHash(), 40, 2}};
    const ProbeSetHashIndex map[] = {{m_Terrain->GetExplicitProbeSetHash(), 0, 0}};
    probes->SetProbeSets(sets, 1, map, 1);
    settings->SetLightProbes(probes);

    auto fixedProbes = [this] {
        std::vector<int32_t> hints;
        for (const TreeRenderNode* node : Trees()->GetLODNodes())
            if ((node->GetRendererData().m_FlagsA & kRendererFixedLightProbeIndex) != 0)
                hints.push_back(node->GetRendererData().m_LightProbeHint);
        return hints;
    };
    GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
    EXPECT_EQ(fixedProbes(), (std::vector<int32_t>{40, 41})) << "the set holds probes for two of the three trees";
    m_Terrain->SetBakeLightProbesForTrees(false);
    GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
    EXPECT_TRUE(fixedProbes().empty());

    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);
    DestroyObjectInstance(settings);
}

// After a view's culling the visible tree nodes of the camera's list take their tree's wind once:
// the node a second culling (a shadow view) finds visible again is not evaluated twice.
TEST_F(TerrainTreeTest, TheVisibleTreeNodesTakeTheirWindOnceAfterTheCulling)
{
    CleanupSpeedTreeWind(nullptr);
    InitializeSpeedTreeWind(nullptr);
    auto* wind = static_cast<SpeedTreeWindAsset*>(MakeNotedTestObject(SpeedTreeWindAsset::GetClassTypeRecord(), m_Objects));
    wind->ApplyLoadedState(0);
    UseLODTree(wind);
    m_Terrain->AddTreeInstance(TreeAt(0.2f, 0.2f));
    m_Terrain->AddTreeInstance(TreeAt(0.4f, 0.2f));
    GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_EQ(Trees()->GetWindInstances().size(), 2u);

    SceneNodeList lists[kSceneNodeListCount];
    lists[kSceneNodeListTerrain].m_Nodes = nodes.data();
    lists[kSceneNodeListTerrain].m_Count = nodes.size();
    CullingOutput output;
    int32_t visible[1] = {1};
    output.m_Visible[kSceneNodeListTerrain].m_Indices = visible;
    output.m_Visible[kSceneNodeListTerrain].m_Size = 1;
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    GetCallbackRegistry().cullingOutput.Invoke(output, lists);
    const dynamic_array<TreeRenderer::WindInstance>& winds = Trees()->GetWindInstances();
    EXPECT_EQ(winds[0].flags, 0) << "the first tree was not seen";
    EXPECT_EQ(winds[1].flags & TreeRenderer::kWindEvaluated, TreeRenderer::kWindEvaluated);
    // The renderer starts a new wind frame, yet the camera's list was done: a second view of the
    // same camera (its shadows) does not evaluate the tree again.
    dynamic_array<CullingNode> again(kMemTempAlloc);
    dynamic_array<AABB> againBounds(kMemTempAlloc);
    Trees()->CollectTreeRenderers(again, againBounds);
    GetCallbackRegistry().cullingOutput.Invoke(output, lists);
    EXPECT_EQ(winds[1].flags, 0);
    SetWorldPlaying(wasPlaying);
    output.m_Visible[kSceneNodeListTerrain] = IndexList();
    m_Terrain->Flush();
    wind->ReleaseBeforeDestroy();
    CleanupSpeedTreeWind(nullptr);
    InitializeSpeedTreeWind(nullptr);
}

// A flush between a camera's culling and its render-node build (a script in a visibility message)
// must not free the nodes the culling holds: they stay, draw nothing and name no renderer until
// the next camera gathers its trees.
TEST_F(TerrainTreeTest, NodesAFlushTakesOutOfUseLiveUntilTheNextCameraGathersItsTrees)
{
    UseLODTree();
    m_Terrain->AddTreeInstance(TreeAt(0.2f, 0.2f));
    GetTerrainManager()->CullAllTerrains(Camera(), Camera().m_Culling);
    dynamic_array<CullingNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
    ASSERT_EQ(nodes.size(), 1u);
    m_Terrain->Flush();
    EXPECT_EQ(GetRetiredTreeRenderNodeCount(), 1u);
    auto* node = static_cast<TreeRenderNode*>(nodes[0].m_Renderer);
    EXPECT_EQ(node->GetOwner(), nullptr);
    EXPECT_EQ(node->GetMesh(), nullptr) << "so it adds no render node";
    nodes.clear();
    bounds.clear();
    GetTerrainManager()->AddTreeSceneNodes(Camera(), nodes, bounds);
    EXPECT_EQ(GetRetiredTreeRenderNodeCount(), 0u);
}
