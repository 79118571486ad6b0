// Caster culling of one shadowed light on the calling thread: what a directional light's casters
// must pass, the bounds of the casters, and a light without nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/Lights/Tests/CullingTestRenderer.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Builds one directional light, its visible-light entry and one shadow record in a CullResults,
// then runs the caster culling on them. AddNode fills parallel arrays, a test points a scene node
// list at them, scheduling starts the work, and SyncAllJobs must come before the caster indices
// and bounds are read back from the record. The node list keeps raw pointers into the fixture's
// vectors, so these must stay unchanged until that sync.
class ShadowCasterCullingTest : public ::testing::Test
{
protected:
    ShadowCasterCullingTest()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        std::memset(static_cast<void*>(&m_Camera), 0, sizeof(m_Camera));
        m_Camera.m_CullingMatrix = projection;
        m_Camera.m_CameraToWorld = Matrix4x4f::identity;
        m_Camera.m_ProjectionFar = 100.0f;
        m_Camera.m_Culling.m_CullingMask = 0xFFFFFFFFu;
        m_Camera.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
        PrepareShadowCullingContext(m_Camera, true, 50.0f, m_Context);

        // Zeroing the parameters also leaves each scene node list with a count of 0, which the
        // test without nodes relies on.
        std::memset(static_cast<void*>(&m_Results.m_Parameters), 0, sizeof(m_Results.m_Parameters));
        m_Results.m_Parameters.m_CullingMask = 0xFFFFFFFFu;
        m_Results.m_Parameters.m_SceneMask = kDefaultCullingSceneMask;

        m_Light = SharedLightData::Create(kMemDefault);
        m_Light->m_Type = kLightDirectional;
        m_Light->m_Shadows.m_Type = 1;
        m_Light->m_CullingMask = ~(1u << 4);
        // Shining down -y: its forward (the third column) is (0, -1, 0).
        m_Light->localToWorld.SetIdentity();
        // The second column becomes (0, 0, 1), so the matrix stays a proper rotation: (1, 0, 0)
        // cross (0, 0, 1) gives the forward (0, -1, 0).
        m_Light->localToWorld.Get(1, 1) = 0.0f;
        m_Light->localToWorld.Get(2, 1) = 1.0f;
        m_Light->localToWorld.Get(1, 2) = -1.0f;
        m_Light->localToWorld.Get(2, 2) = 0.0f;
        VisibleLight visible;
        visible.m_LightData = m_Light;
        visible.m_LightType = kLightDirectional;
        // The visible light entry gets a reference of its own, apart from the one the destructor
        // releases.
        m_Light->AddReference();
        m_Results.m_VisibleLights.m_Lights.push_back(visible);
        ShadowCullingData record;
        record.m_LightIndex = 0;
        m_Results.m_ShadowCullingData.push_back(record);
    }
    ~ShadowCasterCullingTest() override
    {
        // The vectors are declared after m_Results and so are destroyed before it; waiting here
        // keeps a test that ends early from freeing nodes a job still reads.
        m_Results.SyncAllJobs();
        m_Light->Release();
    }
    void AddNode(const Vector3f& centre, uint32_t mode, int32_t layer)
    {
        // The node holds a raw renderer pointer. Owning each renderer through a unique_ptr keeps
        // its address stable when the vector grows.
        m_Renderers.push_back(std::make_unique<CullingTestRenderer>());
        CullingNode node(m_Renderers.back().get(), layer);
        node.SetShadowCastingMode(mode);
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(centre, Vector3f(1.0f, 1.0f, 1.0f)));
    }
    std::vector<int32_t> Casters(int32_t list = 0) const
    {
        const ShadowCullingData& record = m_Results.m_ShadowCullingData[0];
        const int32_t* indices = static_cast<const int32_t*>(record.m_TemporaryArrays[list]);
        return std::vector<int32_t>(indices, indices + record.m_TemporaryArrayCounts[list]);
    }

    ScriptableCullingParameters m_Camera;
    ShadowCullingContext m_Context;
    CullResults m_Results;
    SharedLightData* m_Light = nullptr;
    std::vector<std::unique_ptr<CullingTestRenderer>> m_Renderers;
    std::vector<CullingNode> m_Nodes;
    std::vector<AABB> m_Bounds;
};

