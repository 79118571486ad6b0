// What a camera writes into a view's culling results before culling: the flags and pass-through
// inputs of the request, the scene mask of the camera's scene, the scene node lists (only the
// camera's own list with the restricting byte) with their index lists, and the LOD tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"

namespace
{
/// Two dynamic nodes of no renderer in the registry for the test's life.
struct CameraInputsRegistryNodes
{
    CameraInputsRegistryNodes()
    {
        RendererRegistry& registry = GetRendererRegistry();
        m_First = registry.AddNode(nullptr, 0);
        m_Second = registry.AddNode(nullptr, 3);
    }
    ~CameraInputsRegistryNodes()
    {
        RendererRegistry& registry = GetRendererRegistry();
        registry.RemoveRenderer(m_Second);
        registry.RemoveRenderer(m_First);
    }
    int32_t m_First;
    int32_t m_Second;
};

/// Loaded scenes of the scene manager (made for the test when none runs), removed at the end.
class CameraScenes
{
public:
    CameraScenes()
        : m_MadeManager(GetNativeSceneManager() == nullptr)
    {
        if (m_MadeManager)
            CreateNativeSceneManager();
    }
    ~CameraScenes()
    {
        for (SceneRecord* scene : m_Scenes)
        {
            scene->DestroyLevelManagers();
            Manager().RemoveScene(scene);
        }
        if (m_MadeManager)
            DestroyNativeSceneManager();
    }
    NativeSceneManager& Manager() { return *GetNativeSceneManager(); }
    SceneRecord* AddLoaded(uint64_t cullingMask)
    {
        SceneRecord* scene = Manager().CreateScene();
        if (scene == nullptr)
            return nullptr;
        scene->SetSceneCullingMask(cullingMask);
        scene->SetLoadingState(kSceneLoaded);
        m_Scenes.push_back(scene);
        return scene;
    }
    /// The scene is unloaded by the manager, which frees its record: the test forgets it.
    bool Unload(SceneRecord* scene)
    {
        m_Scenes.erase(std::remove(m_Scenes.begin(), m_Scenes.end(), scene), m_Scenes.end());
        return Manager().UnloadScene(scene);
    }

private:
    bool m_MadeManager;
    std::vector<SceneRecord*> m_Scenes;
};
} // namespace

TEST_F(CameraTest, CullResultsTakeTheRequestFlagsRenderPathAndOcclusionQueryUnchanged)
{
    Camera* camera = MakeCameraObject(true);
    struct Case
    {
        uint32_t flags;
        uint8_t cullLights;
        uint8_t secondLightCulling;
    };
    const Case cases[] = {{0, 0, 0}, {4, 1, 0}, {8, 0, 1}, {2 | 4 | 8, 1, 1}};
    int queryObject = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CameraCullingRequest request;
        request.camera = camera;
        request.cullingFlags = c.flags;
        request.occlusionQuery = &queryObject;
        request.occlusionQueryFlags = 0x55;
        CullResults results;
        Camera::PrepareCullResults(request, 2, results);
        const CullingParameters& parameters = results.m_Parameters;
        EXPECT_EQ(parameters.m_Output, &results.m_Output);
        EXPECT_EQ(parameters.m_OcclusionQuery, &queryObject);
        EXPECT_EQ(parameters.m_OcclusionQueryFlags, 0x55);
        EXPECT_EQ(parameters.m_CullLights, c.cullLights);
        EXPECT_EQ(parameters.m_CullLightsExtraPlanes, c.secondLightCulling);
        EXPECT_EQ(parameters.m_RenderPath, 2);
        EXPECT_EQ(parameters.m_ShadowMask, 0);
        EXPECT_EQ(parameters.m_CullingMask, camera->GetCullingMask());
        // No baked occlusion data is loaded: asking for it or not, the view culls without.
        EXPECT_EQ(parameters.m_OcclusionData, nullptr);
        EXPECT_EQ(results.m_Output.m_UseOcclusion, 0);
        EXPECT_EQ(results.m_Output.m_OcclusionVisibility, nullptr);
        // The node filter is never taken from a request.
        EXPECT_EQ(parameters.m_NodeFilter, nullptr);
    }
}

