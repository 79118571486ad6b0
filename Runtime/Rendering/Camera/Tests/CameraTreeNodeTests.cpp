#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/IndexList.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/SceneNodeList.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/Tests/LODManagerTestClock.h"

namespace
{
/// A node that only stands in the culling.
class CameraTreeStandInNode : public IntermediateRenderer
{
public:
    uint32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeFlattenContext&) override { return kNoRenderNode; }
};

/// A terrain module whose trees are the given nodes at the given boxes.
class CameraTreeModuleStandIn : public TerrainModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void AddTreeSceneNodes(const ScriptableCullingParameters& camera, dynamic_array<CullingNode>& nodes,
        dynamic_array<AABB>& bounds) override
    {
        cameras.push_back(camera.m_CameraKey.m_CameraInstanceID);
        for (size_t i = 0; i < trees.size(); ++i)
        {
            nodes.push_back(CullingNode(trees[i], 0));
            bounds.push_back(boxes[i]);
        }
    }

    void RegisterTreeLODFades(const CullingCameraKey& camera, dynamic_array<LODGroupManager*>& managers) override
    {
        for (const auto& [cameraID, manager] : treeManagers)
        {
            if (cameraID != camera.m_CameraInstanceID)
                continue;
            const size_t index = size_t(manager->GetLODDataIndex());
            if (index >= managers.size())
                managers.resize_initialized(index + 1, nullptr);
            managers[index] = manager;
        }
    }

    std::vector<RendererInterface*> trees;
    std::vector<AABB> boxes;
    std::vector<int32_t> cameras;
    /// The tree LOD managers of the trees drawn for each camera.
    std::vector<std::pair<int32_t, LODGroupManager*>> treeManagers;
};

class CameraTreeNodeTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        CameraStackTest::SetUp();
        m_Previous = &GetTerrainModuleInterface();
        SetTerrainModuleInterface(&m_Module);
    }
    void TearDown() override
    {
        SetTerrainModuleInterface(m_Previous->IsModulePresent() ? m_Previous : nullptr);
        CameraStackTest::TearDown();
    }

    CameraTreeModuleStandIn m_Module;
    TerrainModuleInterface* m_Previous = nullptr;
};
} // namespace

// The terrain module's tree nodes are scene node list 4 of the camera that culls: the one ahead of
// the camera is visible, the one behind it is not, and each cull asks afresh.
TEST_F(CameraTreeNodeTest, TheTerrainsTreeNodesAreCulledAsTheCamerasFourthSceneList)
{
    Camera& camera = AddCamera(0.0f);
    CameraTreeStandInNode ahead, behind;
    m_Module.trees = {&ahead, &behind};
    m_Module.boxes = {AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.5f, 0.5f, 0.5f))};
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        CullResults results;
        camera.Cull(results, CameraCullingRequest::kCullInactive);
        ASSERT_EQ(results.m_Culled, 1);
        ASSERT_EQ(results.m_TerrainNodes.size(), 2u) << "the list is the module's of this cull alone";
        EXPECT_EQ(results.m_Parameters.m_SceneNodeLists[kSceneNodeListTerrain].m_Count, 2u);
        const IndexList& visible = results.m_Output.m_Visible[kSceneNodeListTerrain];
        ASSERT_EQ(visible.m_Size, 1);
        EXPECT_EQ(visible.m_Indices[0], 0);
    }
    ASSERT_EQ(m_Module.cameras.size(), 2u);
    EXPECT_EQ(m_Module.cameras[0], camera.GetInstanceID());
    Manager().RemoveCamera(&camera);
}

// A terrain's tree LOD manager is evaluated by the camera the terrain draws it for, into the table
// of its data index; another camera's tree manager gets no table there, and a culling mask of 0
// (no terrain culled) asks the terrain for none.
TEST_F(CameraTreeNodeTest, ATreeLODManagerGetsATableOnlyInTheCullingOfTheCameraItsTreesAreDrawnFor)
{
    // Evaluations wait a millisecond after the start of the clock.
    LODManagerTestClock clock(50.0);
    Camera& camera = AddCamera(0.0f);
    LODGroupManager trees(kMemTempAlloc), otherCameraTrees(kMemTempAlloc);
    LODGroupRecordSource source;
    source.lodCount = 1;
    source.screenRelativeHeight[0] = 0.01f;
    source.hasRenderers[0] = true;
    for (LODGroupManager* manager : {&trees, &otherCameraTrees})
        ASSERT_EQ(manager->AddLODGroupRecord(source, Vector3f(0.0f, 0.0f, 5.0f), 2.0f), 1u);
    m_Module.treeManagers = {{camera.GetInstanceID(), &trees}, {camera.GetInstanceID() + 1, &otherCameraTrees}};
    {
        CullResults results;
        camera.Cull(results, CameraCullingRequest::kCullInactive);
        const size_t index = size_t(trees.GetLODDataIndex());
        ASSERT_GT(results.m_LODActivityTables.size(), index);
        const LODDataArray& table = results.m_LODActivityTables[index];
        ASSERT_EQ(table.m_GroupCount, 2u);
        EXPECT_EQ(table.m_ActiveLODMasks[1], 1u) << "the near group shows its first level";
        const size_t other = size_t(otherCameraTrees.GetLODDataIndex());
        ASSERT_GT(results.m_LODActivityTables.size(), other) << "sized for every index in use";
        EXPECT_EQ(results.m_LODActivityTables[other].m_ActiveLODMasks, nullptr);
        EXPECT_EQ(otherCameraTrees.GetCameraRecordCount(), 0u) << "never evaluated for this camera";
    }
    LODManagerTestClock::Now() += 0.1;
    camera.SetCullingMask(0);
    {
        CullResults results;
        camera.Cull(results, CameraCullingRequest::kCullInactive);
        const size_t index = size_t(trees.GetLODDataIndex());
        ASSERT_GT(results.m_LODActivityTables.size(), index);
        EXPECT_EQ(results.m_LODActivityTables[index].m_ActiveLODMasks, nullptr);
    }
    Manager().RemoveCamera(&camera);
}