TEST_F(ShadowCasterCullingTest, DirectionalCastersAreFilteredAndBounded)
{
    AddNode(Vector3f(0.0f, 0.0f, -10.0f), 1, 0);  // 0 casts
    AddNode(Vector3f(2.0f, 0.0f, -12.0f), 0, 0);  // 1 casts no shadow
    AddNode(Vector3f(-3.0f, 1.0f, -8.0f), 3, 0);  // 2 shadows only: casts
    AddNode(Vector3f(1.0f, 0.0f, -15.0f), 1, 4);  // 3 on a layer the light leaves out
    // The light moves shadows along y only, so this box's shadow stays near z = 500, while the
    // camera looks towards -z.
    AddNode(Vector3f(0.0f, 0.0f, 500.0f), 1, 0);  // 4 far behind the camera: outside the caster planes
    SceneNodeList& list = m_Results.m_Parameters.m_SceneNodeLists[kSceneNodeListDynamic];
    // Taken after the last AddNode, since a further push_back could reallocate the arrays.
    list.m_Nodes = m_Nodes.data();
    list.m_Bounds = m_Bounds.data();
    list.m_Count = m_Nodes.size();
    ScheduleShadowCasterCullingJobs(m_Context, m_Results, 0, 1);
    m_Results.SyncAllJobs();
    EXPECT_EQ(Casters(kSceneNodeListDynamic), (std::vector<int32_t>{0, 2}));
    const MinMaxAABB& bounds = m_Results.m_ShadowCullingData[0].m_CasterBounds;
    // Node 0 spans (-1, -1, -11) to (1, 1, -9) and node 2 spans (-4, 0, -9) to (-2, 2, -7). A
    // dropped node would show: node 1 alone would raise the maximum x to 3.
    EXPECT_EQ(bounds.m_Min, Vector3f(-4.0f, -1.0f, -11.0f));
    EXPECT_EQ(bounds.m_Max, Vector3f(1.0f, 2.0f, -7.0f));
    EXPECT_GT(m_Results.m_ShadowCullingData[0].m_CasterPlaneCount, 0);
    EXPECT_LE(m_Results.m_ShadowCullingData[0].m_CasterPlaneCount, kShadowCullingMaxCasterPlanes);
}

TEST_F(ShadowCasterCullingTest, ALightWithoutNodesStartsNoJobAndKeepsEmptyBounds)
{
    ScheduleShadowCasterCullingJobs(m_Context, m_Results, 0, 1);
    // Read without a sync, which works because no job is expected to write to the record.
    const ShadowCullingData& record = m_Results.m_ShadowCullingData[0];
    EXPECT_TRUE(record.m_Fence.IsEmpty());
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
    {
        EXPECT_EQ(record.m_TemporaryArrays[list], nullptr);
        EXPECT_EQ(record.m_TemporaryArrayCounts[list], 0u);
    }
    // An empty box starts with its minimum at +infinity, so the first caster's minimum would
    // replace it.
    EXPECT_EQ(record.m_CasterBounds.m_Min.x, std::numeric_limits<float>::infinity());
    // A record naming no visible light is passed over.
    m_Results.m_ShadowCullingData[0].m_LightIndex = 5;
    // The constructor adds one visible light, so index 5 is out of range and must be rejected
    // before the light is looked up.
    ScheduleShadowCasterCullingJobs(m_Context, m_Results, 0, 1);
    EXPECT_TRUE(m_Results.m_ShadowCullingData[0].m_Fence.IsEmpty());
}
} // namespace