// An additive scene next to the first one, as a game loads it; unloading it frees its record.
TEST_F(CameraTest, ACameraCullsWithItsScenesMaskAndWithTheDefaultOnceTheSceneIsUnloaded)
{
    CameraScenes scenes;
    SceneRecord* first = scenes.AddLoaded(0x0000000000000001ull);
    SceneRecord* additive = scenes.AddLoaded(0x0000000000000104ull);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(additive, nullptr);
    Camera* camera = MakeCameraObject(true);
    CameraCullingRequest request;
    request.camera = camera;
    const auto cullMask = [&request] {
        CullResults results;
        Camera::PrepareCullResults(request, 1, results);
        return results.m_Parameters.m_SceneMask;
    };
    EXPECT_EQ(cullMask(), kDefaultCullingSceneMask) << "no scene";
    camera->SetScene(additive);
    EXPECT_EQ(cullMask(), 0x0000000000000104ull);
    ScriptableCullingParameters parameters;
    ASSERT_TRUE(camera->GetCullingParameters(parameters));
    EXPECT_EQ(parameters.m_Culling.m_SceneMask, 0x0000000000000104ull);

    ASSERT_TRUE(scenes.Unload(additive));
    EXPECT_EQ(camera->GetScene(), nullptr);
    EXPECT_EQ(cullMask(), kDefaultCullingSceneMask) << "the unloaded scene's record is gone";
    ASSERT_TRUE(camera->GetCullingParameters(parameters));
    EXPECT_EQ(parameters.m_Culling.m_SceneMask, kDefaultCullingSceneMask);

    camera->SetScene(first);
    EXPECT_EQ(cullMask(), 0x0000000000000001ull) << "a scene still loaded";
}

TEST_F(CameraTest, SceneNodeListsPointAtTheRegistryUnlessOnlyTheCamerasOwnRenderersAreAsked)
{
    CameraInputsRegistryNodes nodes;
    Camera* camera = MakeCameraObject(true);
    const RendererRegistry& registry = GetRendererRegistry();
    ASSERT_GE(registry.GetDynamicNodeCount(), 2);

    CameraCullingRequest request;
    request.camera = camera;
    CullResults results;
    Camera::PrepareCullResults(request, 1, results);
    Camera::PrepareSceneNodeLists(request, results);
    const SceneNodeList* lists = results.m_Parameters.m_SceneNodeLists;
    EXPECT_EQ(lists[kSceneNodeListStatic].m_Count, uint64_t(registry.GetStaticNodeCount()));
    EXPECT_EQ(lists[kSceneNodeListDynamic].m_Nodes, registry.GetDynamicNodes());
    EXPECT_EQ(lists[kSceneNodeListDynamic].m_Bounds, registry.GetDynamicBounds());
    EXPECT_EQ(lists[kSceneNodeListDynamic].m_Count, uint64_t(registry.GetDynamicNodeCount()));
    EXPECT_EQ(lists[kSceneNodeListIntermediate].m_Count, uint64_t(registry.GetIntermediateNodeCount()));
    EXPECT_EQ(lists[kSceneNodeListTerrain].m_Count, 0u);
    // Every list's visible indices have room for all of its nodes.
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
        EXPECT_GE(uint64_t(results.m_Output.m_Visible[list].m_Capacity), lists[list].m_Count) << "list " << list;
    // One LOD table per LOD data index, the global manager's first.
    ASSERT_GE(results.m_LODActivityTables.size(), 1u);
    EXPECT_EQ(results.m_Parameters.m_LODDataArrays, results.m_LODActivityTables.data());
    EXPECT_EQ(results.m_Parameters.m_LODDataArrayCount, uint32_t(results.m_LODActivityTables.size()));

    CameraCullingRequest own = request;
    own.onlyCameraIntermediateRenderers = true;
    CullResults ownResults;
    Camera::PrepareCullResults(own, 1, ownResults);
    Camera::PrepareSceneNodeLists(own, ownResults);
    for (int32_t list : {kSceneNodeListStatic, kSceneNodeListDynamic, kSceneNodeListIntermediate, kSceneNodeListTerrain})
    {
        EXPECT_EQ(ownResults.m_Parameters.m_SceneNodeLists[list].m_Count, 0u) << "list " << list;
        EXPECT_EQ(ownResults.m_Parameters.m_SceneNodeLists[list].m_Nodes, nullptr) << "list " << list;
    }
}
